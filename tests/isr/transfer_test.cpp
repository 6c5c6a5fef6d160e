// A block of 64 KB minus 2 from COM1 to COM2 over a null-modem cable: every byte arrives, in
// order, read back while it arrives, at both speeds, with and without FIFOs, and with an
// interrupt cutting in at every possible point, and with the tick entering the driver too. The largest pool a client can have (56 blocks)
// holds less than the block, so the reader must keep up: under stress, where each of its steps
// lets a character time pass, only ReadBlock does.
#include <gtest/gtest.h>

#include <string>

#include "sim/null_modem.h"
#include "tests/support/driver_rig.h"

namespace {

using rig::Driver;
using sim::MachineDescription;
using sim::UartKind;
namespace code = rig::code;

constexpr u16 kBlockBytes = 0xFFFE;

enum class Reader { ReadBlock, Int14 };

struct TransferCase {
    const char* name;
    u32 baud;
    bool fifo;
    bool stress;
    Reader reader;
    UartKind com2 = UartKind::U16550A;
    // The tick hook in and a port timer running, so that every tick enters the driver as well.
    bool ticking = false;
};

constexpr u16 kTickHookInstall = 0x1C01, kPortTimerEnable = 0x1C11, kPortTimerSet = 0x1C13,
              kPortTimerRead = 0x1C15;
constexpr u16 kTimedPort = 5;

// Depends on the position in a way no shorter period repeats: a lost, doubled or swapped byte shows.
u8 patternAt(u32 i) { return u8(i + i / 251); }

class Transfer : public testing::TestWithParam<TransferCase> {};

TEST_P(Transfer, ArrivesCompleteAndInOrder) {
    const TransferCase& t = GetParam();
    MachineDescription m = MachineDescription::standard().withUart(0x2F8, 3, t.com2);
    if (t.stress) m.withStress();
    Driver d(m, 56);
    sim::NullModem cable(d.machine().scheduler(), d.uart(0x3F8), d.uart(0x2F8));
    for (u8 p : {0, 1}) {
        ASSERT_EQ(d.open(p).al(), 0);
        if (t.baud == 9600) {
            d.line9600(p);
        } else {
            d.line115200(p);
        }
        if (t.fifo) {
            ASSERT_EQ(d.fifoOn(p), 1);
        }
    }
    for (u32 i = 0; i < kBlockBytes; ++i) platform::farWriteByte(rig::userBytes(u16(i)), patternAt(i));
    const u32 ticksBefore = d.machine().bios().counters().timerTicks;
    if (t.ticking) {
        ASSERT_EQ(d.call({.ax = kTickHookInstall}).al(), 0);
        ASSERT_EQ(d.call({.ax = kPortTimerEnable, .dx = kTimedPort}).al(), 0);
        d.call({.ax = kPortTimerSet, .cx = 0xFFFF, .dx = kTimedPort});
    }

    ASSERT_EQ(d.sendBlock(0, rig::userBytes(), kBlockBytes), 0);
    std::string got;
    got.reserve(kBlockBytes);
    // What the reader takes in one go; 0 when nothing waits.
    auto readSome = [&]() -> u16 {
        if (t.reader == Reader::ReadBlock) {
            const std::string more = d.readBlock(1, 0x4000);
            got += more;
            return u16(more.size());
        }
        if (!(d.int14(0x03, 0, 1).ah() & uart::kLsrDataReady)) return 0;
        const Regs r = d.int14(0x02, 0, 1);
        EXPECT_EQ(r.ah() & 0x80, 0) << "time-out with a byte waiting, at " << got.size();
        got.push_back(char(r.al()));
        return 1;
    };
    // Bounded by progress: in stress mode every step of the reader lets time run, so the reader,
    // not the line, sets the pace.
    for (sim::Time lastByte = d.machine().now();
         got.size() < kBlockBytes && d.machine().now() - lastByte < sim::kSecond;) {
        if (readSome() != 0) {
            lastByte = d.machine().now();
        } else {
            platform::relax();
        }
    }
    ASSERT_EQ(got.size(), kBlockBytes) << "left to send " << d.port(0).txLeft << ", waiting " << d.port(1).rxBytes;
    usize firstWrong = 0;
    while (firstWrong < got.size() && u8(got[firstWrong]) == patternAt(u32(firstWrong))) ++firstWrong;
    EXPECT_EQ(firstWrong, got.size()) << "first byte out of order";

    EXPECT_TRUE(d.idleUntil([&] { return d.port(0).txLeft == 0; }, sim::kSecond));
    EXPECT_EQ(u32(d.port(1).rxBytes), 0u);
    EXPECT_EQ(d.port(1).rxBlocks, 1);
    EXPECT_EQ(d.port(1).lineStatus & 0x1E, 0) << "no overrun or other line error";
    EXPECT_EQ(d.uart(0x2F8).overruns(), 0u);
    EXPECT_EQ(d.uart(0x3F8).droppedTxBytes(), 0u);
    d.expectPoolWhole();
    if (t.ticking) {
        const u32 ticks = d.machine().bios().counters().timerTicks - ticksBefore;
        EXPECT_GT(ticks, 0u) << "ticks came during the transfer";
        EXPECT_EQ(d.call({.ax = kPortTimerRead, .dx = kTimedPort}).cx, 0xFFFF - ticks) << "every tick counted";
    }
    ASSERT_EQ(d.close(0).ax, 0);
    ASSERT_EQ(d.close(1).ax, 0);
}

INSTANTIATE_TEST_SUITE_P(
    , Transfer,
    testing::Values(TransferCase{"At9600", 9600, false, false, Reader::ReadBlock},
                    TransferCase{"At9600Fifo", 9600, true, false, Reader::Int14},
                    TransferCase{"At115200", 115200, false, false, Reader::Int14},
                    TransferCase{"At115200Fifo", 115200, true, false, Reader::ReadBlock},
                    TransferCase{"At115200To16450", 115200, false, false, Reader::ReadBlock, UartKind::U16450},
                    TransferCase{"At115200Stress", 115200, false, true, Reader::ReadBlock},
                    TransferCase{"At115200FifoStress", 115200, true, true, Reader::ReadBlock},
                    TransferCase{"At9600FifoStress", 9600, true, true, Reader::ReadBlock},
                    TransferCase{"At9600Ticking", 9600, false, false, Reader::Int14, UartKind::U16550A, true},
                    TransferCase{"At115200FifoTicking", 115200, true, false, Reader::ReadBlock, UartKind::U16550A, true},
                    TransferCase{"At115200StressTicking", 115200, false, true, Reader::ReadBlock, UartKind::U16550A, true},
                    TransferCase{"At115200FifoStressTicking", 115200, true, true, Reader::ReadBlock, UartKind::U16550A,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
