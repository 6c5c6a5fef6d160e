// The board handlers: several UARTs on one IRQ line, found through the board's status.
#include "driver/isr/uart_service.h"
#include "driver/serial/board.h"
#include "driver/serial/port_access.h"
#include "driver/serial/transmit.h"

namespace {

namespace type {
constexpr u16 kLowNibbleClear = 0x02;  // bit k clear: port k of 0..3
constexpr u16 kNumberByVector = 0x04;  // a port number, at statusPort or the next by the vector
constexpr u16 kBitSet = 0x06;          // bit k set: port k of 0..7
constexpr u16 kPolled = 0x08;          // no status register: the ports' IIRs
constexpr u16 kNumberTwoBytes = 0x0C;  // a port number in the first byte that is not FFh
constexpr u16 kTwoPorts = 0x0E;        // bits 2 and 3 clear for ports 0 and 1
}  // namespace type

constexpr u8 kPortNumberBits = 0x1F;

// A port the board asks to have served: its board-relative number and, for a polled board,
// the IIR value already read.
struct Report {
    u8 k;
    u8 iir;
    bool pending;
    bool iirRead;
};

constexpr Report kNothing{0, 0, false, false};

Report port(u8 k) { return Report{k, 0, true, false}; }

u8 lowestSetBit(u16 bits) { return u8(__builtin_ctz(bits)); }

// The record that board-relative port k stands for, or null when the board reports something
// the driver cannot address: a number past the table, a record without a UART.
PortRecord* reportedPort(const BoardSettings& s, u8 k) {
    PortRecord* rec = findPort(u16(s.firstPortX2 / 2 + k));
    return rec && hasUart(*rec) ? rec : nullptr;
}

// A UART that no open port owns is silenced, its bytes and status dropped: the board's line is
// shared and edge-triggered, so one cause left standing would keep every port from interrupting.
void quietCause(const PortRecord& rec, u8 cause) {
    switch (cause) {
    case uart::kIirLineStatus: uartIn(rec, uart::kLsr); return;
    case uart::kIirReceived:
    case uart::kIirTimeout:
        for (u8 n = 0; n < kFifoDepth && (uartIn(rec, uart::kLsr) & uart::kLsrDataReady); ++n) uartIn(rec, uart::kData);
        return;
    case uart::kIirModem: uartIn(rec, uart::kMsr); return;
    default: return;  // reading the identification cleared a transmit-empty cause
    }
}

// From the port after the one served last, round the board: the ports served already are
// looked at again only after the others, so n ports pending at once cost about 2n IIR reads
// rather than n squared over 2.
Report pollPorts(const BoardSettings& s, u8 from) {
    u8 n = 0;  // the board's ports, up to the first past the table
    while (n < s.pollCount && isPortNumber(u16(s.firstPortX2 / 2 + n))) ++n;
    if (from >= n) from = 0;
    for (u8 i = 0, k = from; i < n; ++i, k = u8(k + 1 == n ? 0 : k + 1)) {
        const PortRecord* rec = reportedPort(s, k);
        if (!rec) continue;
        const u8 iir = uartIn(*rec, uart::kIir);
        if ((iir & uart::kIirCauseMask) != uart::kIirNone) return Report{k, iir, true, true};
    }
    return kNothing;
}

Report readStatus(const BoardRecord& board, const BoardSettings& s, u8 pollFrom) {
    if (s.type == type::kPolled) return pollPorts(s, pollFrom);
    // Address 0 is the DMA controller's: a board without a status port reports nothing.
    const u16 sp = board.statusPort;
    if (sp == 0) return kNothing;
    // Two kinds give a port number, FFh for none.
    if (s.type == type::kNumberByVector || s.type == type::kNumberTwoBytes) {
        u8 v;
        if (s.type == type::kNumberByVector) {
            v = platform::inb((board.vector & 1) ? sp : u16(sp + 1));
        } else {
            v = platform::inb(sp);
            if (v == 0xFF) v = platform::inb(u16(sp + 1));
        }
        return v == 0xFF ? kNothing : port(v & kPortNumberBits);
    }
    // The others a map of the pending ports, read here as bit k set for port k.
    u16 pending;
    switch (s.type) {
    case type::kLowNibbleClear: pending = u8(~platform::inb(sp)) & 0x0F; break;
    case type::kBitSet: pending = platform::inb(sp); break;
    case type::kTwoPorts: pending = (u8(~platform::inb(sp)) >> 2) & 0x03; break;  // bits 2 and 3
    default: pending = platform::inw(sp); break;  // 0Ah and every value not named: 16 bits
    }
    return pending == 0 ? kNothing : port(lowestSetBit(pending));
}

// One cause of one port per pass, then the status again, so the lowest pending port goes first
// (on a polled board, the next pending one round the board).
// A port reported pass after pass beyond one UART's bound ends the work (asked to request
// again when it was receiving), as does a board whose ports together need more passes than
// any healthy set of them.
void serveBoard(u8 b) {
    const BoardRecord& board = boardRecord[b];
    const BoardSettings& s = boardSettings[b];
    u8 last = 0xFF;  // no port yet
    u16 onPort = 0;
    u8 servedCause = uart::kIirNone;  // of the port reported last, while it was reported
    u16 movedOnPort = 0;              // bytesMoved() as the port reported last came up
    for (u16 pass = 0; pass < kBoardPassLimit; ++pass) {
        const Report report = readStatus(board, s, u8(last + 1));
        if (!report.pending) break;
        PortRecord* rec = reportedPort(s, report.k);
        if (!rec) break;  // ignored: there is no UART to quiet, and it would be reported again
        if (report.k != last) {
            servedCause = uart::kIirNone;
            movedOnPort = bytesMoved();
        }
        onPort = report.k == last ? u16(onPort + 1) : 1;
        last = report.k;
        if (onPort > kHandlerPassLimit) {
            // Only an open port's UART is asked to request again: a closed one keeps its
            // interrupts off, or they would outlive the driver.
            if (isOpen(*rec)) endService(*rec, true, movedOnPort, servedCause);
            break;
        }
        const u8 iir = report.iirRead ? report.iir : uartIn(*rec, uart::kIir);
        const u8 cause = iir & uart::kIirCauseMask;
        if (cause == uart::kIirNone) continue;
        if (!isOpen(*rec)) {
            quietCause(*rec, cause);
            continue;
        }
        serveCause(*rec, iir);
        servedCause = cause;
        // A board has no idle check: a receive service ends with a look at the transmitter.
        if ((cause == uart::kIirReceived || cause == uart::kIirTimeout) && mayFeed(*rec)) {
            if (lineStatusIn(*rec) & uart::kLsrThrEmpty) fillTransmitter(*rec);
        }
    }
    platform::outb(pic::kCommand, pic::kEoi);
}

}  // namespace

void boardAIsr() { serveBoard(kBoardA); }
void boardBIsr() { serveBoard(kBoardB); }
