// The service entry: one software interrupt for every service, selected by the code in AX.
#include "driver/core/services.h"

namespace {

// Serial services first: they are the ones called in loops.
constexpr u16 kCodes[] = {
    0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406, 0x1407, 0x1408, 0x1409, 0x140A,
    0x140B, 0x140C, 0x140D, 0x140E, 0x140F, 0x1410, 0x1411, 0x1412, 0x1413, 0x1414, 0x1415,
    0x1416, 0x1417, 0x1418, 0x1419,
    0x1420, 0x1421, 0x1422, 0x1423, 0x1424, 0x1425, 0x1426, 0x1427, 0x1428, 0x1429, 0x142A,
    0x142B, 0x142C, 0x142D, 0x142E,
    0x0000, 0x0001, 0x0002,
    0x0010, 0x0011, 0x0012, 0x0013,
    0x1C00, 0x1C01, 0x1C02, 0x1C03, 0x1C04, 0x1C05, 0x1C06,
    0x1C10, 0x1C11, 0x1C12, 0x1C13, 0x1C14, 0x1C15, 0x1C16,
    0x1B00, 0x1B01, 0x1B02, 0x1B03,
};

// Entry i serves code i of kCodes.
constexpr Service kHandlers[] = {
    PortStatus, PortOpen, PortClose, DtrOn, DtrOff, RtsOn, RtsOff, BreakOn, BreakOff, FlowEnable,
    FlowDisable, DtrGet, RtsGet, PortAddress, RxFlush, BreakGet, LineInit19200, PortProbe,
    SendBlock, SendCount, SendCancel, ReadBlock, SetWaitCount, SendResume, LineInit38400,
    SetBoardMcr,
    SetBoardStatusPort, SetBoardVector, SetBoardPicMask, SetBoardType, LineInit57600,
    LineInit115200, SetBoardFirstPort, SetBoardPollCount, SetFlowChar, FifoOff, FifoOn,
    ChainExtend, ChainDiscard, BlockFree, NoOp,
    DriverInfo, DriverStop, DriverStart,
    PoolReset, PoolInfo, BlockTake, BlockGive,
    TickHookState, TickHookInstall, TickHookRemove, MainTimerSet, MainTimerStop, MainTimerRead,
    MainTimerWait,
    PortTimerState, PortTimerEnable, PortTimerDisable, PortTimerSet, PortTimerStop,
    PortTimerRead, PortTimerWait,
    BreakHookState, BreakHookInstall, BreakHookRemove, BreakRead,
};

constexpr u16 kServiceCount = sizeof kCodes / sizeof kCodes[0];
static_assert(kServiceCount == 66);
static_assert(sizeof kHandlers / sizeof kHandlers[0] == kServiceCount);

constexpr bool codesDistinct() {
    for (u16 i = 0; i < kServiceCount; ++i)
        for (u16 j = i + 1; j < kServiceCount; ++j)
            if (kCodes[i] == kCodes[j]) return false;
    return true;
}
static_assert(codesDistinct());

}  // namespace

void serviceEntry(Regs& r) {
    // The caller's flags and its segment and frame registers are what it gets back,
    // whatever the handler does with them.
    const u16 flags = r.flags, bp = r.bp, ds = r.ds, es = r.es;
    platform::enableInterrupts();
    for (u16 i = 0; i < kServiceCount; ++i) {
        if (kCodes[i] == r.ax) {
            kHandlers[i](r);
            break;
        }
    }
    r.bp = bp;
    r.ds = ds;
    r.es = es;
    r.flags = flags;
}
