// Where the program's own hook is entered, for a vector to point at, and its filter.
#include "platform/platform.h"

extern "C" {
extern const u8 programHookStub[];
extern u8 programHookFilter[3];
extern FarPtr programHookNext;
}

namespace platform {

FarPtr programHookAddress() { return farAddressOf(programHookStub); }

void filterProgramHook(u8 ah, u8 dl, FarPtr next) {
    InterruptsOff off;
    programHookNext = next;
    programHookFilter[1] = ah;
    programHookFilter[2] = dl;
    programHookFilter[0] = 1;
}

}  // namespace platform
