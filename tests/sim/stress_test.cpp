// Stress mode: every CPU action where IF is 1 lets time step and delivers what is pending, so
// an unguarded read-modify-write that an interrupt handler shares is caught in the act; and a
// stretch with interrupts off lasts until the next event, which then cuts in right after it.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "sim/peer.h"

namespace {

using sim::Machine;
using sim::MachineDescription;
using sim::Uart;

constexpr FarPtr kCounter{0x0000, 0x5000};
constexpr FarPtr kIsr{0x0000, 0x3000};

struct Race {
    explicit Race(const MachineDescription& d) : m(d), peer(m.scheduler(), *m.uartAt(0x3F8), 1) {
        m.cpu().place(kIsr, &Race::isr, this, "counting ISR");
        m.cpu().setVector(0x0C, kIsr);
        m.out(0x21, 0xEC);
        m.out(0x3FB, 0x80);
        m.out(0x3F8, 1);
        m.out(0x3F9, 0);
        m.out(0x3FB, 0x03);
        m.out(0x3F9, Uart::kIerReceived);
        m.out(0x3FC, Uart::kMcrOut2);
        peer.send(std::string(400, 'x'));
    }
    static void isr(void* self, Regs&) {
        auto* r = static_cast<Race*>(self);
        r->m.in(0x3F8);
        r->m.writeWord(kCounter, u16(r->m.readWord(kCounter) + 1));
        ++r->interrupts;
        r->m.out(0x20, 0x20);
    }
    // The program's side: an increment with interrupts enabled, as a careless service would.
    void run(int increments) {
        for (int i = 0; i < increments; ++i) {
            u16 v = m.readWord(kCounter);
            m.writeWord(kCounter, u16(v + 1));
            m.relax();
        }
    }
    Machine m;
    sim::Peer peer;
    int interrupts = 0;
};

TEST(StressMode, CatchesAnUnguardedReadModifyWriteThatNormalDeliveryMisses) {
    Race normal(MachineDescription::standard());
    normal.run(2000);
    ASSERT_GT(normal.interrupts, 100);
    EXPECT_EQ(normal.m.memory().readWord(kCounter), 2000 + normal.interrupts);

    Race stressed(MachineDescription::standard().withStress());
    stressed.run(2000);
    ASSERT_GT(stressed.interrupts, 100);
    EXPECT_LT(stressed.m.memory().readWord(kCounter), 2000 + stressed.interrupts) << "updates lost to the ISR";
}

// A clear and a set of IF with nothing between: the key pressed meanwhile comes at the set.
TEST(StressMode, AnInterruptsOffStretchLastsUntilTheNextEvent) {
    for (bool stress : {false, true}) {
        SCOPED_TRACE(stress);
        MachineDescription d = MachineDescription::standard();
        if (stress) d.withStress();
        Machine m(d);
        m.keyboard().pressAt(m.now() + 30 * sim::kMicrosecond, 0x1E);
        m.disableInterrupts();
        const u16 flags = m.saveFlags();
        m.restoreFlags(u16(flags | kFlagInterrupt));
        EXPECT_EQ(m.delivered(0x09), stress ? 1u : 0u);
        m.disableInterrupts();
        m.enableInterrupts();
        EXPECT_EQ(m.delivered(0x09), stress ? 1u : 0u) << "the next tick is further off than a stretch lasts";
    }
}

}  // namespace
