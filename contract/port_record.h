// A port's record: 62 bytes, laid out exactly so, since clients read and write it by far
// address (kv_recaddr gives it). The driver keeps it; a program may read it, may set `base`
// of a port that is not open, and `rxRoom` of one that is.
#pragma once
#include <cstddef>

#include "platform/platform.h"

// A 32-bit count on a 2-byte boundary, so the record packs to 62 bytes.
using u32Word2 [[gnu::aligned(2)]] = u32;

struct PortRecord {
    u16 base;           // 00h  UART base I/O address; 0 = no UART
    u8 vector;          // 02h  interrupt vector a single port takes over
    u8 picMask;         // 03h  ANDed into the 8259 mask to enable the IRQ
    FarPtr isr;         // 04h  handler installed on vector
    u16 state;          // 08h  1 = open; anything else = closed
    u8 handshake;       // 0Ah  modem-status bits that must all be set to send
    u8 lineStatus;      // 0Bh  line status last read with an error; every error since chain reset kept
    FarPtr oldVector;   // 0Ch  what vector held before opening
    u32Word2 rxBytes;   // 10h  bytes in the receive chain
    u16 rxBlocks;       // 14h  blocks in the receive chain
    FarPtr rxTail;      // 16h  block being filled
    u16 rxTailPos;      // 1Ah  where the next received byte goes, 4..3FFh
    FarPtr rxHead;      // 1Ch  block being read
    u16 rxHeadPos;      // 20h  next byte to take, 4..3FFh
    u16 rxAbort;        // 22h  nonzero ends a BIOS-style receive wait
    u16 flow;           // 24h  flow-control bits
    i16 highWater;      // 26h  XOFF at or above this count
    i16 lowWater;       // 28h  XON at or below this count
    u16 txLeft;         // 2Ah  1 + bytes of the block not yet written; 0 = idle
    FarPtr txNext;      // 2Ch  next byte of the caller's block
    u16 reserved30;     // 30h
    u16 fifo;           // 32h  FIFO control value in force; 0 = no FIFO
    u32Word2 rxLost;    // 34h  bytes dropped for want of a block since the chain was reset
    u16 rxRoom;         // 38h  XOFF also once the room left for bytes is at most this; 0 = 64
    u8 reserved3A[4];   // 3Ah
};

// Bits of flow.
constexpr u16 flowOn = 0x01;     // FlowEnable has set XON/XOFF up
constexpr u16 xoffSent = 0x02;   // our XOFF stopped the peer; an XON is owed
constexpr u16 txHeld = 0x04;     // the peer's XOFF holds the block being sent
constexpr u16 rxXonXoff = 0x20;  // the receive side sends XOFF and XON
constexpr u16 txXonXoff = 0x40;  // the transmit side obeys the peer's XOFF and XON

// Bits of handshake (PortOpen's CL): the modem-status lines that must be up to send.
constexpr u8 handshakeCts = 0x10;
constexpr u8 handshakeDsr = 0x20;

// FlowEnable's DH: which sides use XON/XOFF.
constexpr u8 flowReceiveSide = 0x01;
constexpr u8 flowTransmitSide = 0x02;

constexpr u16 kPortOpen = 1;
// Receive chain blocks: a link in bytes 0..3, data in bytes 4..3FFh.
constexpr u16 kChainDataStart = 4;
constexpr u16 kChainBlockEnd = 0x400;

static_assert(sizeof(PortRecord) == 62);
static_assert(alignof(PortRecord) == 2);
static_assert(__builtin_offsetof(PortRecord, base) == 0x00);
static_assert(__builtin_offsetof(PortRecord, vector) == 0x02);
static_assert(__builtin_offsetof(PortRecord, picMask) == 0x03);
static_assert(__builtin_offsetof(PortRecord, isr) == 0x04);
static_assert(__builtin_offsetof(PortRecord, state) == 0x08);
static_assert(__builtin_offsetof(PortRecord, handshake) == 0x0A);
static_assert(__builtin_offsetof(PortRecord, lineStatus) == 0x0B);
static_assert(__builtin_offsetof(PortRecord, oldVector) == 0x0C);
static_assert(__builtin_offsetof(PortRecord, rxBytes) == 0x10);
static_assert(__builtin_offsetof(PortRecord, rxBlocks) == 0x14);
static_assert(__builtin_offsetof(PortRecord, rxTail) == 0x16);
static_assert(__builtin_offsetof(PortRecord, rxTailPos) == 0x1A);
static_assert(__builtin_offsetof(PortRecord, rxHead) == 0x1C);
static_assert(__builtin_offsetof(PortRecord, rxHeadPos) == 0x20);
static_assert(__builtin_offsetof(PortRecord, rxAbort) == 0x22);
static_assert(__builtin_offsetof(PortRecord, flow) == 0x24);
static_assert(__builtin_offsetof(PortRecord, highWater) == 0x26);
static_assert(__builtin_offsetof(PortRecord, lowWater) == 0x28);
static_assert(__builtin_offsetof(PortRecord, txLeft) == 0x2A);
static_assert(__builtin_offsetof(PortRecord, txNext) == 0x2C);
static_assert(__builtin_offsetof(PortRecord, reserved30) == 0x30);
static_assert(__builtin_offsetof(PortRecord, fifo) == 0x32);
static_assert(__builtin_offsetof(PortRecord, rxLost) == 0x34);
static_assert(__builtin_offsetof(PortRecord, rxRoom) == 0x38);
static_assert(__builtin_offsetof(PortRecord, reserved3A) == 0x3A);

// For a program that reaches a record by its far address (kv_recaddr gives it) and reads its
// fields by name. One field, read in one access as a field the handlers change must be:
// platform::farReadWord(fieldAt(at, offsetof(PortRecord, flow))).
inline FarPtr fieldAt(FarPtr record, usize offset) { return record + u16(offset); }
// A copy of the whole record: readPortRecord(at).picMask. It is read byte by byte, so a wider
// field that the handlers change (the counts, flow) can be caught in the middle of a change.
inline PortRecord readPortRecord(FarPtr at) {
    PortRecord rec;
    u8* bytes = reinterpret_cast<u8*>(&rec);
    for (u16 i = 0; i < sizeof rec; ++i) bytes[i] = platform::farReadByte(at + i);
    return rec;
}
