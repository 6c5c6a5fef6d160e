#include "driver/serial/rx_take.h"

#include "driver/core/pool.h"
#include "driver/serial/port_config.h"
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

bool owesXon(const PortRecord& rec) {
    constexpr u16 kOwed = flowOn | xoffSent;
    return hasUart(rec) && (rec.flow & kOwed) == kOwed && i16(u16(rec.rxBytes)) <= rec.lowWater;
}

}  // namespace

u8 rxTakeByte(PortRecord& rec) {
    const u8 byte = takeFromHead(rec);
    if (owesXon(rec)) releasePeer(rec);
    return byte;
}
