// Software interrupts through the vector table, passing on and chaining, DOS vectors, and the
// loud failure of a vector that leads nowhere.
#include <gtest/gtest.h>

#include "sim/machine.h"

namespace {

using sim::Machine;

struct Probe {
    Machine* m;
    int calls = 0;
    u16 flagsInside = 0;
    Regs seen{};
};

void probeHandler(void* p, Regs& r) {
    auto* probe = static_cast<Probe*>(p);
    ++probe->calls;
    probe->flagsInside = probe->m->cpu().flags();
    probe->seen = r;
    r.ax = 0x1234;
    probe->m->enableInterrupts();  // a service may run with interrupts on; IRET undoes it
}

constexpr FarPtr kHandler{0x0040, 0x3000};

TEST(SoftwareInterrupt, ClearsIfInsideRestoresFlagsAfterAndReturnsRegisters) {
    for (bool ifBefore : {true, false}) {
        Machine m;
        Probe probe{&m};
        m.cpu().place(kHandler, &probeHandler, &probe, "probe");
        m.cpu().setVector(0x60, kHandler);
        ifBefore ? m.enableInterrupts() : m.disableInterrupts();
        u16 before = m.cpu().flags();
        Regs r{};
        r.ax = 0x0011;
        r.dx = 0x0022;
        m.softwareInterrupt(0x60, r);
        EXPECT_EQ(probe.calls, 1);
        EXPECT_EQ(probe.seen.dx, 0x0022);
        EXPECT_EQ(probe.flagsInside & kFlagInterrupt, 0) << "INT clears IF";
        EXPECT_EQ(r.ax, 0x1234);
        EXPECT_EQ(m.cpu().flags(), before) << "IRET restores the caller's flags";
        EXPECT_EQ(r.flags, before);
    }
}

TEST(SoftwareInterrupt, PassOnKeepsIfAndChainRunsTheNextHandlerOnTheSameFrame) {
    Machine m;
    Probe saved{&m};
    m.cpu().place(kHandler, &probeHandler, &saved, "saved");
    // passTo: PUSHF and a far call; the handler runs with the caller's IF.
    m.disableInterrupts();
    Regs r{};
    r.bx = 7;
    m.passInterrupt(kHandler, r);
    EXPECT_EQ(saved.seen.bx, 7);
    EXPECT_EQ(r.ax, 0x1234);
    EXPECT_FALSE(m.cpu().interruptsEnabled()) << "the IRET pops the flags PUSHF saved";

    // chainTo from inside a hook: the saved handler runs once the hook's code has returned, as
    // the DOS entry stubs take the jump, and gets the registers the hook left.
    struct Hook {
        Machine* m;
        int savedCallsAtChain;
        int* savedCalls;
        static void run(void* h, Regs& r) {
            auto* hook = static_cast<Hook*>(h);
            r.cx = 0x44;
            hook->m->chainInterrupt(kHandler);
            hook->savedCallsAtChain = *hook->savedCalls;
            r.cx = 0x55;
        }
    } hook{&m, 0, &saved.calls};
    constexpr FarPtr kHook{0x0000, 0x3100};
    m.cpu().place(kHook, &Hook::run, &hook, "hook");
    m.cpu().setVector(0x1C, kHook);
    Regs t{};
    m.softwareInterrupt(0x1C, t);
    EXPECT_EQ(hook.savedCallsAtChain, 1) << "not yet at the call";
    EXPECT_EQ(saved.calls, 2);
    EXPECT_EQ(saved.seen.cx, 0x55);
    EXPECT_EQ(t.ax, 0x1234);
}

TEST(SoftwareInterruptDeathTest, AVectorWithoutCodeNamesVectorAndAddress) {
    Machine m;
    Regs r{};
    EXPECT_DEATH(m.softwareInterrupt(0x66, r), "vector 66h leads to 0000:0000");
    m.cpu().setVector(0x67, FarPtr{0x0123, 0x4567});
    EXPECT_DEATH(m.softwareInterrupt(0x67, r), "vector 67h leads to 4567:0123");
    EXPECT_DEATH(m.passInterrupt(FarPtr{0x10, 0x20}, r), "0020:0010");
}

TEST(Dos, SetAndGetVectorThroughInt21) {
    Machine m;
    Regs set{};
    set.ax = 0x2561;
    set.ds = 0x1234;
    set.dx = 0x5678;
    m.softwareInterrupt(0x21, set);
    EXPECT_EQ(m.cpu().vector(0x61), (FarPtr{0x5678, 0x1234}));
    EXPECT_EQ(m.memory().readWord(FarPtr{0x61 * 4, 0}), 0x5678) << "the table in memory holds it";

    Regs get{};
    get.ax = 0x3561;
    m.softwareInterrupt(0x21, get);
    EXPECT_EQ(get.bx, 0x5678);
    EXPECT_EQ(get.es, 0x1234);
    EXPECT_EQ(m.dos().int21Calls(0x25), 1u);
    EXPECT_EQ(m.dos().int21Calls(0x35), 1u);
}

TEST(DosDeathTest, AnUnprovidedFunctionIsLoud) {
    Machine m;
    Regs r{};
    r.ax = 0x4C00;
    EXPECT_DEATH(m.softwareInterrupt(0x21, r), "INT 21h function 4Ch");
}

}  // namespace
