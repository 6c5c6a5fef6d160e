// The port table, the driver-wide settings and the receive-chain operations.
#pragma once
#include "contract/port_record.h"

constexpr u8 kPortCount = 34;

// The records, in port order, inside the driver's shared memory.
PortRecord* portRecords();
extern PortRecord* portTable[kPortCount];

constexpr bool isPortNumber(u16 p) { return p < kPortCount; }

// Driver settings.
extern u16 baudTable[8];
extern u16 waitCount;
extern u16 boardMcr;
extern u8 xonChar;
extern u8 xoffChar;

// The receive chain becomes the one given block, empty.
void chainReset(PortRecord& rec, FarPtr block);
// Links the block behind the chain's tail and makes it the tail, empty. The chain must have a
// tail: with no block, its last tail went back to the pool, whose link that is now.
void chainAppend(PortRecord& rec, FarPtr block);
// Blocks taken off a receive chain: `blocks` of them from `head`, each linked to the next.
struct DetachedChain {
    FarPtr head;
    u16 blocks;
};
// Takes the whole chain off the port in a few steps, whatever its length: the port then holds
// no block and no byte.
DetachedChain chainDetach(PortRecord& rec);
// Gives detached blocks back to the pool one at a time, each with interrupts off only for its
// own give: no handler reaches them any more, so the walk itself runs with interrupts on.
void chainGiveBack(DetachedChain chain);
// Gives every block of the receive chain back to the pool.
void chainRelease(PortRecord& rec);
