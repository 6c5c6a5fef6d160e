// KVFILL.COM: takes every free vector from 7Fh down to 41h, the range a client looks in for
// one, and gives them back when run again. They lead to the handler behind IRQ 3's vector
// (DOSBox's bare IRET) through a far address of its own, one paragraph further on and 16
// bytes lower, which no other vector holds: so the second run knows which vectors it took.
#include "platform/platform.h"

int programMain() {
    constexpr u8 kFillerSource = 0x0B;
    const FarPtr iret = platform::getVector(kFillerSource);
    if (iret.off < 16) return 1;
    const FarPtr filler{u16(iret.off - 16), u16(iret.seg + 1)};
    for (u16 v = 0x41; v <= 0x7F; ++v) {
        const FarPtr now = platform::getVector(u8(v));
        if (isNull(now)) platform::setVector(u8(v), filler);
        else if (now == filler) platform::setVector(u8(v), FarPtr{0, 0});
    }
    return 0;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
