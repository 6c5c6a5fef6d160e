// An 8250-family UART: 8250, 16450 or 16550A, with its divisor latch, the interrupt
// identification priorities and clearing rules, the 16550A's FIFOs with trigger levels and
// the character time-out, overrun, line errors and break, modem lines with their delta bits,
// loopback, and transmit and receive timing from the divisor and line control.
//
// On a PC the UART's INTR output reaches the IRQ line through a buffer enabled by OUT2; in
// loopback the UART forces OUT2 inactive, so a looped-back UART interrupts nothing.
#pragma once
#include <array>

#include "platform/platform.h"
#include "sim/io_bus.h"
#include "sim/scheduler.h"
#include "sim/serial_line.h"

namespace sim {

enum class UartKind : u8 { U8250, U16450, U16550A };

// Where a UART departs from the behaviour modelled by default, for tests that show the driver
// copes with both.
namespace quirk {
// DOSBox's emulated 16550A: the character time-out interrupt comes only if IER was written
// after the FIFO went on.
constexpr u8 kTimeoutNeedsIerWrite = 0x01;
// An FCR write that empties the transmit FIFO, already empty or not, or switches FIFO mode
// raises the transmit-empty interrupt again. Data sheets do not settle it, and 16550A parts
// and emulations differ; by default only a reset that threw bytes away raises it.
constexpr u8 kThreOnFifoReset = 0x02;
// With received data at the trigger level and a character time-out both pending, IIR shows
// the time-out (CCh) where the default shows received data (C4h); models differ here too.
constexpr u8 kTimeoutShownFirst = 0x04;
// A broken part: the FIFO switched off within four character times of a byte's arrival (its
// time-out still running, the byte read or not) leaves a character time-out pending that
// nothing clears; only IER without the received-data bit hides it.
constexpr u8 kTimeoutStuckAfterFifoOff = 0x08;
}  // namespace quirk

class Uart : public IoDevice {
public:
    // Register offsets from the base.
    static constexpr u16 kData = 0, kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;

    static constexpr u8 kIerReceived = 0x01, kIerTransmit = 0x02, kIerLine = 0x04, kIerModem = 0x08;
    static constexpr u8 kIirNone = 0x01, kIirLine = 0x06, kIirReceived = 0x04, kIirTimeout = 0x0C,
                        kIirTransmit = 0x02, kIirModem = 0x00, kIirFifosOn = 0xC0;
    static constexpr u8 kFcrEnable = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04, kFcrTrigger = 0xC0;
    static constexpr u8 kLcrBreak = 0x40, kLcrDlab = 0x80, kLcrFormat = 0x3F;
    static constexpr u8 kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
    static constexpr u8 kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04, kLsrFraming = 0x08,
                        kLsrBreak = 0x10, kLsrThrEmpty = 0x20, kLsrTxEmpty = 0x40, kLsrFifoError = 0x80;
    static constexpr u8 kLsrErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;
    static constexpr u8 kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRi = 0x04, kMsrDeltaDcd = 0x08;
    static constexpr u8 kMsrDeltas = 0x0F;
    static constexpr int kFifoSize = 16;

    // What a program can read and write; the receive buffer, holding register and the derived
    // status bits live in the FIFOs and the transmitter below.
    struct Registers {
        u8 ier;       // +1 RW interrupt enable, bits 3-0 (DLAB clear)
        u8 fcr;       // +2 W  FIFO control as last written: enable and trigger level (16550A only)
        u8 lcr;       // +3 RW line control
        u8 mcr;       // +4 RW modem control, bits 4-0
        u8 lsrLatch;  // +5 R  overrun, parity, framing and break bits held until the line status is read
        u8 msr;       // +6 R  modem status: the lines in bits 7-4, deltas in 3-0 until it is read
        u8 scr;       // +7 RW scratch (none on the 8250)
        u16 dl;       // +0/+1 RW divisor latch (DLAB set)
    };

    // `irqSink` follows the UART's interrupt output after OUT2 gating (or ungated, for boards
    // that wire INTR directly).
    using IrqSink = void (*)(void* context, bool level);

    Uart(Scheduler& scheduler, UartKind kind, u16 base, u8 quirks = 0, bool gatedByOut2 = true);

    void connectIrq(IrqSink sink, void* context) {
        irqSink_ = sink;
        irqContext_ = context;
    }
    void connect(Wire* wire);
    // A test that follows the data sees every character the receive buffer takes in (from
    // the line or, in loopback, from the transmitter), as it is stored; null stops it.
    using ReceiveWatch = void (*)(void* context, u8 data);
    void watchReceived(ReceiveWatch watch, void* context) {
        receiveWatch_ = watch;
        receiveContext_ = context;
    }

