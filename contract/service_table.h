// The driver's function codes by name, for programs that call services with kv_call or
// kv_service: RegBlock r{kvcode::PortOpen, 0, 0, port}.
#pragma once
#include "platform/platform.h"

namespace kvcode {

// Control and block pool.
constexpr u16 DriverInfo = 0x0000, DriverStop = 0x0001, DriverStart = 0x0002;
constexpr u16 PoolReset = 0x0010, PoolInfo = 0x0011, BlockTake = 0x0012, BlockGive = 0x0013;

// Ports: table, opening, data.
constexpr u16 PortStatus = 0x1400, PortOpen = 0x1401, PortClose = 0x1402, PortAddress = 0x140D,
              PortProbe = 0x1411;
constexpr u16 FlowEnable = 0x1409, FlowDisable = 0x140A, RxFlush = 0x140E, SendBlock = 0x1412,
              SendCount = 0x1413, SendCancel = 0x1414, ReadBlock = 0x1415, SendResume = 0x1417;

// Ports: lines and configuration.
constexpr u16 DtrOn = 0x1403, DtrOff = 0x1404, RtsOn = 0x1405, RtsOff = 0x1406, BreakOn = 0x1407,
              BreakOff = 0x1408, DtrGet = 0x140B, RtsGet = 0x140C, BreakGet = 0x140F;
constexpr u16 LineInit19200 = 0x1410, LineInit38400 = 0x1418, LineInit57600 = 0x1424,
              LineInit115200 = 0x1425;
constexpr u16 SetWaitCount = 0x1416, SetFlowChar = 0x1428, FifoOff = 0x1429, FifoOn = 0x142A,
              ChainExtend = 0x142B, ChainDiscard = 0x142C, BlockFree = 0x142D, NoOp = 0x142E;

// Boards.
constexpr u16 SetBoardMcr = 0x1419, SetBoardStatusPort = 0x1420, SetBoardVector = 0x1421,
              SetBoardPicMask = 0x1422, SetBoardType = 0x1423, SetBoardFirstPort = 0x1426,
              SetBoardPollCount = 0x1427;

// Tick timers.
constexpr u16 TickHookState = 0x1C00, TickHookInstall = 0x1C01, TickHookRemove = 0x1C02,
              MainTimerSet = 0x1C03, MainTimerStop = 0x1C04, MainTimerRead = 0x1C05,
              MainTimerWait = 0x1C06;
constexpr u16 PortTimerState = 0x1C10, PortTimerEnable = 0x1C11, PortTimerDisable = 0x1C12,
              PortTimerSet = 0x1C13, PortTimerStop = 0x1C14, PortTimerRead = 0x1C15,
              PortTimerWait = 0x1C16;

// Break key.
constexpr u16 BreakHookState = 0x1B00, BreakHookInstall = 0x1B01, BreakHookRemove = 0x1B02,
              BreakRead = 0x1B03;

}  // namespace kvcode
