// The driver's shared memory, and far addresses inside the program's own data.
#include "platform/dos/segment.h"

namespace platform {

namespace {
alignas(16) u8 shared[kSharedMemorySize];
}  // namespace

void* sharedMemory() { return shared; }

FarPtr farAddressOf(const void* object) {
    return FarPtr{u16(reinterpret_cast<usize>(object)), dataSegment()};
}

}  // namespace platform
