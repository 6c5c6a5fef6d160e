// Ports on multiport boards, served through the board's interrupt: every status register kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/isr/uart_service.h"
#include "sim/peer.h"
#include "tests/support/driver_rig.h"

namespace {

using rig::Driver;
using sim::kMillisecond;
using sim::MachineDescription;
using sim::Peer;
namespace code = rig::code;

constexpr u16 kStatusPort = 0x1A0;
constexpr u8 kFirstPort = 2;

using rig::pattern;

struct BoardCase {
    const char* name;
    u8 boardType;   // the hardware
    u16 driverType; // what the driver is told
    int uarts;
    bool fifo = false;
};

class BoardPorts : public testing::TestWithParam<BoardCase> {};

// Every port of the board receives and sends at once: each byte ends up at its own port.
TEST_P(BoardPorts, EachPortReceivesAndSendsThroughTheBoardInterrupt) {
    const BoardCase& b = GetParam();
    std::vector<u16> bases;
    for (int k = 0; k < b.uarts; ++k) bases.push_back(u16(0x2A0 + 8 * k));
    Driver d(MachineDescription::standard().withBoard(
                 {.type = b.boardType, .statusPort = kStatusPort, .irq = 5, .uartBases = bases}),
             24);
    kv_bdstatus(0, kStatusPort);
    kv_bdtype(0, b.driverType);
    kv_bdfirst(0, kFirstPort * 2);
    kv_bdpoll(0, u16(b.uarts));
    std::vector<std::unique_ptr<Peer>> peers;
    for (int k = 0; k < b.uarts; ++k) {
        const u8 p = u8(kFirstPort + k);
        kv_setbase(p, bases[k]);
        ASSERT_EQ(d.open(p).al(), 0);
        d.line115200(p);
        if (b.fifo) {
            ASSERT_EQ(d.fifoOn(p), 1);
        }
        peers.push_back(std::make_unique<Peer>(d.machine().scheduler(), d.uart(bases[k]), 1));
    }
    EXPECT_EQ(d.pc().vector(0x0D), d.pc().entry(platform::Entry::BoardA));

    for (int k = 0; k < b.uarts; ++k) {
        peers[k]->send(pattern(400, u8(k)));
        const std::string out = pattern(300, u8(k + 8));
        const FarPtr at = rig::userBytes(u16(0x1000 * k));
        rig::fill(at, out);
        ASSERT_EQ(d.sendBlock(u8(kFirstPort + k), at, u16(out.size())), 0);
    }
    auto allDone = [&] {
        for (int k = 0; k < b.uarts; ++k) {
            if (d.port(u8(kFirstPort + k)).rxBytes != 400 || peers[k]->received().size() != 300) return false;
        }
        return true;
    };
    ASSERT_TRUE(d.idleUntil(allDone, 500 * kMillisecond)) << [&] {
        std::string s;
        for (int k = 0; k < b.uarts; ++k)
            s += " port " + std::to_string(kFirstPort + k) + ": in " + std::to_string(d.port(u8(kFirstPort + k)).rxBytes) + " out " + std::to_string(peers[k]->received().size()) + " txLeft " + std::to_string(d.port(u8(kFirstPort + k)).txLeft);
        return s;
    }();
    for (int k = 0; k < b.uarts; ++k) {
        const u8 p = u8(kFirstPort + k);
        EXPECT_EQ(d.readBlock(p, 1000), pattern(400, u8(k))) << "port " << int(p);
        EXPECT_EQ(peers[k]->receivedText(), pattern(300, u8(k + 8))) << "port " << int(p);
        EXPECT_EQ(d.port(p).txLeft, 0) << "port " << int(p);
    }
    for (int k = 0; k < b.uarts; ++k) ASSERT_EQ(d.close(u8(kFirstPort + k)).ax, 0);
}

INSTANTIATE_TEST_SUITE_P(, BoardPorts,
                         testing::Values(BoardCase{"Type2", 0x02, 0x02, 4}, BoardCase{"Type4", 0x04, 0x04, 4},
                                         BoardCase{"Type6", 0x06, 0x06, 8}, BoardCase{"Type8", 0x08, 0x08, 4},
                                         BoardCase{"Type0A", 0x0A, 0x0A, 16}, BoardCase{"Type0C", 0x0C, 0x0C, 4},
                                         BoardCase{"Type0E", 0x0E, 0x0E, 2},
                                         BoardCase{"UndescribedTypeReadsAWord", 0x0A, 0x00, 4},
                                         BoardCase{"Type6Fifo", 0x06, 0x06, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A board that reports a port past the table: nothing outside the 34 records is touched, and the
// handler returns.
TEST(BoardReports, PortBeyondTheTableIsIgnored) {
    const std::vector<u16> bases{0x2A0, 0x2A8, 0x2B0, 0x2B8};
    Driver d(MachineDescription::standard().withBoard({.type = 6, .statusPort = kStatusPort, .irq = 5, .uartBases = bases}));
    kv_bdstatus(0, kStatusPort);
    kv_bdtype(0, 6);
    kv_bdfirst(0, 32 * 2);  // board ports 32, 33, then 34 and 35, which do not exist
    kv_setbase(32, bases[0]);
    kv_setbase(33, bases[1]);
    ASSERT_EQ(d.open(32).al(), 0);
    const u8* shared = d.pc().sharedMemory();
    const std::string before(reinterpret_cast<const char*>(shared), platform::kSharedMemorySize);
    // The third UART interrupts although no port of the driver owns it.
    platform::outb(bases[2] + uart::kIer, 0x01);
    platform::outb(bases[2] + uart::kMcr, uart::kMcrOut2);
    Peer stray(d.machine().scheduler(), d.uart(bases[2]), 12);
    stray.send("?");
    const u32 eoisBefore = d.pc().pic().eoiCount();
    d.idle(5 * kMillisecond);
    EXPECT_GT(d.pc().pic().eoiCount(), eoisBefore) << "the handler ran and acknowledged";
    std::string after(reinterpret_cast<const char*>(shared), platform::kSharedMemorySize);
    EXPECT_TRUE(after == before) << "nothing written for a port past the table";
    ASSERT_EQ(d.close(32).ax, 0);
}

// A board UART that interrupts while its port is closed is quieted, not left to hold the
// board's shared line high: the open ports go on being served.
class ClosedBoardPort : public testing::TestWithParam<u8> {};

TEST_P(ClosedBoardPort, IsQuietedAndTheOthersGoOn) {
    const std::vector<u16> bases{0x2A0, 0x2A8, 0x2B0, 0x2B8};
    Driver d(MachineDescription::standard().withBoard({.type = GetParam(), .statusPort = kStatusPort, .irq = 5, .uartBases = bases}));
    kv_bdstatus(0, kStatusPort);
    kv_bdtype(0, GetParam());
    kv_bdfirst(0, kFirstPort * 2);
    kv_bdpoll(0, 4);
    for (int k = 0; k < 4; ++k) kv_setbase(u8(kFirstPort + k), bases[k]);
    ASSERT_EQ(d.open(kFirstPort + 1).al(), 0);
    d.line115200(kFirstPort + 1);
    d.line115200(kFirstPort);  // closed: INT 14h's previous handler sets its line
    platform::outb(bases[0] + uart::kIer, 0x01);
    platform::outb(bases[0] + uart::kMcr, uart::kMcrOut2);
    Peer closedPeer(d.machine().scheduler(), d.uart(bases[0]), 1);
    Peer openPeer(d.machine().scheduler(), d.uart(bases[1]), 1);
    closedPeer.send(pattern(100, 1));
    openPeer.send(pattern(100, 2));
    ASSERT_TRUE(d.idleUntil([&] { return !closedPeer.sending() && !openPeer.sending(); }, 100 * kMillisecond));
    d.idle(kMillisecond);
    EXPECT_EQ(u32(d.port(kFirstPort + 1).rxBytes), 100u);
    EXPECT_EQ(u32(d.port(kFirstPort).rxBytes), 0u) << "nothing stored for the closed port";
    EXPECT_EQ(d.port(kFirstPort).rxBlocks, 0);
    EXPECT_FALSE(d.pc().machine().board(0)->irqOutput()) << "the board's line is low again";
    ASSERT_EQ(d.close(kFirstPort + 1).ax, 0);
}

INSTANTIATE_TEST_SUITE_P(, ClosedBoardPort, testing::Values(u8(0x06), u8(0x08)),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// A status register that reports board port 0 pending whatever its UART says: a stuck board.
class StuckStatus : public sim::IoDevice {
public:
    explicit StuckStatus(sim::Machine& m) { m.io().attach(*this, kStatusPort, 1); }
    u8 read(u16) override {
        ++reads;
        return 0x01;
    }
    void write(u16, u8) override {}
    u32 reads = 0;
};

TEST(BoardReports, StuckStatusEndsAtTheBoundWithAnEoi) {
    Driver d(MachineDescription::standard().withUart(0x2A0, 5));
    StuckStatus status(d.machine());
    kv_bdstatus(0, kStatusPort);
    kv_bdtype(0, 6);
    kv_bdfirst(0, kFirstPort * 2);
    kv_setbase(kFirstPort, 0x2A0);
    ASSERT_EQ(d.open(kFirstPort).al(), 0);
    d.idle(sim::kMillisecond);
    status.reads = 0;
    const u32 eois = d.pc().pic().eoiCount();
    d.pc().pic().setLine(5, true);
    d.idle(sim::kMillisecond);  // returning at all shows the poll is bounded
    d.pc().pic().setLine(5, false);
    EXPECT_EQ(d.pc().pic().eoiCount(), eois + 1);
    EXPECT_GE(status.reads, 16u);
    EXPECT_LE(status.reads, kHandlerPassLimit + 1u) << "one port reported pass after pass is stuck";
    ASSERT_EQ(d.close(kFirstPort).ax, 0);  // while the status register still answers
}

// Where a polled board's closed port has its UART, something that reads FFh whatever is asked
// (a UART gone): its identification never reads "none", so the board reports it pass after
// pass. The handler may give up on it at the bound, but never turns on the interrupts of a
// port that is not open, which would outlive the driver once the UART answers again.
class GoneUart : public sim::IoDevice {
public:
    GoneUart(sim::Machine& m, u16 base) { m.io().attach(*this, base, 8); }
    u8 read(u16) override { return 0xFF; }
    void write(u16 port, u8 value) override { writes.push_back({port, value}); }
    std::vector<std::pair<u16, u8>> writes;
};

TEST(BoardReports, ClosedPortReportedPassAfterPassKeepsItsInterruptsOff) {
    constexpr u16 kOpenBase = 0x2A0, kGoneBase = 0x2B0;
    Driver d(MachineDescription::standard().withBoard({.type = 8, .irq = 5, .uartBases = {kOpenBase}}));
    GoneUart gone(d.machine(), kGoneBase);
    kv_bdtype(0, 8);
    kv_bdfirst(0, kFirstPort * 2);
    kv_bdpoll(0, 2);
    kv_setbase(kFirstPort, kOpenBase);
    kv_setbase(kFirstPort + 1, kGoneBase);
    ASSERT_EQ(d.open(kFirstPort).al(), 0);
    d.line115200(kFirstPort);
    Peer peer(d.machine().scheduler(), d.uart(kOpenBase), 1);
    peer.send(pattern(40));
    ASSERT_TRUE(d.idleUntil([&] { return !peer.sending(); }, 100 * kMillisecond));
    d.idle(kMillisecond);
    EXPECT_EQ(u32(d.port(kFirstPort).rxBytes), 40u);
    for (const auto& [port, value] : gone.writes)
        EXPECT_NE(port, kGoneBase + uart::kIer) << "IER of the closed port written with " << int(value);
    ASSERT_EQ(d.close(kFirstPort).ax, 0);
}

// CTS drops and rises again while the last byte written still leaves the shift register: the
// transmit-empty interrupt came while CTS was low and wrote nothing, and none comes again. The
// modem status change must go on with the block then, or a board port, which has no idle check,
// would hold it for good.
TEST(BoardHandshake, CtsBackWhileTheLastByteLeavesGoesOn) {
    const std::vector<u16> bases{0x2A0, 0x2A8};
    Driver d(MachineDescription::standard().withBoard({.type = 6, .statusPort = kStatusPort, .irq = 5, .uartBases = bases}));
    kv_bdstatus(0, kStatusPort);
    kv_bdtype(0, 6);
    kv_bdfirst(0, kFirstPort * 2);
    kv_setbase(kFirstPort, bases[0]);
    ASSERT_EQ(d.open(kFirstPort, sim::modem::kCts).al(), 0);
    d.line115200(kFirstPort);
    sim::Uart& u = d.uart(bases[0]);
    Peer peer(d.machine().scheduler(), u, 1);
    const std::string block = pattern(100);
    rig::fill(rig::userBytes(), block);
    ASSERT_EQ(d.sendBlock(kFirstPort, rig::userBytes(), u16(block.size())), 0);
    ASSERT_TRUE(d.idleUntil([&] { return peer.received().size() >= 10; }, 10 * kMillisecond));

    peer.setLines(sim::modem::kDsr | sim::modem::kDcd);
    ASSERT_TRUE(d.idleUntil([&] { return u.txCount() == 0 && u.transmitting(); }, kMillisecond))
        << "the holding register empties while CTS is low";
    peer.setLines(Peer::kReadyLines);
    d.idle(sim::kMicrosecond);  // the change interrupts at once, with the byte still leaving
    ASSERT_FALSE(u.peekLsr() & uart::kLsrTxEmpty);
    ASSERT_TRUE(d.idleUntil([&] { return d.port(kFirstPort).txLeft == 0; }, 100 * kMillisecond)) << "the block stayed held";
    d.idle(kMillisecond);
    EXPECT_TRUE(peer.receivedText() == block) << "nothing lost or doubled";
    ASSERT_EQ(d.close(kFirstPort).ax, 0);
}

}  // namespace
