// KVSIGN.COM: makes vector 7Fh look like a resident copy of the driver, and undoes it when
// run again. The entry it points at, with the signature at offset 2, is vector F0h's own
// four bytes in the table (EB 02 6A A6), a place that outlives the program.
#include "platform/platform.h"

int programMain() {
    constexpr u8 kService = 0x7F;
    constexpr u8 kHolder = 0xF0;
    const FarPtr entry{u16(kHolder * 4), 0};
    const u16 jump = 0x02EB;
    const u16 signature = 0xA66A;
    if (platform::getVector(kService) == entry) {
        platform::setVector(kService, FarPtr{0, 0});
        platform::setVector(kHolder, FarPtr{0, 0});
        return 0;
    }
    if (!isNull(platform::getVector(kService)) || !isNull(platform::getVector(kHolder))) return 1;
    platform::setVector(kHolder, FarPtr{jump, signature});
    platform::setVector(kService, entry);
    return 0;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
