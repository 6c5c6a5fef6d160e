// The portable program as the host platform loads it: the functions platform.h says the
// platform calls. Tests of the platform itself load a small image of their own.
#pragma once
#include "platform/platform.h"

namespace host {

struct ProgramImage {
    int (*main)(int argc, char** argv);
    void (*load)();
    // The entry points; a null one gets no code, so a call through it fails loudly.
    void (*service)(Regs&);
    void (*com1)();
    void (*com2)();
    void (*boardA)();
    void (*boardB)();
    void (*int14)(Regs&);
    void (*tick)();
    void (*breakKey)();
    // A hook of the program's own (platform::programHookAddress()); null for none.
    void (*programHook)(Regs&);
};

// The body of a program that takes no arguments, as the port report, in `main`.
template <int (*Body)()>
int withoutArguments(int, char**) {
    return Body();
}

// A program on the library: its main with the client and driver.
ProgramImage driverProgram(int (*main)(int argc, char** argv));
// The KORVEL utility with its client and driver.
ProgramImage korvelProgram();

}  // namespace host
