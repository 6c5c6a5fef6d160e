// Streams through INT 14h between COM1 and a peer at 115200 baud: every byte in order both
// ways, with and without the FIFO, with the peer throttled by XON/XOFF, and in the stress mode
// that delivers interrupts at every point the driver lets them in.
#include <gtest/gtest.h>

#include <string>

#include "sim/peer.h"
#include "tests/support/driver_pc.h"

namespace {

constexpr u8 kSend = 0x01, kReceive = 0x02;
constexpr u8 kTimeout = 0x80;
constexpr u8 kCom1 = 0;
constexpr u16 kLineInit115200 = 0x1425;
constexpr u16 kFifoOn = 0x142A;
constexpr u16 kFlowEnable = 0x1409;

struct Stream {
    const char* name;
    bool fifo;
    bool stress;
};

class Int14Stream : public ::testing::TestWithParam<Stream> {
protected:
    static sim::MachineDescription machineFor(const Stream& s) {
        sim::MachineDescription d = sim::MachineDescription::standard();
        if (s.stress) d.withStress();
        return d;
    }

    Int14Stream() : pc(machineFor(GetParam())), peer(pc.machine().scheduler(), pc.uart(0x3F8), 1, 0x03) {
        EXPECT_EQ(pc.open(kCom1), 0);
        pc.call(kLineInit115200, 0, 0x03, kCom1);
        if (GetParam().fifo) {
            EXPECT_EQ(pc.call(kFifoOn, 0, 0xC7, kCom1).ax, 1);
        }
    }

    static std::string pattern(usize n) {
        std::string s;
        for (usize i = 0; i < n; ++i) s.push_back(char((i * 7 + i / 256) & 0xFF));
        return s;
    }

    test::DriverPc pc;
    sim::Peer peer;
};

TEST_P(Int14Stream, ReceivesEveryByteInOrder) {
    const std::string text = pattern(3000);
    peer.send(text);
    for (usize i = 0; i < text.size(); ++i) {
        const Regs r = pc.int14(kReceive, 0, kCom1);
        ASSERT_EQ(highByte(r.ax) & kTimeout, 0) << "byte " << i;
        ASSERT_EQ(lowByte(r.ax), u8(text[i])) << "byte " << i;
    }
    EXPECT_EQ(u32(pc.record(kCom1).rxBytes), 0u);
    EXPECT_EQ(pc.poolFree(), pc.poolTotal() - 1);
    EXPECT_EQ(pc.uart(0x3F8).overruns(), 0u);
}

TEST_P(Int14Stream, SendsEveryByteInOrder) {
    const std::string text = pattern(3000);
    for (usize i = 0; i < text.size(); ++i) {
        const Regs r = pc.int14(kSend, u8(text[i]), kCom1);
        ASSERT_EQ(highByte(r.ax) & kTimeout, 0) << "byte " << i;
    }
    ASSERT_TRUE(pc.idleUntil([&] { return peer.received().size() == text.size(); }, 100 * sim::kMillisecond));
    EXPECT_EQ(peer.receivedText(), text);
}

// A reader slower than the line: the peer is stopped at highWater and let go at lowWater, as
// often as it takes, and no byte is lost.
TEST_P(Int14Stream, ThrottledPeerLosesNothing) {
    constexpr u16 kLow = 200, kHigh = 1500;
    pc.call(kFlowEnable, kLow, kHigh, makeWord(0x01, kCom1));
    peer.honourXonXoff(true);
    const std::string text = pattern(12000);
    peer.send(text);
    for (usize i = 0; i < text.size(); ++i) {
        if (i % 64 == 0) pc.machine().idle(10 * sim::kMillisecond);  // the program is busy
        const Regs r = pc.int14(kReceive, 0, kCom1);
        ASSERT_EQ(highByte(r.ax) & kTimeout, 0) << "byte " << i;
        ASSERT_EQ(lowByte(r.ax), u8(text[i])) << "byte " << i;
    }
    usize xoffs = 0, xons = 0;
    for (const sim::Peer::Received& got : peer.received()) {
        xoffs += got.data == sim::Peer::kXoff;
        xons += got.data == sim::Peer::kXon;
    }
    EXPECT_GE(xoffs, 2u);
    EXPECT_EQ(xons, xoffs);
    EXPECT_FALSE(pc.record(kCom1).flow & xoffSent);
    EXPECT_EQ(pc.uart(0x3F8).overruns(), 0u);
}

// Setting the line up again while bytes flow both ways: the divisor latch is switched in over
// the data registers for a moment, and no handler may read or write through it then.
TEST_P(Int14Stream, LineSetUpDuringTrafficLosesNothing) {
    constexpr u16 kSendBlock = 0x1412, kReadBlock = 0x1415;
    constexpr FarPtr kOut{0, 0x9000}, kIn{0, 0x8000};
    const std::string out = pattern(2000), in = pattern(1500).substr(500);
    for (usize i = 0; i < out.size(); ++i) platform::farWriteByte(kOut + u16(i), u8(out[i]));
    peer.send(in);
    ASSERT_EQ(pc.call(kSendBlock, kOut.off, u16(out.size()), kCom1, kOut.seg).al(), 0);

    const sim::Time end = pc.machine().now() + sim::kSecond;
    while ((pc.record(kCom1).txLeft != 0 || peer.sending()) && pc.machine().now() < end)
        pc.call(kLineInit115200, 0, 0x03, kCom1);
    ASSERT_TRUE(pc.idleUntil([&] { return peer.received().size() >= out.size(); }, 100 * sim::kMillisecond))
        << peer.received().size() << " bytes received, divisor " << pc.uart(0x3F8).registers().dl;
    EXPECT_EQ(peer.receivedText(), out);

    const Regs got = pc.call(kReadBlock, kIn.off, 0xFFFF, kCom1, kIn.seg);
    std::string read(got.ax, '\0');
    for (u16 i = 0; i < got.ax; ++i) read[i] = char(platform::farReadByte(kIn + i));
    EXPECT_EQ(read, in);
    EXPECT_EQ(pc.uart(0x3F8).registers().dl, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, Int14Stream,
                         ::testing::Values(Stream{"NoFifo", false, false}, Stream{"Fifo", true, false},
                                           Stream{"NoFifoStress", false, true}, Stream{"FifoStress", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
