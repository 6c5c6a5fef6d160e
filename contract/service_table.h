// The driver's services: one row each, function code and name. The driver's dispatch takes its
// handlers from these rows, in this order, and its runs of consecutive codes from them; the
// client library and programs name codes by them: RegBlock r{kvcode::PortOpen, 0, 0, port}.
#pragma once
#include "platform/platform.h"

// Rows in the order the dispatch looks codes up: the serial services first, since they are the
// ones called in loops. A run of codes is rows whose codes rise by one.
#define KORVEL_SERVICE_TABLE(X)                                                                     \
    /* Ports: table, opening, lines, data and configuration. */                                  \
    X(0x1400, PortStatus) X(0x1401, PortOpen) X(0x1402, PortClose) X(0x1403, DtrOn)                 \
    X(0x1404, DtrOff) X(0x1405, RtsOn) X(0x1406, RtsOff) X(0x1407, BreakOn) X(0x1408, BreakOff)     \
    X(0x1409, FlowEnable) X(0x140A, FlowDisable) X(0x140B, DtrGet) X(0x140C, RtsGet)                \
    X(0x140D, PortAddress) X(0x140E, RxFlush) X(0x140F, BreakGet) X(0x1410, LineInit19200)          \
    X(0x1411, PortProbe) X(0x1412, SendBlock) X(0x1413, SendCount) X(0x1414, SendCancel)            \
    X(0x1415, ReadBlock) X(0x1416, SetWaitCount) X(0x1417, SendResume) X(0x1418, LineInit38400)     \
    X(0x1419, SetBoardMcr)                                                                          \
    /* Boards, the fastest lines and the chain. */                                               \
    X(0x1420, SetBoardStatusPort) X(0x1421, SetBoardVector) X(0x1422, SetBoardPicMask)              \
    X(0x1423, SetBoardType) X(0x1424, LineInit57600) X(0x1425, LineInit115200)                      \
    X(0x1426, SetBoardFirstPort) X(0x1427, SetBoardPollCount) X(0x1428, SetFlowChar)                \
    X(0x1429, FifoOff) X(0x142A, FifoOn) X(0x142B, ChainExtend) X(0x142C, ChainDiscard)             \
    X(0x142D, BlockFree) X(0x142E, NoOp)                                                            \
    /* Control. */                                                                               \
    X(0x0000, DriverInfo) X(0x0001, DriverStop) X(0x0002, DriverStart)                              \
    /* Block pool. */                                                                            \
    X(0x0010, PoolReset) X(0x0011, PoolInfo) X(0x0012, BlockTake) X(0x0013, BlockGive)              \
    /* Tick timers: the main countdown, then the ports' own. */                                  \
    X(0x1C00, TickHookState) X(0x1C01, TickHookInstall) X(0x1C02, TickHookRemove)                   \
    X(0x1C03, MainTimerSet) X(0x1C04, MainTimerStop) X(0x1C05, MainTimerRead)                       \
    X(0x1C06, MainTimerWait)                                                                        \
    X(0x1C10, PortTimerState) X(0x1C11, PortTimerEnable) X(0x1C12, PortTimerDisable)                \
    X(0x1C13, PortTimerSet) X(0x1C14, PortTimerStop) X(0x1C15, PortTimerRead)                       \
    X(0x1C16, PortTimerWait)                                                                        \
    /* Break key. */                                                                             \
    X(0x1B00, BreakHookState) X(0x1B01, BreakHookInstall) X(0x1B02, BreakHookRemove)                \
    X(0x1B03, BreakRead)

// The function codes by name.
namespace kvcode {
#define KORVEL_CODE_NAME(code, name) constexpr u16 name = code;
KORVEL_SERVICE_TABLE(KORVEL_CODE_NAME)
#undef KORVEL_CODE_NAME
}  // namespace kvcode
