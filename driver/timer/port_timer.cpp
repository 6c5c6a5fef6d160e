// The port countdowns: one for each port number in the whole of DX, independent of the port
// itself. A number past the table is refused and nothing outside the 34 entries is touched.
#include "driver/core/services.h"
#include "driver/timer/timers.h"

u16 portTimerOn[kPortCount];

namespace {

u16 running(u16 port) { return portTimerOn[port] ? kRunning : kNotRunning; }

}  // namespace

void PortTimerState(Regs& r) { r.ax = isPortNumber(r.dx) ? portTimerOn[r.dx] : kNotRunning; }

void PortTimerEnable(Regs& r) {
    if (!isPortNumber(r.dx) || portTimerOn[r.dx]) {
        r.setAl(kRefused);
        return;
    }
    portTimerOn[r.dx] = 1;
    r.setAl(kDone);
}

void PortTimerDisable(Regs& r) {
    if (!isPortNumber(r.dx) || !portTimerOn[r.dx]) {
        r.setAl(kRefused);
        return;
    }
    portTimerOn[r.dx] = 0;
    portCount[r.dx] = 0;
    r.setAl(kDone);
}

void PortTimerSet(Regs& r) {
    if (!isPortNumber(r.dx)) {
        r.ax = kNotRunning;
        return;
    }
    portCount[r.dx] = r.cx;
    r.ax = running(r.dx);
}

void PortTimerStop(Regs& r) {
    if (!isPortNumber(r.dx)) {
        r.ax = kNotRunning;
        return;
    }
    portCount[r.dx] = 0;
    r.ax = running(r.dx);
}

void PortTimerRead(Regs& r) {
    if (!isPortNumber(r.dx)) {
        r.ax = kNotRunning;
        return;
    }
    r.cx = portCount[r.dx];
    r.ax = running(r.dx);
}

// A timer that is off, or on without the tick hook to lower it, is not waited on: the wait
// would have no end.
void PortTimerWait(Regs& r) {
    if (!isPortNumber(r.dx) || !portTimerOn[r.dx] || !tickHooked) {
        r.ax = kNotRunning;
        return;
    }
    r.ax = countedDown(portCount[r.dx]) ? kRunning : kNotRunning;
}
