// The transmitter of an open port: the send step of the transmit countdown and the tests that
// gate it, shared by the send services and the interrupt handlers.
#pragma once
#include "contract/port_record.h"

// Whether the peer's XOFF holds the block.
inline bool heldByPeer(const PortRecord& rec) { return (rec.flow & txXonXoff) && (rec.flow & txHeld); }
// Whether a byte of a block may go out now: not while the peer's XOFF holds the port, nor
// while a modem-status bit of the handshake is missing.
bool TransmitAllowed(const PortRecord& rec);
// Hands the UART the next byte of the block; once the UART has taken the last one, ends the send.
void SendOne(PortRecord& rec);
// Writes the byte at txNext to the UART and moves txNext on; the caller has counted it down.
void sendNextByte(PortRecord& rec);
// A send step only when the holding register is free: writing a full one would lose the
// byte in it. When it is full, its coming transmit-empty interrupt continues the send.
void resumeTransmitter(PortRecord& rec);
