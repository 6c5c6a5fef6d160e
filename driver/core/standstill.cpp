#include "driver/core/standstill.h"

namespace {
// Read whole in one access, of which the low word counts on: a word read would test for an
// offset at the segment's end, which this one is not.
constexpr FarPtr kBiosTickCount{0x006C, 0x0040};
u16 biosTick() { return platform::farReadFarPtr(kBiosTickCount).off; }
// The pace of a pass: a read of the port where the BIOS shows its start-up codes, which no
// device answers. A bus cycle takes about a microsecond however fast the CPU, so that a wait's
// passes count a tick no sooner than the clock would: without it a fast CPU ran 65536 passes
// in a few milliseconds, and a wait ended long before its second.
constexpr u16 kPacingPort = 0x80;
}  // namespace

void Standstill::restart(u16 watched) {
    watched_ = watched;
    stillTicks_ = 0;
    passes_ = 0;
    tick_ = biosTick();
}

bool Standstill::pass(u16 watched) {
    if (watched != watched_) {
        restart(watched);
        return true;
    }
    platform::relax();
    platform::inb(kPacingPort);
    const u16 tick = biosTick();
    if (tick == tick_ && ++passes_ != 0) return true;
    tick_ = tick;
    passes_ = 0;
    return ++stillTicks_ < kStandstillTicks;
}

bool countedDown(const volatile u16& count) {
    Standstill still(count);
    for (u16 left; (left = count) != 0;)
        if (!still.pass(left)) return false;
    return true;
}
