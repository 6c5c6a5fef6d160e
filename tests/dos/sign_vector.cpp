// KVSIGN.COM: makes the vector a loader takes (the highest free one from 7Fh down to 41h)
// look like a resident copy of the driver, and undoes it when run again. The entry it
// points at, with the signature at offset 2, is the next free vector's own four bytes in
// the table (EB 02 6A A6), a place that outlives the program. Which vectors are free
// depends on the BIOS, so both are looked for; a PC without two free ones cannot hold the
// case, and the program says so and ends with status 1 for the harness to report.
#include "platform/platform.h"

namespace {

constexpr u8 kTop = 0x7F;
constexpr u8 kBottom = 0x41;
constexpr u16 kJump = 0x02EB;
constexpr u16 kSignature = 0xA66A;

// The vector's own place in the table, as a far address.
FarPtr tableEntry(u8 v) { return FarPtr{u16(v * 4), 0}; }

// The highest free vector from `from` down to 41h; 0 when there is none.
u8 freeVectorFrom(u8 from) {
    for (u8 v = from; v >= kBottom; --v)
        if (isNull(platform::getVector(v))) return v;
    return 0;
}

// The holder vector that `service` leads to when an earlier run signed it; 0 otherwise.
u8 signedHolder(u8 service) {
    const FarPtr entry = platform::getVector(service);
    if (entry.seg != 0 || entry.off % 4 != 0 || entry.off / 4 < kBottom || entry.off / 4 > kTop) return 0;
    const bool isSigned = platform::farReadWord(entry) == kJump && platform::farReadWord(entry + 2) == kSignature;
    return isSigned ? u8(entry.off / 4) : 0;
}

}  // namespace

int programMain() {
    for (u8 v = kTop; v >= kBottom; --v) {
        const u8 holder = signedHolder(v);
        if (holder == 0) continue;
        platform::setVector(v, FarPtr{0, 0});
        platform::setVector(holder, FarPtr{0, 0});
        return 0;
    }
    const u8 service = freeVectorFrom(kTop);
    const u8 holder = service > kBottom ? freeVectorFrom(u8(service - 1)) : 0;
    if (holder == 0) {
        printf("KVSIGN: no two free vectors from %02Xh down to %02Xh to sign one with\n", kTop, kBottom);
        return 1;
    }
    platform::setVector(holder, FarPtr{kJump, kSignature});
    platform::setVector(service, tableEntry(holder));
    return 0;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
