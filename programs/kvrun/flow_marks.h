// KVRUN's receive flow control for a rate and a pool: where XOFF and XON go, and the room kept
// for what still arrives once XOFF has gone out.
#pragma once
#include "platform/platform.h"

struct FlowMarks {
    u16 high;  // XOFF at this count
    u16 low;   // XON again at this count
    u16 room;  // XOFF too once the port's room (its block's rest and the free blocks) is down to this
};

// False when the pool is too small to keep that room and still work at the rate.
bool flowMarksFor(u32 rate, int blocks, FlowMarks& marks);
// The fewest blocks that work at the rate.
int fewestBlocksFor(u32 rate);
