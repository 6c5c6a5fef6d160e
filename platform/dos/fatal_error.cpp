#include "platform/dos/fatal_error.h"

#include "platform/dos/segment.h"

extern "C" void programEnd();

namespace platform {

namespace {
constexpr u8 kFatalStatus = 255;
}  // namespace

void fatalError(const char* message) {
    printf("%s\n", message);
    programEnd();
    Regs r = programRegs(makeWord(0x4c, kFatalStatus));
    softwareInterrupt(0x21, r);
    __builtin_unreachable();
}

}  // namespace platform

// A pure virtual function called while its object is built or destroyed.
extern "C" void __cxa_pure_virtual() { platform::fatalError("Pure virtual function called"); }
