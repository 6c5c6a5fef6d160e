#include "driver/serial/rx_take.h"

#include "driver/core/pool.h"
#include "driver/serial/port_config.h"
#include "driver/serial/rx_room.h"
#include "driver/serial/xon_release.h"

namespace {

// Takes n bytes off the head, at most to the end of the head block: an emptied block goes back
// to the pool. Interrupts are off: the handler appends to the same chain and takes blocks from
// the same pool.
void dropFromHead(PortRecord& rec, u16 n) {
    rec.rxBytes -= n;
    rec.rxHeadPos = u16(rec.rxHeadPos + n);
    if (rec.rxHeadPos == kChainBlockEnd) {
        const FarPtr done = rec.rxHead;
        // Giving the block back overwrites its link: read it first.
        rec.rxHead = linkOf(done);
        rec.rxHeadPos = kChainDataStart;
        poolGive(done);
        --rec.rxBlocks;
    }
    if (rec.rxBytes == 0) {
        // The next byte goes to the start of the block that is now both head and tail.
        rec.rxHeadPos = kChainDataStart;
        rec.rxTailPos = kChainDataStart;
    }
}

// The count compared as the XON release compares it: its low word, signed.
i16 heldForXon(const PortRecord& rec) { return i16(u16(rec.rxBytes)); }

// Down to lowWater, with room above the port's mark again: an XON into a pool still short
// would bring the peer's bytes on where none can be kept. With nothing left to take the peer
// goes on whatever the room: an XOFF that no take could ever answer would hold it for good.
bool owesXon(const PortRecord& rec) {
    if (!hasUart(rec) || !xonMayFallDue(rec)) return false;
    return rec.rxBytes == 0 || (heldForXon(rec) <= rec.lowWater && !rxRoomLow(rec));
}

void releaseIfOwed(PortRecord& rec) {
    if (owesXon(rec)) releasePeer(rec);
}

}  // namespace

u8 rxTakeByte(PortRecord& rec) {
    u8 byte;
    {
        platform::InterruptsOff off;
        byte = platform::farReadByte(rec.rxHead + rec.rxHeadPos);
        dropFromHead(rec, 1);
    }
    releaseIfOwed(rec);
    return byte;
}

u8 rxTakeByteQuietly(PortRecord& rec) {
    const u8 byte = platform::farReadByte(rec.rxHead + rec.rxHeadPos);
    dropFromHead(rec, 1);
    return byte;
}

u16 rxTakeRun(PortRecord& rec, FarPtr to, u16 most) {
    FarPtr from;
    u16 n;
    {
        platform::InterruptsOff off;
        const u32 held = rec.rxBytes;
        const u16 toBlockEnd = u16(kChainBlockEnd - rec.rxHeadPos);
        n = held < most ? u16(held) : most;
        if (n > toBlockEnd) n = toBlockEnd;
        // An XON may fall due at the byte that brings the count down to lowWater, and at each
        // one below it while the pool is short: the run ends there, or is a single byte.
        if (hasUart(rec) && xonMayFallDue(rec)) {
            const i32 above = i32(heldForXon(rec)) - rec.lowWater;
            if (above <= 0) {
                if (n > 1) n = 1;
            } else if (u32(above) < n) {
                n = u16(above);
            }
        }
        from = rec.rxHead + rec.rxHeadPos;
    }
    // The counted bytes stay where they are until taken off: the handler only appends behind them.
    for (u16 i = 0; i < n; ++i) platform::farWriteByte(to + i, platform::farReadByte(from + i));
    {
        platform::InterruptsOff off;
        dropFromHead(rec, n);
    }
    releaseIfOwed(rec);
    return n;
}
