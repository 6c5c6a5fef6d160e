#include "platform/host/program_image.h"

namespace host {

ProgramImage korvelProgram() {
    return ProgramImage{&withoutArguments<&programMain>, &driverLoad, &serviceEntry, &com1Isr,  &com2Isr,
                        &boardAIsr,   &boardBIsr,  &int14Hook,    &tickHook, &breakHook};
}

}  // namespace host
