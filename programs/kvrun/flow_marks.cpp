#include "programs/kvrun/flow_marks.h"

#include "contract/port_record.h"

namespace {

constexpr u32 kBlockData = kChainBlockEnd - kChainDataStart;
// What arrives after the XOFF: the bytes of this long at the rate (an emulated line sends in
// batches 12 ms apart, and its peer takes its time to look), and two FIFOs, the receive FIFO
// full and the transmit FIFO ahead of the XOFF.
constexpr u32 kLateMs = 100;
constexpr u32 kFifoBytes = 2 * 16;
// Between the XOFF mark and the room kept, the bytes a reader works through before the peer is
// held: less, and flow control would hold the peer about all the time.
constexpr u32 kWorkingBytes = 256;
// The driver compares the low word of the count with the water marks as signed numbers: a
// count past 32767 would read as below the XON mark. The XOFF mark stays low enough that what
// the peer still sends after it cannot carry the count there.
constexpr u32 kMostHighWater = 24 * 1024;

// A 10-bit frame a byte: rate / 10 bytes a second.
constexpr u32 roomFor(u32 rate) { return rate / 10 * kLateMs / 1000 + kFifoBytes; }

// The tail block's last position takes a byte only once a block can follow it.
constexpr u32 capacityOf(int blocks) { return u32(blocks) * kBlockData - 1; }

}  // namespace

bool flowMarksFor(u32 rate, int blocks, FlowMarks& marks) {
    const u32 room = roomFor(rate);
    const u32 capacity = capacityOf(blocks);
    if (capacity < room + kWorkingBytes) return false;
    // Three quarters of the pool, or less where the room for the rate needs it.
    u32 high = u32(blocks) * kBlockData * 3 / 4;
    if (high > capacity - room) high = capacity - room;
    if (high > kMostHighWater) high = kMostHighWater;
    marks = FlowMarks{u16(high), u16(high / 3), u16(room)};
    return true;
}

int fewestBlocksFor(u32 rate) {
    int blocks = 1;
    while (capacityOf(blocks) < roomFor(rate) + kWorkingBytes) ++blocks;
    return blocks;
}
