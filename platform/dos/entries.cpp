// The far addresses of the entry stubs of entry_stubs.S, and the chaining they offer.
#include "platform/platform.h"

extern "C" {
extern const u8 serviceEntryStub[], com1Stub[], com2Stub[], boardAStub[], boardBStub[];
extern const u8 int14Stub[], tickStub[], breakStub[];
extern FarPtr pendingChain;
}

namespace platform {

namespace {
// In the order of Entry.
const u8* const kStubs[] = {serviceEntryStub, com1Stub, com2Stub, boardAStub,
                            boardBStub,       int14Stub, tickStub, breakStub};
}  // namespace

FarPtr entryAddress(Entry e) { return farAddressOf(kStubs[u8(e)]); }

void chainInterrupt(FarPtr handler) { pendingChain = handler; }

}  // namespace platform
