// The far addresses of the entry stubs of entry_stubs.S, and the chaining they offer.
#include "platform/dos/segment.h"

extern "C" {
// In the order of Entry: 16-bit offsets, the stubs lying in the program's one segment.
extern const u16 entryStubOffsets[];
extern FarPtr pendingChain;
}

namespace platform {

FarPtr entryAddress(Entry e) { return FarPtr{entryStubOffsets[u8(e)], dataSegment()}; }

void chainInterrupt(FarPtr handler) { pendingChain = handler; }

}  // namespace platform
