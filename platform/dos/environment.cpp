// The environment DOS gave the program: its segment is in the PSP.
#include "platform/dos/segment.h"

namespace platform {

namespace {
constexpr u16 kEnvironmentSegment = 0x2C;
}  // namespace

FarPtr environment() { return FarPtr{0, farReadWord(FarPtr{kEnvironmentSegment, dataSegment()})}; }

}  // namespace platform
