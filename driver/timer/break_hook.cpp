// The driver's INT 1Bh: a press of the break key is recorded and goes no further. Installed
// and removed on request; BreakRead takes the record.
#include "driver/core/control.h"
#include "driver/core/services.h"
#include "driver/core/vector_take.h"
#include "driver/timer/break_key.h"

u16 breakHooked;
FarPtr oldInt1B;
volatile u16 breakSeen;

namespace {

// The BIOS sets bit 7 here at every press; a DOS that finds it set at its next call ends the
// program through its Ctrl-C handling, whoever holds INT 1Bh.
constexpr FarPtr kBiosBreakFlag{0x0071, 0x0040};
constexpr u8 kBreakPressed = 0x80;

}  // namespace

void breakHook() {
    breakSeen = 1;
    platform::farWriteByte(kBiosBreakFlag, u8(platform::farReadByte(kBiosBreakFlag) & ~kBreakPressed));
}

void BreakHookState(Regs& r) { r.ax = breakHooked; }

void BreakHookInstall(Regs& r) {
    if (breakHooked || !driverRunning()) {
        r.setAl(kRefused);
        return;
    }
    breakSeen = 0;
    oldInt1B = takeVector(kBreakKeyVector, platform::Entry::Break);
    breakHooked = 1;
    r.setAl(kDone);
}

void BreakHookRemove(Regs& r) {
    if (!breakHooked) {
        r.setAl(kRefused);
        return;
    }
    // Whoever holds the vector now: a handler that took it after the hook loses it.
    platform::setVector(kBreakKeyVector, oldInt1B);
    breakHooked = 0;
    breakSeen = 0;
    r.setAl(kDone);
}

// A press between the read and the clearing would be lost: the two are one stretch.
void BreakRead(Regs& r) {
    platform::InterruptsOff off;
    r.ax = breakSeen;
    breakSeen = 0;
}
