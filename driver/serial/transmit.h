// The transmitter of an open port: the send step of the transmit countdown, the tests that
// gate it and the XOFF the receive side owes the peer, shared by the send services and the
// interrupt handlers.
#pragma once
#include "contract/port_record.h"

// Bytes the handlers have read from or written to any UART so far, wrapping: a handler's run
// that moved none made no progress.
extern u16 handlerBytesMoved;

// Whether the peer's XOFF holds the block.
inline bool heldByPeer(const PortRecord& rec) { return (rec.flow & txXonXoff) && (rec.flow & txHeld); }
// Whether a byte of a block may go out now: not while the peer's XOFF holds the port, nor
// while a modem-status bit of the handshake is missing.
bool transmitAllowed(const PortRecord& rec);
// Hands the UART the next byte of the block; once the UART has taken the last one, ends the send.
void sendOne(PortRecord& rec);
// Writes the byte at txNext to the UART and moves txNext on; the caller has counted it down
// and cleared the transmitter's known-empty mark (driver/serial/holding_register.h).
void sendNextByte(PortRecord& rec);
// A send step only when the holding register is free: writing a full one would lose the
// byte in it. When it is full, its coming transmit-empty interrupt continues the send.
void resumeTransmitter(PortRecord& rec);
// Up to one FIFO's worth of the block, while the transmitter may be fed.
void sendBurst(PortRecord& rec);
// Whether fillTransmitter could give anything, so whether LSR is worth a look.
bool mayFeed(const PortRecord& rec);
// Gives an empty holding register what it is owed: an XOFF first, else the block's next bytes
// if they may go out. False when it has nothing to give.
bool fillTransmitter(PortRecord& rec);

// Sends XOFF once stored bytes have brought the count to highWater, as soon as the holding
// register is free, bytes waiting or not: a line that never pauses (an emulator's) would
// otherwise never see it. While the holding register is full the XOFF is owed, and
// fillTransmitter sends it ahead of the block when it empties.
void throttlePeer(PortRecord& rec);
