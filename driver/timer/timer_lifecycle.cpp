// The timer members of the start-up and teardown chains.
#include "driver/core/chains.h"
#include "driver/core/services.h"
#include "driver/timer/timers.h"

void timerLoad() {
    mainCount = 0;
    tickHooked = 0;
    for (u16 p = 0; p < kPortCount; ++p) {
        portTimerOn[p] = 0;
        portCount[p] = 0;
    }
}

// The start-up chain runs once between two teardowns, so no installed hook is lost here.
void timerStartup(Regs&) { timerLoad(); }

void timerTeardown(Regs&) {
    // A port timer that is off refuses, and a hook that is not in: both are left alone.
    for (u16 p = 0; p < kPortCount; ++p) {
        Regs disable{};
        disable.dx = p;
        PortTimerDisable(disable);
    }
    Regs remove{};
    TickHookRemove(remove);
}
