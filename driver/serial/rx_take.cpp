#include "driver/serial/rx_take.h"

#include "driver/core/pool.h"
#include "driver/serial/port_config.h"
#include "driver/serial/rx_room.h"
#include "driver/serial/xon_release.h"

namespace {

u8 takeFromHead(PortRecord& rec) {
    // The handler appends to the same chain and takes blocks from the same pool.
    platform::InterruptsOff off;
    --rec.rxBytes;
    const u8 byte = platform::farReadByte(rec.rxHead + rec.rxHeadPos);
    if (++rec.rxHeadPos == kChainBlockEnd) {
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
    return byte;
}

// Down to lowWater, with room above the port's mark again: an XON into a pool still short
// would bring the peer's bytes on where none can be kept. With nothing left to take the peer
// goes on whatever the room: an XOFF that no take could ever answer would hold it for good.
bool owesXon(const PortRecord& rec) {
    constexpr u16 kOwed = flowOn | xoffSent;
    if (!hasUart(rec) || (rec.flow & kOwed) != kOwed) return false;
    return rec.rxBytes == 0 || (i16(u16(rec.rxBytes)) <= rec.lowWater && !rxRoomLow(rec));
}

}  // namespace

u8 rxTakeByte(PortRecord& rec) {
    const u8 byte = takeFromHead(rec);
    if (owesXon(rec)) releasePeer(rec);
    return byte;
}
