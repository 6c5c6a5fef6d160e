// Placeholder definitions so that the program links while these services are built;
// each answers like an unknown code: every register unchanged.
#include "driver/core/chains.h"
#include "driver/core/services.h"

void PortOpen(Regs&) {}
void PortClose(Regs&) {}
void PortStatus(Regs&) {}
void FlowEnable(Regs&) {}
void FlowDisable(Regs&) {}
void RxFlush(Regs&) {}
void SendBlock(Regs&) {}
void SendCount(Regs&) {}
void SendCancel(Regs&) {}
void SendResume(Regs&) {}
void com1Isr() {}
void com2Isr() {}
void boardAIsr() {}
void boardBIsr() {}
