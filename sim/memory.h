// The PC's 1 MB of real-mode memory: RAM below the ROM at F000:0000, which ignores writes.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace sim {

constexpr u32 kMemorySize = 0x100000;
constexpr u32 kRomStart = 0xF0000;
static_assert(std::endian::native == std::endian::little, "words are copied as they lie in memory");

class Memory {
public:
    Memory() { bytes_.fill(0); }

    // Real-mode addressing wraps at 1 MB, as an 8086 (or a 386 with A20 off) does.
    u8 readByte(u32 linear) const { return bytes_[linear & (kMemorySize - 1)]; }
    void writeByte(u32 linear, u8 v) {
        linear &= kMemorySize - 1;
        if (linear >= kRomStart) return;
        if (watch_) watch_(watchContext_, linear);
        bytes_[linear] = v;
    }
    u8 readByte(FarPtr p) const { return readByte(linearOf(p)); }
    void writeByte(FarPtr p, u8 v) { writeByte(linearOf(p), v); }
    // A word's second byte is at the next offset of the same segment. Unless the offset or the
    // 1 MB wraps between them, the two bytes lie side by side, low byte first as on the host.
    u16 readWord(FarPtr p) const {
        const u32 at = linearOf(p);
        if (p.off == 0xFFFF || at == kMemorySize - 1) return makeWord(readByte(p + 1), readByte(p));
        u16 v;
        std::memcpy(&v, &bytes_[at], 2);
        return v;
    }
    void writeWord(FarPtr p, u16 v) {
        const u32 at = linearOf(p);
        if (p.off == 0xFFFF || at + 1 >= kRomStart) {
            writeByte(p, lowByte(v));
            writeByte(p + 1, highByte(v));
            return;
        }
        std::memcpy(&bytes_[at], &v, 2);
    }

    // ROM contents are put in place by the machine's builder, past the write protection.
    void loadRom(u32 linear, u8 v) { bytes_[linear & (kMemorySize - 1)] = v; }

    u8* host(u32 linear) { return &bytes_[linear & (kMemorySize - 1)]; }
    const u8* data() const { return bytes_.data(); }
    bool contains(const void* p) const {
        auto* b = static_cast<const u8*>(p);
        return b >= bytes_.data() && b < bytes_.data() + kMemorySize;
    }
    u32 linearOfHost(const void* p) const { return u32(static_cast<const u8*>(p) - bytes_.data()); }

    // A test that fences memory in sees every write that reaches RAM through the accessors
    // above, at the linear address it lands on; null stops watching.
    using WriteWatch = void (*)(void* context, u32 linear);
    void watchWrites(WriteWatch watch, void* context) {
        watch_ = watch;
        watchContext_ = context;
    }

private:
    std::array<u8, kMemorySize> bytes_;
    WriteWatch watch_ = nullptr;
    void* watchContext_ = nullptr;
};

}  // namespace sim
