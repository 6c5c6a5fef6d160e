// Placeholder definitions so that the program links while these services are built;
// each answers like an unknown code: every register unchanged.
#include "driver/core/chains.h"
#include "driver/core/services.h"

void TickHookState(Regs&) {}
void TickHookInstall(Regs&) {}
void TickHookRemove(Regs&) {}
void MainTimerSet(Regs&) {}
void MainTimerStop(Regs&) {}
void MainTimerRead(Regs&) {}
void MainTimerWait(Regs&) {}
void PortTimerState(Regs&) {}
void PortTimerEnable(Regs&) {}
void PortTimerDisable(Regs&) {}
void PortTimerSet(Regs&) {}
void PortTimerStop(Regs&) {}
void PortTimerRead(Regs&) {}
void PortTimerWait(Regs&) {}
void BreakHookState(Regs&) {}
void BreakHookInstall(Regs&) {}
void BreakHookRemove(Regs&) {}
void BreakRead(Regs&) {}

void timerStartup(Regs&) {}
void breakStartup(Regs&) {}
void timerTeardown(Regs&) {}
void breakTeardown(Regs&) {}
void tickHook() {}
void breakHook() {}
