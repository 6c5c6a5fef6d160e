// The INT 14h requests answered as they come, before the entry saves the whole frame, with
// interrupts off throughout: a receive that finds a byte in the chain, a status, and the codes
// that ask nothing. A wait, an initialisation, a send, an XON a take may owe, and every port
// the driver does not serve go to int14Hook.
#include "driver/bios/int14.h"
#include "driver/serial/holding_register.h"
#include "driver/serial/rx_take.h"

namespace {

constexpr u8 kReceive = 0x02;
constexpr u8 kStatus = 0x03;
constexpr u8 kFirstUnknown = 0x04;
constexpr u32 kDeclined = 0;

u32 answer(u16 ax) { return kInt14Answered | ax; }

u32 receive(PortRecord& rec) {
    // An XON's send waits for the transmitter to drain, which must not happen with interrupts off.
    if (heldBytes(rec) == 0 || xonMayFallDue(rec)) return kDeclined;
    // With nothing written since the transmitter was seen empty, LSR shows no more than what
    // its read would report now: an error bit not yet captured raises its own line-status
    // interrupt, which keeps it in lineStatus.
    const u8 lsr = knownEmpty(rec) ? kTransmitterEmpty : lineStatusMarked(rec);
    const u8 line = reportedLineStatus(rec, lsr);
    // As a pass of the receive wait does.
    rec.rxAbort = 0;
    return answer(makeWord(line, rxTakeByteQuietly(rec)));
}

u32 status(PortRecord& rec) { return answer(statusAfter(rec, lineStatusMarked(rec))); }

}  // namespace

u32 int14Quick(u16 ax, u16 dx) {
    // DH is not looked at.
    const u8 port = lowByte(dx);
    if (!isPortNumber(port)) return kDeclined;
    PortRecord& rec = *portTable[port];
    if (!isOpen(rec) || !hasUart(rec)) return kDeclined;
    const u8 request = highByte(ax);
    if (request == kReceive) return receive(rec);
    if (request == kStatus) return status(rec);
    return request >= kFirstUnknown ? answer(ax) : kDeclined;
}
