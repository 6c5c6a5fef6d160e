// The single-port handler register by register: what an interrupt with nothing to do costs, and
// that a UART which never stops reporting a cause cannot keep the machine in the handler.
#include <gtest/gtest.h>

#include "tests/support/driver_rig.h"
#include "tests/support/spied_uart.h"

namespace {

using rig::Driver;
using sim::MachineDescription;

constexpr u16 kCom1 = 0x3F8;
constexpr u8 kIrq4 = 4;

// An interrupt with nothing pending and nothing to send: IIR, then LSR, then the EOI.
TEST(SingleHandler, IdleInterruptReadsIirAndLsrOnly) {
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
    ASSERT_EQ(com1.log().size(), 2u);
    EXPECT_EQ(com1.log()[0].reg, uart::kIir);
    EXPECT_EQ(com1.log()[0].value & uart::kIirCauseMask, uart::kIirNone);
    EXPECT_EQ(com1.log()[1].reg, uart::kLsr);
    EXPECT_FALSE(com1.log()[1].write);
    EXPECT_EQ(d.pc().pic().eoiCount(), eois + 1);
}

// A UART that answers like one until its interrupts are enabled, then reports a line-status
// cause whatever is read: a stuck part.
class StuckUart : public sim::IoDevice {
public:
    explicit StuckUart(sim::Machine& m) { m.io().attach(*this, kCom1, 8); }
    u8 read(u16 port) override {
        const u16 reg = u16(port - kCom1);
        if (reg == uart::kIir) {
            ++iirReads;
            return ier_ ? uart::kIirLineStatus : uart::kIirNone;
        }
        if (reg == uart::kLsr) return uart::kLsrThrEmpty | uart::kLsrTxEmpty;
        return reg == uart::kMcr ? mcr_ : 0;
    }
    void write(u16 port, u8 value) override {
        const u16 reg = u16(port - kCom1);
        if (reg == uart::kIer) ier_ = value;
        if (reg == uart::kMcr) mcr_ = value;
    }
    u32 iirReads = 0;

private:
    u8 ier_ = 0;
    u8 mcr_ = 0;
};

TEST(SingleHandler, StuckCauseEndsAtTheBoundWithAnEoi) {
    Driver d(MachineDescription::bare());
    StuckUart stuck(d.machine());
    const u32 eois = d.pc().pic().eoiCount();
    ASSERT_EQ(d.open(0).al(), 0);
    stuck.iirReads = 0;
    d.pc().pic().setLine(kIrq4, true);
    d.idle(sim::kMillisecond);  // returning at all shows the loop is bounded
    EXPECT_EQ(d.pc().pic().eoiCount(), eois + 1);
    EXPECT_GE(stuck.iirReads, 100u);
    EXPECT_LE(stuck.iirReads, 1000u);
    EXPECT_EQ(d.port(0).lineStatus, uart::kLsrThrEmpty | uart::kLsrTxEmpty);
    d.pc().pic().setLine(kIrq4, false);
    ASSERT_EQ(d.close(0).ax, 0);  // while the device still answers
}

}  // namespace
