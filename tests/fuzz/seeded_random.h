// A small deterministic generator: one seed gives one case, the same on every build and
// machine, so that a case that fails replays alone from its seed.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace fuzz {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

    // splitmix64: every seed, 0 included, starts a full-period sequence.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    u32 below(u32 n) { return n == 0 ? 0 : u32(next() % n); }
    u32 between(u32 low, u32 high) { return low + below(high - low + 1); }
    bool oneIn(u32 n) { return below(n) == 0; }
    bool percent(u32 p) { return below(100) < p; }
    u8 byte() { return u8(next()); }
    u16 word() { return u16(next()); }

    template <typename T, usize N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

}  // namespace fuzz
