// kv_entr and kv_exit: buffer memory, a free service vector, start, discovery, and all of
// it given back.
#include "client/korvel.h"

i16 kv_entry_state = 0;
i16 kv_mem_state = -3;
i16 kv_vector = 0x7F;
FarPtr kv_buffer = {};
u8 kv_hookvec = 0x7F;

namespace {

constexpr u8 kTopVector = 0x7F;
constexpr u8 kBottomVector = 0x41;

// Above this a request shrinks to 56 blocks: n * 1024 + 15 must fit 16 bits.
constexpr int kMostBlocks = 60;
constexpr int kShrunkBlocks = 56;
constexpr int kShrinkStep = 4;

// The driver's entry carries A66Ah at offset 2.
bool leadsToDriver(FarPtr handler) {
    return kv_peekb(handler + 2) == 0x6A && kv_peekb(handler + 3) == 0xA6;
}

FarPtr vectorFromTable(u8 v) {
    const FarPtr entry{u16(4 * v), 0};
    return FarPtr{u16(kv_peekb(entry) | kv_peekb(entry + 1) << 8),
                  u16(kv_peekb(entry + 2) | kv_peekb(entry + 3) << 8)};
}

}  // namespace

int kv_entr(int blocks) {
    if (kv_entry_state != 0) return -4;
    const int loaded = kv_load(blocks);
    if (loaded != 0) return loaded;
    kv_entry_state = -1;
    for (u8 v = kTopVector; v >= kBottomVector; --v) {
        const FarPtr handler = vectorFromTable(v);
        if (isNull(handler) || !leadsToDriver(handler)) continue;
        kv_entry_state = 1;
        kv_vector = v;
        RegBlock regs{kvcode::PoolInfo, 0, 0, 0};
        kv_call(u8(kv_vector), regs);
        const int total = i16(regs.bx);
        return total < blocks ? total : 0;
    }
    return -5;
}

int kv_exit() {
    kv_entry_state = 0;
    kv_unload();
    return 0;
}

// A program ended by Ctrl-C or a critical error never reaches its own kv_exit.
void programEnding() { kv_exit(); }

int kv_load(int blocks) {
    int n = blocks > kMostBlocks ? kShrunkBlocks : blocks;
    for (; n > 0; n -= kShrinkStep) {
        kv_buffer = platform::heapAllocate(u16(n * 1024 + 15));
        if (isNull(kv_buffer)) continue;
        const int hooked = kv_hook(n, kv_buffer.off, kv_buffer.seg);
        kv_mem_state = i16(-hooked);
        return kv_mem_state;
    }
    kv_mem_state = -3;
    return -3;
}

int kv_unload() {
    // Stop before freeing: closing the ports writes the blocks' links into the memory.
    if (kv_mem_state >= 0) {
        RegBlock regs{kvcode::DriverStop, 0, 0, 0};
        kv_call(kv_hookvec, regs);
        kv_unhook();
    }
    if (kv_mem_state >= -2) {
        platform::heapFree(kv_buffer);
        kv_buffer = FarPtr{};
    }
    kv_mem_state = -3;
    return 0;
}

int kv_hook(int blocks, u16 bufferOffset, u16 bufferSegment) {
    for (kv_hookvec = kTopVector; kv_hookvec >= kBottomVector; --kv_hookvec) {
        const FarPtr handler = platform::getVector(kv_hookvec);
        if (isNull(handler)) {
            platform::setVector(kv_hookvec, platform::entryAddress(platform::Entry::Service));
            RegBlock regs{kvcode::DriverStart, bufferOffset, u16(blocks), bufferSegment};
            kv_call(kv_hookvec, regs);
            return 0;
        }
        if (leadsToDriver(handler)) return 1;
    }
    return 2;
}

// The vector was free when kv_hook took it.
void kv_unhook() { platform::setVector(kv_hookvec, FarPtr{}); }
