// PortOpen and PortClose: a port's UART, receive chain and interrupt put under the driver and
// given back.
#include "driver/core/control.h"
#include "driver/core/pool.h"
#include "driver/core/services.h"
#include "driver/serial/holding_register.h"
#include "driver/serial/port_config.h"
#include "driver/serial/port_release.h"
#include "driver/serial/port_route.h"

namespace {

constexpr u8 kMcrDtrRts = uart::kMcrDtr | uart::kMcrRts;

// An absent UART reads FFh everywhere, so its data-ready bit and pending cause never clear;
// these bounds turn that into a refusal. A present one settles at the first pass.
constexpr u16 kDrainPasses = 16;
constexpr u16 kDrainBytesPerPass = 2 * kFifoDepth;

// Takes every waiting byte and pending cause out of the UART; false when it never settles.
bool drainUart(const PortRecord& rec) {
    const u16 base = rec.base;
    for (u16 pass = 0; pass < kDrainPasses; ++pass) {
        for (u16 n = 0; n < kDrainBytesPerPass && (inDelayed(base + uart::kLsr) & uart::kLsrDataReady); ++n) {
            inDelayed(base + uart::kData);
        }
        if ((inDelayed(base + uart::kIir) & uart::kIirCauseMask) == uart::kIirNone) return true;
        inDelayed(base + uart::kMsr);
    }
    return false;
}

}  // namespace

void PortOpen(Regs& r) {
    PortRecord* found = findPort(r.dx);
    if (!driverRunning() || !found || isOpen(*found) || !hasUart(*found)) return r.setAl(kRefused);
    PortRecord& rec = *found;
    // A client that stored another state in an open port made it count as closed without
    // closing it: what that opening took goes back before this one takes anew.
    if (routed(r.dx)) portRelease(r.dx);
    const Route route = routeFor(r.dx);
    if (!routeAvailable(r.dx, route)) return r.setAl(kRefused);
    if (!drainUart(rec)) return r.setAl(kRefused);
    fifoRestore(rec);

    rec.txLeft = 0;
    // Whoever used the UART while the port was closed may have left a byte going out.
    knownEmpty(rec) = 0;
    rec.handshake = r.cl();
    // A chain built on the closed port (ChainExtend) goes back rather than being lost to the pool.
    chainRelease(rec);
    FarPtr block;
    if (!poolTake(block)) return r.setAl(kNoBlock);
    chainReset(rec, block);
    rec.flow = 0;
    rec.rxRoom = 0;

    routeTake(r.dx, route);
    u8 mcrBits = route == Route::Single ? uart::kMcrOut2 : lowByte(boardMcr);
    if (rec.handshake != 0) mcrBits |= kMcrDtrRts;

    // The handler is in place before the UART may drive its IRQ line, and the port is open by
    // then: the first interrupt comes as IER is written, and a board handler serves open ports only.
    rec.state = kPortOpen;
    const u16 base = rec.base;
    outDelayed(base + uart::kMcr, inDelayed(base + uart::kMcr) | mcrBits);
    outDelayed(base + uart::kIer, uart::kIerAll);
    r.ax = 0;
}

void portRelease(u16 p) {
    PortRecord& rec = *portTable[p];
    // The UART the opening enabled stops interrupting first; a request it raises on the way
    // (some UARTs do as OUT2 drops) still finds the handler in place.
    const u16 base = routedBase(p);
    if (base != 0) {
        outDelayed(base + uart::kIer, 0);
        outDelayed(base + uart::kMcr, inDelayed(base + uart::kMcr) & kMcrDtrRts);
    }
    routeGiveBack(p);
    rec.flow = 0;
    chainRelease(rec);
}

void PortClose(Regs& r) {
    PortRecord* found = findPort(r.dx);
    if (!found || !isOpen(*found)) return r.setAl(kRefused);
    found->state = 0;
    portRelease(r.dx);
    r.ax = 0;
}
