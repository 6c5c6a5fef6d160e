/*
 * Snapshots the 256 interrupt vectors, then puts back those that changed and lead into free
 * memory; repairVectors needs keepVectors to have run first.
 */
#include "programs/kvrun/child_vectors.h"

namespace {

constexpr u16 kVectors = 256;

FarPtr kept[kVectors];

// Entry v lies at 0000:v*4, offset word before segment word: vector 14h is at 0000:0050h.
FarPtr vectorAt(u16 v) { return FarPtr{platform::farReadWord(FarPtr{u16(v * 4), 0}), platform::farReadWord(FarPtr{u16(v * 4 + 2), 0})}; }

// The paragraph a handler's code starts in.
u16 paragraphOf(FarPtr p) { return u16(p.seg + (p.off >> 4)); }

}  // namespace

void keepVectors() {
    for (u16 v = 0; v < kVectors; ++v) kept[v] = vectorAt(v);
}

void repairVectors(const char* program) {
    for (u16 v = 0; v < kVectors; ++v) {
        const FarPtr now = vectorAt(v);
        if (now == kept[v] || !platform::isFreeMemory(paragraphOf(now))) continue;
        platform::setVector(u8(v), kept[v]);
        printf("KVRUN: %s left vector %02xh pointing into its freed memory; it is put back\n", program, v);
    }
}
