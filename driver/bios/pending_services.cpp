// Placeholder definitions so that the program links while these services are built;
// each answers like an unknown code: every register unchanged.
#include "driver/core/chains.h"
#include "driver/core/services.h"

void ReadBlock(Regs&) {}
void DtrOn(Regs&) {}
void DtrOff(Regs&) {}
void RtsOn(Regs&) {}
void RtsOff(Regs&) {}
void BreakOn(Regs&) {}
void BreakOff(Regs&) {}
void DtrGet(Regs&) {}
void RtsGet(Regs&) {}
void BreakGet(Regs&) {}
void LineInit19200(Regs&) {}
void SetWaitCount(Regs&) {}
void LineInit38400(Regs&) {}
void SetBoardMcr(Regs&) {}
void SetBoardStatusPort(Regs&) {}
void SetBoardVector(Regs&) {}
void SetBoardPicMask(Regs&) {}
void SetBoardType(Regs&) {}
void LineInit57600(Regs&) {}
void LineInit115200(Regs&) {}
void SetBoardFirstPort(Regs&) {}
void SetBoardPollCount(Regs&) {}
void SetFlowChar(Regs&) {}
void FifoOff(Regs&) {}
void FifoOn(Regs&) {}
void ChainExtend(Regs&) {}
void ChainDiscard(Regs&) {}
void BlockFree(Regs&) {}
void NoOp(Regs&) {}
void serialStartup(Regs&) {}
void serialTeardown(Regs&) {}
void int14Hook(Regs&) {}
