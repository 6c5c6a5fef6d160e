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

// The handlers, in the order of the runs' codes.
#define KORVEL_SERVICES(X)                                                                        \
    X(PortStatus) X(PortOpen) X(PortClose) X(DtrOn) X(DtrOff) X(RtsOn) X(RtsOff) X(BreakOn)       \
    X(BreakOff) X(FlowEnable) X(FlowDisable) X(DtrGet) X(RtsGet) X(PortAddress) X(RxFlush)        \
    X(BreakGet) X(LineInit19200) X(PortProbe) X(SendBlock) X(SendCount) X(SendCancel)            \
    X(ReadBlock) X(SetWaitCount) X(SendResume) X(LineInit38400) X(SetBoardMcr)                   \
    X(SetBoardStatusPort) X(SetBoardVector) X(SetBoardPicMask) X(SetBoardType) X(LineInit57600)  \
    X(LineInit115200) X(SetBoardFirstPort) X(SetBoardPollCount) X(SetFlowChar) X(FifoOff)        \
    X(FifoOn) X(ChainExtend) X(ChainDiscard) X(BlockFree) X(NoOp)                                \
    X(DriverInfo) X(DriverStop) X(DriverStart)                                                   \
    X(PoolReset) X(PoolInfo) X(BlockTake) X(BlockGive)                                           \
    X(TickHookState) X(TickHookInstall) X(TickHookRemove) X(MainTimerSet) X(MainTimerStop)       \
    X(MainTimerRead) X(MainTimerWait)                                                            \
    X(PortTimerState) X(PortTimerEnable) X(PortTimerDisable) X(PortTimerSet) X(PortTimerStop)    \
    X(PortTimerRead) X(PortTimerWait)                                                            \
    X(BreakHookState) X(BreakHookInstall) X(BreakHookRemove) X(BreakRead)

#define KORVEL_ONE(handler) +1
constexpr u16 kHandlerCount = 0 KORVEL_SERVICES(KORVEL_ONE);
#undef KORVEL_ONE

#ifdef KORVEL_DOS
// The driver's code lies in the one 64 KB segment it runs in, so a handler's 16-bit offset is
// its whole address: half a -m16 pointer. The compiler cannot make a constant u16 of a
// function's address, so the assembler lays the table out, an entry a statement, in order;
// the last statement checks its length.
extern "C" const u16 serviceHandlerOffsets[];

#define KORVEL_OFFSET_ENTRY(handler) \
    asm(".pushsection .rodata.serviceHandlerOffsets,\"a\"\n\t.word %c0\n\t.popsection" : : "i"(handler));

// Emits no code; placed where the one copy of the dispatch is compiled.
inline void layOutHandlerOffsets() {
    asm(".pushsection .rodata.serviceHandlerOffsets,\"a\"\n\t.balign 2\n"
        "serviceHandlerOffsets:\n\t.popsection");
    KORVEL_SERVICES(KORVEL_OFFSET_ENTRY)
    asm(".pushsection .rodata.serviceHandlerOffsets,\"a\"\n\t"
        ".if . - serviceHandlerOffsets != 2 * %c0\n\t.error \"the handler table is not one entry a handler\"\n\t.endif\n\t"
        ".popsection" : : "i"(kHandlerCount));
}
#undef KORVEL_OFFSET_ENTRY

void callHandler(u16 index, Regs& r) {
    layOutHandlerOffsets();
    reinterpret_cast<Service>(usize(serviceHandlerOffsets[index]))(r);
}
#else
#define KORVEL_POINTER(handler) handler,
constexpr Service kHandlers[] = {KORVEL_SERVICES(KORVEL_POINTER)};
#undef KORVEL_POINTER

void callHandler(u16 index, Regs& r) { kHandlers[index](r); }
#endif
#undef KORVEL_SERVICES

constexpr u16 serviceCount() {
    u16 n = 0;
    for (const CodeRun& run : kRuns) n = u16(n + run.count);
    return n;
}
static_assert(serviceCount() == 66);
static_assert(kHandlerCount == serviceCount());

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
            callHandler(u16(first + offset), r);
            break;
        }
        first = u16(first + run.count);
    }
    r.bp = bp;
    r.ds = ds;
    r.es = es;
    r.flags = flags;
}
