#include "driver/bios/rx_take.h"

#include "driver/core/pool.h"
#include "driver/serial/port_config.h"

namespace {

constexpr u8 kTransmitterIdle = uart::kLsrThrEmpty | uart::kLsrTxEmpty;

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
        BlockGive(done);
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

// The XON goes out between the bytes of a block, never over one: the countdown is set aside
// so that the handler starts no byte while the transmitter drains.
void releasePeer(PortRecord& rec) {
    u16 pending;
    {
        // Taken and zeroed in one step: a send step in between would send its byte twice.
        platform::InterruptsOff off;
        pending = rec.txLeft;
        rec.txLeft = 0;
    }
    while ((uartIn(rec, uart::kLsr) & kTransmitterIdle) != kTransmitterIdle) platform::relax();
    // No transmit-empty interrupt may see the count back before the XON is in the holding
    // register.
    platform::InterruptsOff off;
    rec.txLeft = pending;
    uartOut(rec, uart::kData, xonChar);
    platform::ioDelay();
    rec.flow &= u16(~xoffSent);
}

}  // namespace

u8 rxTakeByte(PortRecord& rec) {
    const u8 byte = takeFromHead(rec);
    if (owesXon(rec)) releasePeer(rec);
    return byte;
}
