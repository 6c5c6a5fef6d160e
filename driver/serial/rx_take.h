// Taking received bytes from the head of a port's receive chain.
#pragma once
#include "contract/port_record.h"

// Takes the oldest byte of the chain (the caller has seen rxBytes non-zero) and gives an
// emptied block back to the pool; once the count has fallen to lowWater after an XOFF, sends
// the XON that lets the peer go on.
u8 rxTakeByte(PortRecord& rec);
