// DriverInfo, DriverStart and DriverStop: each subsystem sets itself up and tears itself
// down through the chains, in a fixed order.
#include "driver/core/chains.h"
#include "driver/core/control.h"
#include "driver/core/services.h"

namespace {

constexpr ChainMember kStartupChain[] = {poolStartup, timerStartup, breakStartup, serialStartup,
                                         nullptr};
constexpr ChainMember kTeardownChain[] = {timerTeardown, breakTeardown, serialTeardown, nullptr};

constexpr u16 kDriverVersion = 0x0400;

// A second start would hook INT 14h over the driver's own hook, and a stop without a
// start would restore vectors never saved: both are ignored.
bool running;

void walk(const ChainMember* chain, Regs& r) {
    for (const ChainMember* member = chain; *member != nullptr; ++member) (*member)(r);
}

}  // namespace

void controlLoad() { running = false; }

bool driverRunning() { return running; }

void DriverStart(Regs& r) {
    if (!running) {
        walk(kStartupChain, r);
        running = true;
    }
    r.ax = 0;
}

void DriverStop(Regs& r) {
    if (running) {
        walk(kTeardownChain, r);
        running = false;
    }
    r.ax = 0;
}

void DriverInfo(Regs& r) {
    r.ax = kDriverVersion;
    PoolInfo(r);
}
