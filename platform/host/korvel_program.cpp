/*
 * Pairs a main with the driver's load routine and handlers, listed in ProgramImage's field order;
 * programHook stays null.
 */
#include "platform/host/program_image.h"

namespace host {

ProgramImage driverProgram(int (*main)(int, char**)) {
    return ProgramImage{main, &driverLoad, &serviceEntry, &com1Isr, &com2Isr, &boardAIsr, &boardBIsr, &int14Hook, &tickHook, &breakHook};
}

ProgramImage korvelProgram() { return driverProgram(&withoutArguments<&programMain>); }

}  // namespace host
