// Taking received bytes from the head of a port's receive chain.
#pragma once
#include "contract/port_record.h"

// Whether a take may owe the peer an XON: an XOFF sent and its XON not yet on the line, with
// flow control on or switched off since (the XON its service sent may not have found the
// transmitter free).
inline bool xonMayFallDue(const PortRecord& rec) { return (rec.flow & xoffSent) != 0; }

// Takes the oldest byte of the chain (the caller has seen rxBytes non-zero) and gives an
// emptied block back to the pool; once the count has fallen to lowWater after an XOFF, sends
// the XON that lets the peer go on.
u8 rxTakeByte(PortRecord& rec);
// The same with interrupts already off, for a caller that has seen that no XON can fall due
// (xonMayFallDue false): the send of one waits with interrupts on.
u8 rxTakeByteQuietly(PortRecord& rec);
// Copies up to `most` of the oldest bytes to `to` (the offset wrapping in its segment) and
// takes them, as many rxTakeByte calls would, XON included: no further than the end of the
// head block, nor past the byte at which an XON falls due. Returns how many; 0 for an empty
// chain.
u16 rxTakeRun(PortRecord& rec, FarPtr to, u16 most);
