#include "driver/core/standstill.h"

namespace {
constexpr FarPtr kBiosTickCount{0x006C, 0x0040};  // the low word counts on
u16 biosTick() { return platform::farReadWord(kBiosTickCount); }
}  // namespace

Standstill::Standstill(u16 watched) : watched_(watched), tick_(biosTick()) {}

bool Standstill::pass(u16 watched) {
    if (watched != watched_) {
        watched_ = watched;
        stillTicks_ = 0;
        passes_ = 0;
        tick_ = biosTick();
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
