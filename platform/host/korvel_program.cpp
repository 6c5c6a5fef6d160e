#include "platform/host/program_image.h"

namespace host {

namespace {

// The INT 14h entry as the DOS stub runs it: the quick answer first, the whole hook when it
// declines.
void int14Entry(Regs& r) {
    const u32 quick = int14Quick(r.ax, r.dx);
    if (quick & kInt14Answered) {
        r.ax = u16(quick);
        return;
    }
    int14Hook(r);
}

}  // namespace

ProgramImage driverProgram(int (*main)(int, char**)) {
    return ProgramImage{main, &driverLoad, &serviceEntry, &com1Isr, &com2Isr, &boardAIsr, &boardBIsr, &int14Entry, &tickHook, &breakHook};
}

ProgramImage korvelProgram() { return driverProgram(&withoutArguments<&programMain>); }

}  // namespace host
