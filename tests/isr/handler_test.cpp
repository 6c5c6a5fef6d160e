// The single-port handler register by register: what an interrupt with nothing to do costs, and
// that a UART which never stops reporting a cause cannot keep the machine in the handler.
#include <gtest/gtest.h>

#include "driver/isr/uart_service.h"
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
    EXPECT_EQ(d.port(0).lineStatus, uart::kLsrThrEmpty | uart::kLsrTxEmpty);
    d.pc().pic().setLine(kIrq4, false);
    ASSERT_EQ(d.close(0).ax, 0);  // while the device still answers
}

}  // namespace
