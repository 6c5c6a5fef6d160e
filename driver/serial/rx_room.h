// The room a port's received bytes still have: the rest of its tail block and every free block
// of the pool, which all open ports share. Receive flow control holds the peer when it runs
// low, whatever the port's own count says: other ports may hold the pool, and the part of the
// head block already read is no room until the block is given back.
#pragma once
#include "driver/core/pool.h"
#include "contract/port_record.h"

// A peer that stops within a FIFO's worth of bytes of the XOFF, with the receive FIFO full
// and the transmit FIFO ahead of the XOFF: room for four FIFOs.
constexpr u16 kDefaultRxRoom = 64;
constexpr u16 kChainBlockData = kChainBlockEnd - kChainDataStart;

// The tail block's last position takes a byte only once a block can follow it.
inline u32 rxRoomLeft(const PortRecord& rec) {
    return u32(kChainBlockEnd - 1 - rec.rxTailPos) + u32(freeCount) * kChainBlockData;
}

inline u16 rxRoomMark(const PortRecord& rec) { return rec.rxRoom != 0 ? rec.rxRoom : kDefaultRxRoom; }

// Whether the room is down to the mark: XOFF is due (with bytes waiting) and no XON yet. One
// copy for the XOFF and the XON tests.
bool rxRoomLow(const PortRecord& rec);
