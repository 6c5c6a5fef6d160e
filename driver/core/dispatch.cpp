// The service entry: one software interrupt for every service, selected by the code in AX.
#include "driver/core/services.h"

namespace {

// The codes, as runs of consecutive ones: a table of runs is a fraction of one of codes.
// Serial services first: they are the ones called in loops.
struct CodeRun {
    u16 first;
    u16 count;
};
constexpr CodeRun kRuns[] = {
    {0x1400, 26}, {0x1420, 15}, {0x0000, 3}, {0x0010, 4}, {0x1C00, 7}, {0x1C10, 7}, {0x1B00, 4},
};

// In the order of the runs' codes.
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

constexpr u16 serviceCount() {
    u16 n = 0;
    for (const CodeRun& run : kRuns) n = u16(n + run.count);
    return n;
}
static_assert(serviceCount() == 66);
static_assert(sizeof kHandlers / sizeof kHandlers[0] == serviceCount());

constexpr bool runsApart() {
    for (const CodeRun& a : kRuns)
        for (const CodeRun& b : kRuns)
            if (&a != &b && a.first <= b.first && b.first < a.first + a.count) return false;
    return true;
}
static_assert(runsApart());

}  // namespace

void serviceEntry(Regs& r) {
    // The caller's flags and its segment and frame registers are what it gets back,
    // whatever the handler does with them.
    const u16 flags = r.flags, bp = r.bp, ds = r.ds, es = r.es;
    platform::enableInterrupts();
    u16 first = 0;
    for (const CodeRun& run : kRuns) {
        const u16 offset = u16(r.ax - run.first);
        if (offset < run.count) {
            kHandlers[first + offset](r);
            break;
        }
        first = u16(first + run.count);
    }
    r.bp = bp;
    r.ds = ds;
    r.es = es;
    r.flags = flags;
}
