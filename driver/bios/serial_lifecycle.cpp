// The serial members of the start-up and teardown chains.
#include "driver/bios/int14.h"
#include "driver/core/chains.h"
#include "driver/core/services.h"
#include "driver/core/vector_take.h"
#include "driver/serial/port_release.h"
#include "driver/serial/port_route.h"
#include "driver/serial/port_table.h"

namespace {

constexpr u8 kDivisorCount = 8;

// Whether INT 14h points at the driver now, with oldInt14 holding what it held before: the
// vector is taken once and given back only when it was taken.
bool int14Taken;

// Some BIOSes (DOSBox's among them) leave the table out; zeros there would program no rate.
bool romTableUsable() {
    u16 previous = 0;
    for (u8 i = 0; i < kDivisorCount; ++i) {
        const u16 divisor = platform::farReadWord(kRomDivisorTable + u16(2 * i));
        if (divisor == 0 || (i != 0 && divisor >= previous)) return false;
        previous = divisor;
    }
    return true;
}

void takeInt14() {
    if (int14Taken) return;
    oldInt14 = takeVector(kBiosSerialVector, platform::Entry::Int14);
    int14Taken = true;
}

void giveInt14Back() {
    if (!int14Taken) return;
    platform::setVector(kBiosSerialVector, oldInt14);
    int14Taken = false;
}

}  // namespace

void serialLoad() {
    int14Taken = false;
    oldInt14 = FarPtr{};
}

void serialStartup(Regs&) {
    for (PortRecord* rec : portTable) {
        rec->state = 0;
        rec->flow = 0;
    }
    waitCount = 0xFFFF;
    takeInt14();
    if (!romTableUsable()) return;
    for (u8 i = 0; i < kDivisorCount; ++i) {
        baudTable[i] = platform::farReadWord(kRomDivisorTable + u16(2 * i));
    }
}

void serialTeardown(Regs&) {
    // PortClose refuses a port that is not open and leaves it alone.
    for (u16 p = 0; p < kPortCount; ++p) {
        Regs close{};
        close.dx = p;
        PortClose(close);
        // A port whose state a client changed while it was open counts as closed, but what its
        // opening took must not outlive the driver: its vector would lead into freed memory.
        if (routed(p)) portRelease(p);
        // A chain built on a closed port goes back too: the next start builds a new pool, and
        // a chain left in the record would return its blocks into that one a second time.
        chainRelease(*portTable[p]);
    }
    giveInt14Back();
}
