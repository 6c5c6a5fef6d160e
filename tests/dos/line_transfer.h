// What KVLINE.COM and the host peer exchange through INT 14h: 64 KB of text from the peer,
// each byte echoed back. Markers and flow-control characters are control characters, the
// data printable, so neither end mistakes one for the other.
#pragma once

constexpr unsigned char kLineReady = 0x05;  // from DOS until the peer answers
constexpr unsigned char kLineAnswer = 0x06;
constexpr unsigned char kLineDone = 0x04;   // from DOS once it has stopped receiving
constexpr unsigned char kLineXon = 0x11;
constexpr unsigned char kLineXoff = 0x13;

constexpr unsigned long kLineLength = 65536;
// How far the peer gets ahead of the echo when every byte must come back: beyond KVRUN's
// XOFF mark for its pool of 16 blocks (12,240 bytes), so that flow control acts, and within
// the pool (16,320).
constexpr unsigned long kLineWindow = 14 * 1024;
// The child pauses after every kLinePauseEvery bytes, as a program writing them to disk.
constexpr unsigned kLinePauseEvery = 1024;
constexpr unsigned kLinePauseMs = 100;

// Printable, 20h to 7Eh; a byte lost, doubled or moved changes what follows.
constexpr unsigned char lineByte(unsigned long i) {
    return static_cast<unsigned char>(0x20 + (i * 7 + (i >> 8) * 3) % 95);
}
