// Where the program's own hook is entered, for a vector to point at.
#include "platform/platform.h"

extern "C" const u8 programHookStub[];

namespace platform {

FarPtr programHookAddress() { return farAddressOf(programHookStub); }

}  // namespace platform
