// A few recent answers of a slower lookup, kept by key: the simulator asks the same handful of
// questions (which code sits at an entry) millions of times a simulated minute.
// It holds pointers into a container whose elements stay where they are (std::map,
// std::unordered_map); whoever erases from that container forgets its answers.
#pragma once
#include "platform/platform.h"

namespace sim {

template <typename T>
class RecentLookups {
public:
    // The pointer remembered for `key`, or null. Keys are below kEmpty, which marks a slot
    // that holds nothing: one comparison tells a hit.
    T* find(u32 key) const {
        const Slot& s = slots_[indexOf(key)];
        return s.key == key ? s.value : nullptr;
    }
    T* remember(u32 key, T* value) {
        slots_[indexOf(key)] = Slot{key, value};
        return value;
    }
    void forget() {
        for (Slot& s : slots_) s = Slot{};
    }

private:
    static constexpr int kBits = 4;
    // Fibonacci hashing: keys that differ in any bits spread over the slots.
    static u32 indexOf(u32 key) { return (key * 0x9E3779B1u) >> (32 - kBits); }

    static constexpr u32 kEmpty = 0xFFFFFFFFu;
    struct Slot {
        u32 key = kEmpty;
        T* value = nullptr;
    };
    Slot slots_[1 << kBits];
};

}  // namespace sim
