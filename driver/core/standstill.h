// The bound on a wait for what an interrupt handler moves on (a send's countdown, the
// transmitter's holding register, a tick timer): the wait ends once its value has stood still
// for about a second, however long the whole wait takes while it moves.
#pragma once
#include "platform/platform.h"

// Ticks of the BIOS clock (0040:006Ch, 18.2 a second) without a change.
constexpr u16 kStandstillTicks = 18;
// A clock that stands still too (IRQ 0 masked, interrupts left off) is no clock: so many passes
// without a tick end the wait: seconds on a fast PC, minutes on a 386. The fastest PC makes a
// few million passes a tick, so only a stopped clock gets there.
constexpr u32 kPassesWithoutATick = 0x4000000;

class Standstill {
public:
    explicit Standstill(u16 watched) { restart(watched); }
    // One pass of the wait, time let run first; false once `watched` has stood still for
    // kStandstillTicks ticks.
    bool pass(u16 watched);

private:
    void restart(u16 watched);

    u16 watched_;
    u16 tick_;
    u16 stillTicks_;
    u32 passes_;
};

// Waits until a countdown an interrupt handler lowers is 0; false once it has stood still for
// the bound.
bool countedDown(const volatile u16& count);
