#include "programs/kvrun/line_filter.h"

namespace {
constexpr u8 kInitialise = 0x00;
constexpr u8 kStatus = 0x03;

u8 filteredPort = 0;
FarPtr nextHandler = {};
}  // namespace

// DH is not looked at, as the driver does not look at it.
bool filterKeepsLine(const Regs& request, u8 port) { return request.ah() == kInitialise && request.dl() == port; }

void programHook(Regs& r) {
    if (!filterKeepsLine(r, filteredPort)) return platform::chainInterrupt(nextHandler);
    // What an initialisation returns once the line is set: the line and modem status.
    Regs status = r;
    status.setAh(kStatus);
    platform::passInterrupt(nextHandler, status);
    r.ax = status.ax;
}

void installLineFilter(u8 port) {
    filteredPort = port;
    platform::InterruptsOff off;
    nextHandler = platform::getVector(kBiosSerial);
    // Every other request goes on before the hook saves a register: a program polling
    // INT 14h byte by byte pays a few instructions for the filter.
    platform::filterProgramHook(kInitialise, port, nextHandler);
    platform::setVector(kBiosSerial, platform::programHookAddress());
}

bool removeLineFilter() {
    platform::InterruptsOff off;
    const bool ours = platform::getVector(kBiosSerial) == platform::programHookAddress();
    platform::setVector(kBiosSerial, nextHandler);
    return ours;
}
