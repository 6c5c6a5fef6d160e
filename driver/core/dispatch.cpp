// The service entry: one software interrupt for every service, selected by the code in AX.
#include "driver/core/services.h"

namespace {

// The codes, as runs of consecutive ones, taken from the table's rows in order: a table of runs
// is a fraction of one of codes.
struct CodeRun {
    u16 first;
    u16 count;
};

#define KORVEL_CODE(code, name) code,
constexpr u16 kCodes[] = {KORVEL_SERVICE_TABLE(KORVEL_CODE)};
#undef KORVEL_CODE
constexpr u16 kHandlerCount = sizeof kCodes / sizeof kCodes[0];

constexpr u16 runCount() {
    u16 n = 1;
    for (u16 i = 1; i < kHandlerCount; ++i)
        if (kCodes[i] != kCodes[i - 1] + 1) ++n;
    return n;
}

struct CodeRuns {
    CodeRun run[runCount()];
};
constexpr CodeRuns codeRuns() {
    CodeRuns runs{};
    u16 r = 0;
    runs.run[0] = {kCodes[0], 1};
    for (u16 i = 1; i < kHandlerCount; ++i) {
        if (kCodes[i] == kCodes[i - 1] + 1)
            ++runs.run[r].count;
        else
            runs.run[++r] = {kCodes[i], 1};
    }
    return runs;
}
constexpr CodeRuns kRuns = codeRuns();

// No code in two rows, so no row is shadowed by one looked at before it.
constexpr bool codesApart() {
    for (u16 i = 0; i < kHandlerCount; ++i)
        for (u16 j = u16(i + 1); j < kHandlerCount; ++j)
            if (kCodes[i] == kCodes[j]) return false;
    return true;
}
static_assert(codesApart());
static_assert(kHandlerCount == 66);
// The entry walks the runs one by one: a row out of its run's order starts a run of its own.
static_assert(runCount() == 7, "the rows of a run rise by one");

#ifdef KORVEL_DOS
// The driver's code lies in the one 64 KB segment it runs in, so a handler's 16-bit offset is
// its whole address: half a -m16 pointer. The compiler cannot make a constant u16 of a
// function's address, so the assembler lays the table out, an entry a statement, in order;
// the last statement checks its length.
extern "C" const u16 serviceHandlerOffsets[];

#define KORVEL_OFFSET_ENTRY(code, handler) \
    asm(".pushsection .rodata.serviceHandlerOffsets,\"a\"\n\t.word %c0\n\t.popsection" : : "i"(handler));

// Emits no code; placed where the one copy of the dispatch is compiled.
inline void layOutHandlerOffsets() {
    asm(".pushsection .rodata.serviceHandlerOffsets,\"a\"\n\t.balign 2\n"
        "serviceHandlerOffsets:\n\t.popsection");
    KORVEL_SERVICE_TABLE(KORVEL_OFFSET_ENTRY)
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
#define KORVEL_POINTER(code, handler) handler,
constexpr Service kHandlers[] = {KORVEL_SERVICE_TABLE(KORVEL_POINTER)};
#undef KORVEL_POINTER

void callHandler(u16 index, Regs& r) { kHandlers[index](r); }
#endif

}  // namespace

void serviceEntry(Regs& r) {
    // The caller's flags and its segment and frame registers are what it gets back,
    // whatever the handler does with them.
    const u16 flags = r.flags, bp = r.bp, ds = r.ds, es = r.es;
    platform::enableInterrupts();
    u16 first = 0;
    for (const CodeRun& run : kRuns.run) {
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
