// The main countdown: set, stopped and read whether or not the tick hook is in; the result
// says whether it runs.
#include "driver/core/services.h"
#include "driver/timer/timers.h"

namespace {
u16 running() { return tickHooked ? kRunning : kNotRunning; }
}  // namespace

void MainTimerSet(Regs& r) {
    mainCount = r.cx;
    r.ax = running();
}

void MainTimerStop(Regs& r) {
    mainCount = 0;
    r.ax = running();
}

void MainTimerRead(Regs& r) {
    r.cx = mainCount;
    r.ax = running();
}

// With the hook in, the count reaches 0 within as many ticks as it holds; without it nothing
// lowers the count, so the wait is not begun. Ticks that stop reaching the hook end it too.
void MainTimerWait(Regs& r) {
    r.ax = running();
    if (!tickHooked) return;
    if (!countedDown(mainCount)) r.ax = kNotRunning;
}
