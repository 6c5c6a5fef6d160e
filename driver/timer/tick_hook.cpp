// The driver's INT 1Ch: every tick lowers each countdown that is not 0 and goes on to the
// handler that held the vector before. Installed and removed on request.
#include "driver/core/control.h"
#include "driver/core/services.h"
#include "driver/core/vector_take.h"
#include "driver/timer/timers.h"

u16 tickHooked;
FarPtr oldInt1C;
volatile u16 mainCount;
volatile u16 portCount[kPortCount];

namespace {

void lower(volatile u16& count) {
    if (count != 0) count = u16(count - 1);
}

}  // namespace

void tickHook() {
    lower(mainCount);
    for (volatile u16& count : portCount) lower(count);
    platform::chainInterrupt(oldInt1C);
}

void TickHookState(Regs& r) { r.ax = tickHooked; }

void TickHookInstall(Regs& r) {
    if (tickHooked || !driverRunning()) {
        r.setAl(kRefused);
        return;
    }
    mainCount = 0;
    oldInt1C = takeVector(kTimerTickVector, platform::Entry::Tick);
    tickHooked = 1;
    r.setAl(kDone);
}

void TickHookRemove(Regs& r) {
    if (!tickHooked) {
        r.setAl(kRefused);
        return;
    }
    // Whoever holds the vector now: a handler that took it after the hook loses it.
    platform::setVector(kTimerTickVector, oldInt1C);
    tickHooked = 0;
    mainCount = 0;
    r.setAl(kDone);
}
