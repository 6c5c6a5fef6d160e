/*
 * Holds one zone for each byte of simulated memory and looks up every reported write in it as it
 * lands, keeping the first breach as text. Checking starts at arm, so zones are marked before it.
 * A block read is bracketed by beginRead and endRead, which share the furthest byte reached.
 * Writes that bypass the accessors show only when closedZonesKept compares memory with the last
 * snapshot.
 */
#include "tests/fuzz/memory_fence.h"

#include <cstdio>
#include <cstring>

namespace fuzz {

MemoryFence::MemoryFence(sim::Memory& memory)
    : memory_(memory), zone_(sim::kMemorySize), kept_(sim::kMemorySize) {
    // The memset below closes every byte only while Closed is 0.
    static_assert(u8(Zone::Closed) == 0);
    std::memset(zone_.data(), 0, zone_.size());
}

void MemoryFence::arm() { memory_.watchWrites(&MemoryFence::onWrite, this); }

MemoryFence::~MemoryFence() { memory_.watchWrites(nullptr, nullptr); }

void MemoryFence::mark(u32 linear, u32 count, Zone z) {
    Zone* zone = zone_.data();
    for (u32 i = 0; i < count; ++i) zone[(linear + i) & (sim::kMemorySize - 1)] = z;
}

void MemoryFence::beginRead(FarPtr start, u16 count) { read_ = Read{true, start, count, 0}; }

bool MemoryFence::endRead(u16 reported) {
    const bool kept = read_.furthest <= reported;
    // furthest is one past the last byte written: after bytes 0 to 4 it is 5, so a report of 5
    // passes and 4 fails.
    if (!kept) report(linearOf(read_.start + u16(read_.furthest - 1)), "the block reader wrote past what it reported");
    read_ = Read{};
    return kept;
}

void MemoryFence::onWrite(void* self, u32 linear) { static_cast<MemoryFence*>(self)->check(linear); }

void MemoryFence::check(u32 linear) {
    switch (zone_[linear]) {
    case Zone::Open: return;
    case Zone::Closed: return report(linear, "a write outside what the driver may touch");
    case Zone::Lent: return report(linear, "a write into a block the client holds");
    case Zone::ReadTarget: {
        if (!read_.active) return report(linear, "a write into the client's memory outside a block read");
        // Offsets wrap inside the target's segment.
        const u16 offset = u16(linear - (u32(read_.start.seg) << 4));
        // Sixteen-bit subtraction follows the wrap: start.off FFF0h and offset 0005h give 15h. A
        // write just before the start becomes FFFFh, which no count admits.
        const u16 relative = u16(offset - read_.start.off);
        if (relative >= read_.count) return report(linear, "the block reader wrote past the count asked");
        if (u32(relative) + 1 > read_.furthest) read_.furthest = u32(relative) + 1;
        return;
    }
    }
}

void MemoryFence::report(u32 linear, const char* why) {
    if (!breach_.empty()) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s: linear %05Xh", why, unsigned(linear));
    breach_ = text;
}

void MemoryFence::snapshot() {
    std::memcpy(kept_.data(), memory_.data(), sim::kMemorySize);
    closed_.clear();
    const Zone* zone = zone_.data();
    for (u32 i = 0; i < sim::kRomStart;) {
        if (zone[i] != Zone::Closed) {
            ++i;
            continue;
        }
        const u32 first = i;
        while (i < sim::kRomStart && zone[i] == Zone::Closed) ++i;
        closed_.push_back(Run{first, i - first});
    }
}

bool MemoryFence::closedZonesKept() {
    const u8* now = memory_.data();
    for (const Run& run : closed_) {
        if (std::memcmp(now + run.first, kept_.data() + run.first, run.count) == 0) continue;
        // No bound is needed: memcmp has just found a difference inside this run.
        u32 i = run.first;
        while (now[i] == kept_[i]) ++i;
        report(i, "a closed byte changed past the memory accessors");
        return false;
    }
    return true;
}

}  // namespace fuzz
