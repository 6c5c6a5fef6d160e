// The four BIOS serial requests served from the receive chain and the interrupt-driven
// transmitter.
#include "driver/bios/int14.h"
#include "driver/core/standstill.h"
#include "driver/serial/holding_register.h"
#include "driver/serial/port_config.h"
#include "driver/serial/rx_take.h"

namespace {

constexpr u8 kLineControlBits = 0x1F;
constexpr u8 kBaudShift = 5;

// The passes of a polling wait: waitCount of them, 0 giving 65,536 as a 16-bit count run down
// to 0 does.
class Passes {
public:
    Passes() : left_(waitCount == 0 ? 0x10000u : waitCount) {}
    // Starts the next pass; false once all have been made. Time runs between passes: a
    // request answered in its first pass costs no wait.
    bool take() {
        if (left_ == 0) return false;
        if (started_) {
            platform::relax();
            platform::compilerBarrier();
        }
        started_ = true;
        --left_;
        return true;
    }

private:
    u32 left_;
    bool started_ = false;
};

bool handshakeMet(u8 modemStatus, u8 handshake) { return (modemStatus & handshake) == handshake; }

bool heldByPeer(const PortRecord& rec) {
    const u16 flow = volatileRead(rec.flow);
    return (flow & txXonXoff) && (flow & txHeld);
}

// The pause in each pass of the wait on the peer's XON.
void heldPassDelay() {
    platform::ioDelay();
    platform::ioDelay();
    platform::ioDelay();
}

// Until the countdown is 0; false once the transmitter has stood still for the bound: its
// interrupt is not coming (a UART gone quiet, an IRQ that leads elsewhere).
bool waitTransmitIdle(const PortRecord& rec) { return countedDown(rec.txLeft); }

// The holding register is tested with interrupts off: the handler may write an XOFF into it
// outside the countdown, and a byte written over that would lose it. The countdown is armed
// with the byte in place, so that the handler's next send step only ends this send.
bool startSend(PortRecord& rec, u8 c) {
    platform::InterruptsOff off;
    if (!(lineStatusIn(rec) & uart::kLsrThrEmpty)) return false;
    rec.txLeft = 1;
    holdingWrite(rec, c);
    platform::ioDelay();
    return true;
}

// A holding register that stays full (an XOFF the handler wrote goes out in a character time)
// ends the send unsent.
bool sendWhenFree(PortRecord& rec, u8 c) {
    Standstill still(0);
    while (!startSend(rec, c))
        if (!still.pass(0)) return false;
    return true;
}

// The countdown this send armed is taken back when its interrupt never came: the next send
// would wait on it too.
void withdrawSend(PortRecord& rec) {
    platform::InterruptsOff off;
    if (rec.txLeft == 1) rec.txLeft = 0;
}

}  // namespace

u8 reportedLineStatus(const PortRecord& rec, u8 lsr) {
    const u8 line = u8((lsr | volatileRead(rec.lineStatus)) & ~kStatusDataReady);
    return heldBytes(rec) != 0 ? u8(line | kStatusDataReady) : line;
}

u16 statusAfter(PortRecord& rec, u8 lsr) {
    platform::ioDelay();
    return makeWord(reportedLineStatus(rec, lsr), uartIn(rec, uart::kMsr));
}

u16 int14Status(PortRecord& rec) {
    const u16 status = statusAfter(rec, lineStatusIn(rec));
    // The polling passes of a receive read the UART again at once.
    platform::ioDelay();
    return status;
}

u16 int14Init(PortRecord& rec, u8 lineByte) {
    const u16 divisor = baudTable[lineByte >> kBaudShift];
    {
        // While DLAB is set the data and IER addresses reach the divisor latch: a handler of an
        // open port would take a divisor byte for data, or send its byte into the divisor.
        platform::InterruptsOff off;
        uartOutDelayed(rec, uart::kLcr, u8(uartInDelayed(rec, uart::kLcr) | uart::kLcrDlab));
        uartOutDelayed(rec, uart::kData, lowByte(divisor));
        uartOutDelayed(rec, uart::kIer, highByte(divisor));
        // Clears DLAB, break and stick parity with it.
        uartOutDelayed(rec, uart::kLcr, u8(lineByte & kLineControlBits));
    }
    return int14Status(rec);
}

u8 int14Send(PortRecord& rec, u8 c) {
    u8 status = uartInDelayed(rec, uart::kMcr);
    if (rec.handshake != 0) {
        // The peer raises its handshake lines only once it sees ours.
        uartOutDelayed(rec, uart::kMcr, u8(status | uart::kMcrDtr | uart::kMcrRts));
        Passes passes;
        do {
            if (!passes.take()) return u8(status | kStatusTimeout);
            status = uartInDelayed(rec, uart::kMsr);
        } while (!handshakeMet(status, rec.handshake));
    }
    // txHeld counts only while the port obeys the peer's XOFF, as the handler's own test does.
    Passes passes;
    while (heldByPeer(rec)) {
        if (!passes.take()) return u8(status | kStatusTimeout);
        heldPassDelay();
    }
    // A block send under way runs to its end first.
    if (!waitTransmitIdle(rec) || !sendWhenFree(rec, c)) return u8(uartInDelayed(rec, uart::kLsr) | kStatusTimeout);
    if (!waitTransmitIdle(rec)) {
        withdrawSend(rec);
        return u8(uartInDelayed(rec, uart::kLsr) | kStatusTimeout);
    }
    return uartInDelayed(rec, uart::kLsr);
}

u16 int14Receive(PortRecord& rec) {
    Passes passes;
    u16 status = 0;
    while (passes.take()) {
        status = int14Status(rec);
        // A client ends the wait by storing a nonzero rxAbort; each pass consumes it.
        const bool aborted = volatileRead(rec.rxAbort) != 0;
        rec.rxAbort = 0;
        if (highByte(status) & kStatusDataReady) return makeWord(highByte(status), rxTakeByte(rec));
        if (aborted) break;
    }
    return u16(status | (kStatusTimeout << 8));
}
