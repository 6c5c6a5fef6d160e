// Storing received bytes at the tail of a port's receive chain.
#pragma once
#include "contract/port_record.h"

// Appends a received byte to the receive chain; false when the tail block is full and the pool
// has no block to follow it: the byte stays uncounted and the next one is written over it.
bool storeByte(PortRecord& rec, u8 c);
