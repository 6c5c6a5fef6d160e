// The break members of the start-up and teardown chains.
#include "driver/core/chains.h"
#include "driver/core/services.h"
#include "driver/timer/break_key.h"

void breakLoad() {
    breakSeen = 0;
    breakHooked = 0;
}

// The start-up chain runs once between two teardowns, so no installed hook is lost here.
void breakStartup(Regs&) { breakLoad(); }

// A hook that is not in refuses; that is left alone.
void breakTeardown(Regs&) {
    Regs remove{};
    BreakHookRemove(remove);
}