    // The line's side: a whole frame arrives now; the modem status inputs change.
    void receiveFrame(const Frame& f);
    void setModemInputs(u8 lines);

    // Inspection for tests; none of these changes state the way a register read does.
    UartKind kind() const { return kind_; }
    u16 base() const { return base_; }
    const Registers& registers() const { return regs_; }
    u8 peekIir() const { return u8(cause() | (fifoOn() ? kIirFifosOn : 0)); }
    u8 peekLsr() const;
    bool irqOutput() const { return irqOut_; }
    bool fifoOn() const { return (regs_.fcr & kFcrEnable) != 0; }
    int rxCount() const { return rx_.count; }
    int txCount() const { return tx_.count; }
    // The shift register sends, or is about to take the byte just written.
    bool transmitting() const { return txTimer_.due != kNever; }
    Time characterTime() const { return charTime_; }
    u32 droppedTxBytes() const { return droppedTx_; }
    u32 overruns() const { return overruns_; }

    u8 read(u16 port) override;
    void write(u16 port, u8 value) override;

private:
    struct Entry {
        u8 data;
        u8 errors;  // parity, framing and break bits of this character
    };
    struct Fifo {
        std::array<Entry, kFifoSize> slot;
        u8 head = 0;
        u8 count = 0;
        Entry& front() { return slot[head]; }
        Entry& back() { return slot[(head + count - 1) % kFifoSize]; }
        void push(Entry e) { slot[(head + count++) % kFifoSize] = e; }
        void pop() { head = u8((head + 1) % kFifoSize), --count; }
        void clear() { head = count = 0; }
    };

    // The one pure function of the interrupt state: the cause IIR shows now.
    u8 cause() const;
    // Recomputes the interrupt output; called after every change of state.
    void update();

    u8 wordMask() const { return u8((1 << (5 + (regs_.lcr & 3))) - 1); }
    int capacity() const { return fifoOn() ? kFifoSize : 1; }
    int triggerLevel() const;
    void store(Entry e);
    u8 takeReceived();
    void writeHolding(u8 v);
    void startFrame();
    void finishFrame();
    void restartTimeout();
    void refreshModemStatus();
    void driveOutputs();
    void writeFcr(u8 v);
    void lineChanged();

    static void onTxTimer(void* self);
    static void onTimeout(void* self);

    Scheduler& scheduler_;
    const UartKind kind_;
    const u16 base_;
    const u8 quirks_;
    const bool gatedByOut2_;
    Registers regs_{};
    Fifo rx_;
    Fifo tx_;   // the holding register, or the 16-byte transmit FIFO
    u8 tsr_ = 0;       // the character in the shift register while txTimer_ runs
    // A byte written to an idle transmitter stays in the holding register until the next bit
    // clock moves it on: txTimer_ runs to that moment first.
    bool loading_ = false;
    u8 lastRead_ = 0;  // what the receive buffer reads once the FIFO is empty
    Frame sending_{};
    Time charTime_;
    // THRE as an interrupt cause is separate from the THRE status bit: reading IIR clears the
    // cause while the holding register stays empty.
    bool threPending_ = false;
    // The 16550A's character time-out: set when the receive FIFO has sat for four character
    // times without a character in or out; cleared by a read of the receive buffer. Only a
    // character in or out, or emptying the receive FIFO, restarts its timer: an FCR write that
    // keeps the FIFO leaves a pending time-out standing.
    bool timeoutPending_ = false;
    bool timeoutStuck_ = false;  // only quirk::kTimeoutStuckAfterFifoOff sets it, and nothing clears it
    Time lastArrival_ = 0;       // when the last byte came into the receiver, for that quirk
    bool ierWrittenSinceFifoOn_ = false;  // only quirk::kTimeoutNeedsIerWrite looks at it
    u8 externalLines_ = 0;  // modem inputs from the connector; loopback hides them
    u8 drivenOutputs_ = 0;  // DTR and RTS last reported to the wire
    bool breakDriven_ = false;
    bool irqOut_ = false;
    Timer txTimer_;
    Timer timeoutTimer_;
    Wire* wire_ = nullptr;
    IrqSink irqSink_ = nullptr;
    void* irqContext_ = nullptr;
    ReceiveWatch receiveWatch_ = nullptr;
    void* receiveContext_ = nullptr;
    u32 droppedTx_ = 0;
    u32 overruns_ = 0;
};

}  // namespace sim
