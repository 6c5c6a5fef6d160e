// The single-port handler register by register: what an interrupt with nothing to do costs, and
// that a UART which never stops reporting a cause cannot keep the machine in the handler.
#include <gtest/gtest.h>

#include "driver/isr/uart_service.h"
#include "sim/peer.h"
#include "tests/support/driver_rig.h"
#include "tests/support/spied_uart.h"
#include "tests/support/stuck_uart.h"

namespace {

using rig::Driver;
using sim::MachineDescription;

constexpr u16 kCom1 = 0x3F8;
constexpr u8 kIrq4 = 4;

// An interrupt with nothing pending and nothing to send: IIR, then the EOI; LSR is worth a
// look only when the transmitter could be given something.
TEST(SingleHandler, IdleInterruptWithNothingToSendReadsIirOnly) {
    Driver d(MachineDescription::bare());
    test::SpiedUart& com1 = d.spy(kCom1, kIrq4);
    ASSERT_EQ(d.open(0).al(), 0);
    d.idle(sim::kMillisecond);
    com1.clearLog();
    const u32 eois = d.pc().pic().eoiCount();
    d.pc().pic().setLine(kIrq4, false);  // a spurious edge, as some UARTs give when OUT2 drops
    d.pc().pic().setLine(kIrq4, true);
    d.idle(sim::kMillisecond);
    d.pc().pic().setLine(kIrq4, false);
    ASSERT_EQ(com1.log().size(), 1u);
    EXPECT_EQ(com1.log()[0].reg, uart::kIir);
    EXPECT_EQ(com1.log()[0].value & uart::kIirCauseMask, uart::kIirNone);
    EXPECT_EQ(d.pc().pic().eoiCount(), eois + 1);
}

TEST(SingleHandler, StuckCauseEndsAtTheBoundWithAnEoi) {
    Driver d(MachineDescription::bare());
    test::StuckUart stuck(d.machine(), kCom1);
    const u32 eois = d.pc().pic().eoiCount();
    ASSERT_EQ(d.open(0).al(), 0);
    stuck.iirReads = 0;
    d.pc().pic().setLine(kIrq4, true);
    d.idle(sim::kMillisecond);  // returning at all shows the loop is bounded
    EXPECT_EQ(d.pc().pic().eoiCount(), eois + 1);
    EXPECT_GE(stuck.iirReads, 16u) << "room for a healthy UART's FIFO and its other causes";
    EXPECT_LE(stuck.iirReads, kHandlerPassLimit);
    // A line-status cause that reading LSR does not clear would never request again: the
    // UART is silenced and the port marked in error at once.
    EXPECT_EQ(d.port(0).lineStatus, uart::kLsrThrEmpty | uart::kLsrTxEmpty | uart::kLsrFifoError);
    EXPECT_EQ(stuck.ier(), 0);
    d.pc().pic().setLine(kIrq4, false);
    ASSERT_EQ(d.close(0).ax, 0);  // while the device still answers
}

// A 16550A of a broken kind: the FIFO switched off while a byte waited in it leaves a
// character time-out that nothing clears. Each interrupt ends at the pass bound and asks for
// the next; after a few in a row with nothing read the handler turns the UART's interrupts off,
// marks the port in error, and the program, COM2 and the tick go on.
TEST(SingleHandler, TimeOutThatNeverClearsIsSilencedAndThePortMarked) {
    auto machine = MachineDescription::standard().withQuirks(sim::quirk::kTimeoutStuckAfterFifoOff).withUart(0x2F8, 3);
    Driver d(machine);
    sim::Peer peer1(d.machine().scheduler(), d.uart(kCom1), 1);
    sim::Peer peer2(d.machine().scheduler(), d.uart(0x2F8), 1);
    for (u8 p : {0, 1}) {
        ASSERT_EQ(d.open(p).al(), 0);
        d.call({.ax = rig::code::kLineInit115200, .cx = rig::kLine8N1, .dx = p});
        d.call({.ax = rig::code::kFifoOn, .cx = rig::kFifoTrigger14, .dx = p});
    }
    peer1.send("x");
    ASSERT_TRUE(d.idleUntil([&] { return d.uart(kCom1).rxCount() == 1; }, sim::kMillisecond)) << "a byte in the FIFO";
    d.call({.ax = 0x1429, .dx = 0});  // FifoOff, the byte's time-out still running
    // The handler may have met it within the call already: IER is then 0, hiding the cause.
    ASSERT_TRUE((d.uart(kCom1).peekIir() & uart::kIirCauseMask) == uart::kIirTimeout ||
                d.uart(kCom1).registers().ier == 0)
        << "the quirk holds the time-out";

    const u32 ticks = d.machine().bios().counters().timerTicks;
    d.idle(200 * sim::kMillisecond);  // returns: the machine lives
    EXPECT_GE(d.machine().bios().counters().timerTicks, ticks + 3) << "the tick goes on";
    EXPECT_EQ(d.uart(kCom1).registers().ier, 0);
    EXPECT_NE(d.port(0).lineStatus & uart::kLsrFifoError, 0);
    EXPECT_NE(d.int14(0x03, 0, 0).ah() & 0x80, 0) << "INT 14h status shows it";
    EXPECT_EQ(d.port(0).rxBytes, 1u) << "the one byte sent, nothing read without LSR's data ready";

    const std::string text = rig::pattern(300);
    peer2.send(text);
    ASSERT_TRUE(d.idleUntil([&] { return d.port(1).rxBytes == text.size(); }, sim::kSecond)) << "COM2 goes on";

    // Reopened, the port starts afresh; this part is still broken, and meets the same end.
    ASSERT_EQ(d.close(0).ax, 0);
    ASSERT_EQ(d.open(0).al(), 0);
    d.idle(10 * sim::kMillisecond);
    EXPECT_EQ(d.port(0).lineStatus, uart::kLsrFifoError);
    EXPECT_EQ(d.uart(kCom1).registers().ier, 0);
}

}  // namespace
