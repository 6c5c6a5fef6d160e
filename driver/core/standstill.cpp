#include "driver/core/standstill.h"

namespace {
// Read whole in one access, of which the low word counts on: a word read would test for an
// offset at the segment's end, which this one is not.
constexpr FarPtr kBiosTickCount{0x006C, 0x0040};
u16 biosTick() { return platform::farReadFarPtr(kBiosTickCount).off; }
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
    platform::compilerBarrier();
    const u16 tick = biosTick();
    if (tick == tick_) return ++passes_ != kPassesWithoutATick;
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
