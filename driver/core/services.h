// Every service of the driver: entered by the dispatcher with the caller's registers,
// results left in them. Each subsystem defines its own.
#pragma once
#include "platform/platform.h"

using Service = void (*)(Regs& r);

// Control (driver/core).
void DriverInfo(Regs& r);
void DriverStop(Regs& r);
void DriverStart(Regs& r);

// Block pool (driver/core).
void PoolReset(Regs& r);
void PoolInfo(Regs& r);
void BlockTake(Regs& r);
void BlockGive(Regs& r);

// Port table (driver/serial).
void PortAddress(Regs& r);
void PortProbe(Regs& r);

// Opening and closing (driver/serial).
void PortOpen(Regs& r);
void PortClose(Regs& r);

// Port data (driver/serial; ReadBlock in driver/bios).
void PortStatus(Regs& r);
void FlowEnable(Regs& r);
void FlowDisable(Regs& r);
void RxFlush(Regs& r);
void SendBlock(Regs& r);
void SendCount(Regs& r);
void SendCancel(Regs& r);
void ReadBlock(Regs& r);
void SendResume(Regs& r);

// Port and board configuration (driver/serial; the line set-ups in driver/bios).
void DtrOn(Regs& r);
void DtrOff(Regs& r);
void RtsOn(Regs& r);
void RtsOff(Regs& r);
void BreakOn(Regs& r);
void BreakOff(Regs& r);
void DtrGet(Regs& r);
void RtsGet(Regs& r);
void BreakGet(Regs& r);
void LineInit19200(Regs& r);
void SetWaitCount(Regs& r);
void LineInit38400(Regs& r);
void SetBoardMcr(Regs& r);
void SetBoardStatusPort(Regs& r);
void SetBoardVector(Regs& r);
void SetBoardPicMask(Regs& r);
void SetBoardType(Regs& r);
void LineInit57600(Regs& r);
void LineInit115200(Regs& r);
void SetBoardFirstPort(Regs& r);
void SetBoardPollCount(Regs& r);
void SetFlowChar(Regs& r);
void FifoOff(Regs& r);
void FifoOn(Regs& r);
void ChainExtend(Regs& r);
void ChainDiscard(Regs& r);
void BlockFree(Regs& r);
void NoOp(Regs& r);

// Tick timers (driver/timer).
void TickHookState(Regs& r);
void TickHookInstall(Regs& r);
void TickHookRemove(Regs& r);
void MainTimerSet(Regs& r);
void MainTimerStop(Regs& r);
void MainTimerRead(Regs& r);
void MainTimerWait(Regs& r);
void PortTimerState(Regs& r);
void PortTimerEnable(Regs& r);
void PortTimerDisable(Regs& r);
void PortTimerSet(Regs& r);
void PortTimerStop(Regs& r);
void PortTimerRead(Regs& r);
void PortTimerWait(Regs& r);

// Break key (driver/timer).
void BreakHookState(Regs& r);
void BreakHookInstall(Regs& r);
void BreakHookRemove(Regs& r);
void BreakRead(Regs& r);
