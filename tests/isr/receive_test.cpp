// The receive side of the handler: what it stores, what it does when the pool runs dry, and
// what it records of line errors.
#include <gtest/gtest.h>

#include <string>

#include "sim/peer.h"
#include "tests/support/driver_rig.h"

namespace {

using rig::Driver;
using sim::kMillisecond;
using sim::LineError;
using sim::MachineDescription;
using sim::Peer;
namespace code = rig::code;

constexpr u16 kCom1 = 0x3F8;
constexpr u16 kBlockData = kChainBlockEnd - kChainDataStart;  // 1020 bytes per block

std::string pattern(usize n) {
    std::string s(n, '\0');
    for (usize i = 0; i < n; ++i) s[i] = char(0x20 + (i * 7 + i / 95) % 0x5F);
    return s;
}

struct Com1 {
    explicit Com1(int blocks = 8) : d(MachineDescription::standard(), blocks), peer(d.machine().scheduler(), d.uart(kCom1), 1) {
        EXPECT_EQ(d.open(0).al(), 0);
        d.line115200(0);
    }
    PortRecord& rec() { return d.port(0); }
    std::string read(u16 n) {
        const FarPtr to{0, 0x8000};
        const u16 got = d.call({.ax = code::kReadBlock, .bx = to.off, .cx = n, .dx = 0, .si = to.seg}).ax;
        std::string s;
        for (u16 i = 0; i < got; ++i) s.push_back(char(platform::farReadByte(to + i)));
        return s;
    }
    void sendAndSettle(const std::string& bytes) {
        peer.send(bytes);
        EXPECT_TRUE(d.idleUntil([&] { return !peer.sending(); }, 1000 * kMillisecond));
        d.idle(kMillisecond);
    }
    Driver d;
    Peer peer;
};

// Two blocks: the chain's first and one more. The byte that fills the second block's last
// data position finds no block to follow: it stays uncounted, and every later byte is written
// over it, until reading gives a block back.
TEST(EmptyPool, OnlyTheLastPositionIsOverwrittenAndReceptionResumes) {
    Com1 c(2);
    const std::string flood = pattern(2 * kBlockData + 60);
    c.sendAndSettle(flood);
    EXPECT_EQ(c.rec().rxBytes, 2u * kBlockData - 1);
    EXPECT_EQ(c.rec().rxBlocks, 2);
    EXPECT_EQ(freeCount, 0);
    EXPECT_EQ(c.rec().rxTailPos, kChainBlockEnd - 1);
    EXPECT_EQ(c.rec().flow & xoffSent, 0) << "no XOFF on the pool's account";
    EXPECT_EQ(c.rec().lineStatus, 0) << "nothing recorded";

    EXPECT_EQ(c.read(kBlockData), flood.substr(0, kBlockData));
    EXPECT_EQ(freeCount, 1) << "the emptied block went back";
    c.sendAndSettle("Zmore");
    EXPECT_EQ(c.rec().rxBytes, kBlockData - 1 + 5u) << "the byte in the last position now counts";
    EXPECT_EQ(c.rec().rxBlocks, 2);
    EXPECT_EQ(c.read(0xFFFF), flood.substr(kBlockData, kBlockData - 1) + "Zmore");
    EXPECT_EQ(c.rec().rxBytes, 0u);
}

struct LineErrorCase {
    const char* name;
    LineError error;
    u8 bit;
    u32 stored;  // an overrun delivers no byte of its own
};

class LineErrors : public testing::TestWithParam<LineErrorCase> {};

TEST_P(LineErrors, LandInLineStatusUntilTheChainIsReset) {
    const LineErrorCase& e = GetParam();
    Com1 c;
    c.peer.send('a');
    c.peer.send('x', e.error);
    c.sendAndSettle("b");
    EXPECT_EQ(c.rec().lineStatus & e.bit, e.bit);
    EXPECT_EQ(c.rec().rxBytes, 2 + e.stored) << "the byte with the error is stored like any other";
    Regs status{};
    status.ax = 0x0300;
    status.dx = 0;
    platform::softwareInterrupt(0x14, status);
    EXPECT_EQ(status.ah() & e.bit, e.bit) << "INT 14h reports it too";

    c.sendAndSettle("clean");
    EXPECT_EQ(c.rec().lineStatus & e.bit, e.bit) << "kept until the chain is reset";
    EXPECT_EQ(c.d.call({.ax = code::kRxFlush, .dx = 0}).ax, 0);
    EXPECT_EQ(c.rec().lineStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(, LineErrors,
                         testing::Values(LineErrorCase{"Parity", LineError::Parity, 0x04, 1},
                                         LineErrorCase{"Framing", LineError::Framing, 0x08, 1},
                                         LineErrorCase{"Break", LineError::Break, 0x10, 1},
                                         LineErrorCase{"Overrun", LineError::Overrun, 0x02, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Which received characters the transmit side takes as commands.
TEST(FlowCharacters, AreDataUnlessTransmitSideFlowIsOn) {
    Com1 c;
    c.sendAndSettle("\x11\x13");
    EXPECT_EQ(c.rec().rxBytes, 2u);
    EXPECT_EQ(c.rec().flow & txHeld, 0);
    EXPECT_EQ(c.read(2), "\x11\x13");
}

TEST(FlowCharacters, XonEqualToXoffActsAsXoff) {
    Com1 c;
    c.d.call({.ax = 0x1428, .cx = 0x13, .dx = 0});  // XON character = XOFF character
    ASSERT_EQ(c.d.call({.ax = code::kFlowEnable, .dx = 0x0200}).al(), 0);
    c.sendAndSettle("\x13");
    EXPECT_NE(c.rec().flow & txHeld, 0);
    c.sendAndSettle("\x13");
    EXPECT_NE(c.rec().flow & txHeld, 0) << "never taken as XON";
    EXPECT_EQ(c.rec().rxBytes, 0u);
}

}  // namespace
