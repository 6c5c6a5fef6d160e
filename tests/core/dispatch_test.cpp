// The service entry's register and flag convention.
#include "tests/core/driver_on_vector.h"

using core_test::DriverOnVector;

namespace {

class Dispatch : public DriverOnVector {
protected:
    void SetUp() override { start(kBuffer, 2); }
    void TearDown() override { stop(); }

    static constexpr FarPtr kBuffer{0x0000, 0x3000};
};

Regs everyRegisterSet(u16 ax) {
    return Regs{ax, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888, 0};
}

}  // namespace

// Codes beside, between and past the table's ranges.
TEST_F(Dispatch, UnknownCodeChangesNoRegister) {
    for (u16 code : {0x1499, 0x0003, 0x000F, 0x0014, 0x13FF, 0x141A, 0x141F, 0x142F, 0x1C07,
                     0x1C0F, 0x1C17, 0x1B04, 0x1A00, 0x0100, 0xFFFF}) {
        SCOPED_TRACE(code);
        const Regs before = everyRegisterSet(code);
        Regs r = before;
        call(r);
        EXPECT_EQ(r.ax, before.ax);
        EXPECT_EQ(r.bx, before.bx);
        EXPECT_EQ(r.cx, before.cx);
        EXPECT_EQ(r.dx, before.dx);
        EXPECT_EQ(r.si, before.si);
        EXPECT_EQ(r.di, before.di);
        EXPECT_EQ(r.bp, before.bp);
        EXPECT_EQ(r.ds, before.ds);
        EXPECT_EQ(r.es, before.es);
    }
}

TEST_F(Dispatch, FrameAndSegmentRegistersSurviveEveryService) {
    // Services that answer, and one that fails (the pool is empty after two takes).
    take();
    take();
    for (u16 code : {0x0000, 0x0011, 0x0012, 0x140D, 0x1411, 0x142E}) {
        SCOPED_TRACE(code);
        Regs r = everyRegisterSet(code);
        r.dx = 0;  // port 0 where a port is read
        call(r);
        EXPECT_EQ(r.bp, 0x6666);
        EXPECT_EQ(r.ds, 0x7777);
        EXPECT_EQ(r.es, 0x8888);
    }
}

// Whatever a service does, the caller gets its own carry, zero, direction and interrupt
// flags back; services report in registers only.
TEST_F(Dispatch, CallerFlagsComeBackAsTheyWere) {
    const u16 flagSets[] = {kFlagCarry | kFlagInterrupt, kFlagCarry, kFlagInterrupt, 0,
                            kFlagZero | kFlagDirection, kFlagCarry | kFlagZero | kFlagInterrupt};
    for (u16 code : {0x1499, 0x0000, 0x0011, 0x0012, 0x1411, 0x140D}) {
        for (u16 flags : flagSets) {
            SCOPED_TRACE(testing::Message() << "code " << code << " flags " << flags);
            sim::Cpu& cpu = pc.machine().cpu();
            cpu.setFlags(flags);
            const u16 before = cpu.flags();
            Regs r{};
            r.ax = code;
            call(r);
            EXPECT_EQ(cpu.flags(), before);
        }
    }
    pc.machine().cpu().setFlags(kFlagInterrupt);
}

// The entry enables interrupts before anything else: a tick that waited behind the caller's
// CLI is taken during the service, and the caller's CLI is in force again afterwards.
TEST_F(Dispatch, ServicesRunWithInterruptsEnabled) {
    for (u16 code : {0x1499, 0x0011}) {
        SCOPED_TRACE(code);
        sim::Machine& m = pc.machine();
        m.disableInterrupts();
        const u32 ticks = m.bios().counters().timerTicks;
        m.idle(sim::TickSource::kPeriod + sim::kMillisecond);
        ASSERT_EQ(m.bios().counters().timerTicks, ticks) << "the tick waits while IF is 0";
        ASSERT_TRUE(m.pic().interruptPending());

        call(code);
        EXPECT_EQ(m.bios().counters().timerTicks, ticks + 1);
        EXPECT_FALSE(m.cpu().interruptsEnabled());
        m.enableInterrupts();
    }
}
