// The machine's record of every stretch with interrupts off: its cost in port accesses, I/O
// delays and time, and where it began, however IF was cleared and set again.
#include <gtest/gtest.h>

#include "sim/machine.h"

namespace {

using sim::Machine;
using sim::StretchOrigin;

constexpr FarPtr kHandler{0x0040, 0x3000};
constexpr u16 kPort = 0x2E0;  // nothing there: reads FFh, still one bus cycle

// A service that works two accesses with interrupts on, then three and a delay with them off.
void service(void* m, Regs&) {
    auto* machine = static_cast<Machine*>(m);
    machine->enableInterrupts();
    machine->in(kPort);
    machine->in(kPort);
    const u16 flags = machine->saveFlags();
    machine->disableInterrupts();
    for (int i = 0; i < 3; ++i) machine->in(kPort);
    machine->ioDelay();
    machine->restoreFlags(flags);
}

TEST(InterruptsOff, EachStretchIsMeasuredWhereItBegan) {
    Machine m;
    m.cpu().place(kHandler, &service, &m, "service");
    m.cpu().setVector(0x60, kHandler);
    m.interruptsOff().clear();

    m.disableInterrupts();  // the program's own stretch: one access
    m.out(kPort, 0);
    m.enableInterrupts();
    Regs r{};
    r.ax = 0x1234;
    m.softwareInterrupt(0x60, r);

    const auto& byOrigin = m.interruptsOff().longestByOrigin();
    ASSERT_EQ(byOrigin.size(), 2u);
    const sim::Stretch& program = byOrigin.at(StretchOrigin{});
    EXPECT_EQ(program.accesses, 1u);
    EXPECT_EQ(program.length, sim::kPortAccessCost);
    const sim::Stretch& inService = byOrigin.at(StretchOrigin{StretchOrigin::Kind::Software, 0x60, 0x1234});
    EXPECT_EQ(inService.accesses, 3u) << "the INT's own stretch up to STI is shorter";
    EXPECT_EQ(inService.delays, 1u);
    EXPECT_EQ(inService.length, 3 * sim::kPortAccessCost + sim::kIoDelayCost);
    EXPECT_EQ(m.interruptsOff().longest().length, inService.length);
    EXPECT_EQ(m.interruptsOff().count(), 3u) << "the program's, the INT's up to STI, the CLI's";
    EXPECT_EQ(m.interruptsOff().total(StretchOrigin::Kind::Software), inService.length);
    EXPECT_EQ(m.interruptsOff().total(StretchOrigin::Kind::Program), program.length);
}

}  // namespace
