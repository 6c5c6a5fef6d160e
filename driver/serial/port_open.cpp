// PortOpen and PortClose: a port's UART, receive chain and interrupt put under the driver and
// given back.
#include "driver/core/pool.h"
#include "driver/core/services.h"
#include "driver/serial/board.h"
#include "driver/serial/port_access.h"

namespace {

constexpr u8 kNoBoard = 0xFF;
constexpr u8 kMcrDtrRts = uart::kMcrDtr | uart::kMcrRts;

// Boards of types 2 and 0Eh drive their IRQ line only once this is written to their status port.
constexpr u8 kBoardIrqEnable = 0x8F;
constexpr bool needsIrqEnable(u16 type) { return type == 0x02 || type == 0x0E; }

// An absent UART reads FFh everywhere, so its data-ready bit and pending cause never clear;
// these bounds turn that into a refusal. A present one settles at the first pass.
constexpr u16 kDrainPasses = 16;
constexpr u16 kDrainBytesPerPass = 2 * kFifoDepth;

// The board a port belongs to, or kNoBoard for a single port; board A's ports lie below B's.
u8 boardOfPort(u16 p) {
    const u16 p2 = u16(p * 2);
    if (p2 < boardSettings[kBoardA].firstPortX2) return kNoBoard;
    if (p2 < boardSettings[kBoardB].firstPortX2) return kBoardA;
    return kBoardB;
}

// Whether the driver already holds vector v for an open single port, or for a board other
// than `board`. A second holder would keep the driver's own handler as its old vector, and
// the vector would point into the driver after the program ends.
bool vectorHeldElsewhere(u8 v, u8 board) {
    for (u16 p = 0; p < kPortCount; ++p) {
        const PortRecord& rec = *portTable[p];
        if (isOpen(rec) && boardOfPort(p) == kNoBoard && rec.vector == v) return true;
    }
    for (u8 b = 0; b < kBoardCount; ++b) {
        if (b != board && boardSettings[b].active == 1 && boardRecord[b].vector == v) return true;
    }
    return false;
}

bool boardHasOpenPorts(u8 board) {
    for (u16 p = 0; p < kPortCount; ++p) {
        if (isOpen(*portTable[p]) && boardOfPort(p) == board) return true;
    }
    return false;
}

// Takes every waiting byte and pending cause out of the UART; false when it never settles.
bool drainUart(const PortRecord& rec) {
    const u16 base = rec.base;
    for (u16 pass = 0; pass < kDrainPasses; ++pass) {
        for (u16 n = 0; n < kDrainBytesPerPass && (inDelayed(base + uart::kLsr) & uart::kLsrDataReady); ++n) {
            inDelayed(base + uart::kData);
        }
        if ((inDelayed(base + uart::kIir) & uart::kIirCauseMask) == uart::kIirNone) return true;
        inDelayed(base + uart::kMsr);
    }
    return false;
}

// Unmasks the IRQ, then points the vector at the handler, keeping what it held. Both in one
// interrupts-off stretch: a request already waiting at the controller must not reach the
// old handler in between, which may not even acknowledge it.
FarPtr routeInterrupt(u8 picMask, u8 vector, FarPtr isr) {
    platform::InterruptsOff off;
    inDelayed(pic::kMask);
    const u8 mask = inDelayed(pic::kMask) & picMask;
    outDelayed(pic::kMask, mask);
    outDelayed(pic::kMask, mask);
    const FarPtr old = platform::getVector(vector);
    platform::setVector(vector, isr);
    return old;
}

void releaseInterrupt(u8 picMask, u8 vector, FarPtr old) {
    platform::InterruptsOff off;
    outDelayed(pic::kMask, inDelayed(pic::kMask) | u8(~picMask));
    platform::setVector(vector, old);
}

void routeBoard(u8 b) {
    BoardSettings& s = boardSettings[b];
    if (s.active == 1) return;
    BoardRecord& board = boardRecord[b];
    s.active = 1;
    s.released = 0;
    board.oldVector = routeInterrupt(board.picMask, board.vector, board.isr);
    // Address 0 is the DMA controller's: a board without a status port has nothing to enable.
    if (needsIrqEnable(s.type) && board.statusPort != 0) outDelayed(board.statusPort, kBoardIrqEnable);
}

void releaseBoard(u8 b) {
    BoardSettings& s = boardSettings[b];
    if (s.active != 1 || boardHasOpenPorts(b)) return;
    s.released = 1;
    s.active = 0;
    const BoardRecord& board = boardRecord[b];
    releaseInterrupt(board.picMask, board.vector, board.oldVector);
}

}  // namespace

void PortOpen(Regs& r) {
    PortRecord* found = findPort(r.dx);
    if (!found || isOpen(*found) || !hasUart(*found)) return r.setAl(0xFF);
    PortRecord& rec = *found;
    const u8 board = boardOfPort(r.dx);
    const bool needsVector = board == kNoBoard || boardSettings[board].active != 1;
    const u8 vector = board == kNoBoard ? rec.vector : boardRecord[board].vector;
    if (needsVector && vectorHeldElsewhere(vector, board)) return r.setAl(0xFF);
    if (!drainUart(rec)) return r.setAl(0xFF);

    rec.txLeft = 0;
    rec.handshake = r.cl();
    // A chain built on the closed port (ChainExtend) goes back rather than being lost to the pool.
    ChainRelease(rec);
    FarPtr block;
    if (!BlockTake(block)) return r.setAl(0xFE);
    ChainReset(rec, block);
    rec.flow = 0;

    u8 mcrBits;
    if (board == kNoBoard) {
        rec.oldVector = routeInterrupt(rec.picMask, rec.vector, rec.isr);
        mcrBits = uart::kMcrOut2;
    } else {
        routeBoard(board);
        mcrBits = lowByte(boardMcr);
    }
    if (rec.handshake != 0) mcrBits |= kMcrDtrRts;

    // The handler is in place before the UART may drive its IRQ line, and the port is open by
    // then: the first interrupt comes as IER is written, and a board handler serves open ports only.
    rec.state = kPortOpen;
    const u16 base = rec.base;
    outDelayed(base + uart::kMcr, inDelayed(base + uart::kMcr) | mcrBits);
    outDelayed(base + uart::kIer, uart::kIerAll);
    r.ax = 0;
}

void PortClose(Regs& r) {
    PortRecord* found = findPort(r.dx);
    if (!found || !isOpen(*found)) return r.setAl(0xFF);
    PortRecord& rec = *found;
    rec.state = 0;

    // The UART stops interrupting first; a request it raises on the way (some UARTs do as
    // OUT2 drops) still finds the handler in place.
    if (hasUart(rec)) {
        const u16 base = rec.base;
        outDelayed(base + uart::kIer, 0);
        outDelayed(base + uart::kMcr, inDelayed(base + uart::kMcr) & kMcrDtrRts);
    }
    const u8 board = boardOfPort(r.dx);
    if (board == kNoBoard) {
        releaseInterrupt(rec.picMask, rec.vector, rec.oldVector);
    } else {
        releaseBoard(board);
    }
    rec.flow = 0;
    ChainRelease(rec);
    r.ax = 0;
}
