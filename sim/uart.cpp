/*
 * Turns port accesses, arriving frames, modem line changes and two scheduler timers into register
 * state, and derives the interrupt output from that state. Bytes to send go from tx_ through the
 * shift register to the wire, or in loopback into store(), which also takes the line's frames;
 * reads of the data port drain rx_. Paths that touch an interrupt cause end in update(), which
 * calls the sink only when the level changes. A new divisor or line control must go through
 * lineChanged(), because frame and time-out delays use the cached charTime_.
 */
#include "sim/uart.h"

namespace sim {

Uart::Uart(Scheduler& scheduler, UartKind kind, u16 base, u8 quirks, bool gatedByOut2)
    : scheduler_(scheduler), kind_(kind), base_(base), quirks_(quirks), gatedByOut2_(gatedByOut2) {
    txTimer_ = Timer{&Uart::onTxTimer, this};
    timeoutTimer_ = Timer{&Uart::onTimeout, this};
    scheduler_.add(txTimer_);
    scheduler_.add(timeoutTimer_);
    // The registers are still zero, so this is seven bits at divisor 65536, about 3.98 s a
    // character until a program sets the line.
    charTime_ = sim::characterTime(regs_.dl, regs_.lcr);
}

void Uart::connect(Wire* wire) {
    wire_ = wire;
    // A new wire knows nothing yet: report the outputs, and a break if one is held.
    drivenOutputs_ = 0xFF;
    breakDriven_ = false;
    // 0xFF never equals a value masked to DTR and RTS, so even two low outputs are reported.
    driveOutputs();
}

// The tests run from the highest priority down, and a lower cause stays pending behind a higher
// one. With IER 03h, one byte in a FIFO set to trigger at 8 and THRE pending, the result is 02h;
// once the time-out is pending too, it is 0Ch.
u8 Uart::cause() const {
    const u8 ier = regs_.ier;
    if ((ier & kIerLine) && (regs_.lsrLatch & kLsrErrors)) return kIirLine;
    if (ier & kIerReceived) {
        if (timeoutStuck_) return kIirTimeout;
        const bool timeout =
            timeoutPending_ && (!(quirks_ & quirk::kTimeoutNeedsIerWrite) || ierWrittenSinceFifoOn_);
        if (timeout && (quirks_ & quirk::kTimeoutShownFirst)) return kIirTimeout;
        if (rx_.count >= triggerLevel()) return kIirReceived;
        if (timeout) return kIirTimeout;
    }
    if ((ier & kIerTransmit) && threPending_) return kIirTransmit;
    if ((ier & kIerModem) && (regs_.msr & kMsrDeltas)) return kIirModem;
    return kIirNone;
}

void Uart::update() {
    bool intr = cause() != kIirNone;
    // With gating, MCR 08h lets the interrupt out, while 00h and 18h hold the pin low.
    bool pin = intr && (!gatedByOut2_ || (regs_.mcr & (kMcrOut2 | kMcrLoop)) == kMcrOut2);
    if (pin == irqOut_) return;
    irqOut_ = pin;
    if (irqSink_) irqSink_(irqContext_, pin);
}

int Uart::triggerLevel() const {
    // With the FIFO off the register holds 0, so the table's first level, 1, serves both modes.
    static constexpr int kLevels[4] = {1, 4, 8, 14};
    // FCR 81h gives index 2, a level of 8; C1h gives index 3, a level of 14.
    return kLevels[regs_.fcr >> 6];
}

u8 Uart::peekLsr() const {
    u8 v = regs_.lsrLatch;
    if (rx_.count) v |= kLsrDataReady;
    if (tx_.count == 0) v |= kLsrThrEmpty;
    if (tx_.count == 0 && !transmitting()) v |= kLsrTxEmpty;
    // Looks at every waiting character, since lsrLatch has not yet taken the errors of those
    // behind the front. The index wraps: with head 15, the second entry is slot 0.
    if (fifoOn())
        for (int i = 0; i < rx_.count; ++i)
            if (rx_.slot[(rx_.head + i) % kFifoSize].errors) v |= kLsrFifoError;
    return v;
}

// ---- receiver ----

void Uart::receiveFrame(const Frame& f) {
    if (regs_.mcr & kMcrLoop) return;  // loopback disconnects the receiver from the line
    Entry e{u8(f.data & wordMask()), 0};
    switch (f.error) {
    case LineError::None: break;
    case LineError::Parity: e.errors = kLsrParity; break;
    case LineError::Framing: e.errors = kLsrFraming; break;
    case LineError::Break: e = Entry{0, u8(kLsrBreak | kLsrFraming)}; break;
    case LineError::Overrun:
        ++overruns_;
        regs_.lsrLatch |= kLsrOverrun;
        update();
        return;
    }
    // The mask leaves out the receiver's break and DLAB bits, so an open divisor latch alone is no
    // format mismatch. A break is exempt because it already carries its framing bit.
    if (f.error != LineError::Break && (f.divisor != regs_.dl || f.format != (regs_.lcr & kLcrFormat)))
        e.errors |= kLsrFraming;
    store(e);
}

void Uart::store(Entry e) {
    lastArrival_ = scheduler_.now();
    if (rx_.count == capacity()) {
        ++overruns_;
        regs_.lsrLatch |= kLsrOverrun;
        // The 16450's receive buffer takes the new character; a full 16550A FIFO keeps its
        // contents and the character in the shift register is lost.
        if (!fifoOn()) {
            rx_.front() = e;
            regs_.lsrLatch |= e.errors;
            if (receiveWatch_) receiveWatch_(receiveContext_, e.data);
        }
    } else {
        rx_.push(e);
        // Only a character that lands at the front shows its errors now; for one further back,
        // takeReceived() latches them when it reaches the front.
        if (rx_.count == 1) regs_.lsrLatch |= e.errors;
        if (receiveWatch_) receiveWatch_(receiveContext_, e.data);
    }
    restartTimeout();
    update();
}

u8 Uart::takeReceived() {
    if (rx_.count == 0) return lastRead_;  // an empty buffer reads its last character again
    u8 v = lastRead_ = rx_.front().data;
    rx_.pop();
    // In FIFO mode the error bits describe the character now at the top of the FIFO.
    if (rx_.count) regs_.lsrLatch |= rx_.front().errors;
    restartTimeout();
    update();
    return v;
}

void Uart::restartTimeout() {
    // A character in or out ends a pending time-out, and the wait starts again if the FIFO still
    // holds something. At divisor 1 with 8N1 a character takes 86.8 us, so the wait is about 347
    // us.
    timeoutPending_ = false;
    if (fifoOn() && rx_.count)
        scheduler_.arm(timeoutTimer_, scheduler_.now() + 4 * charTime_);
    else
        scheduler_.cancel(timeoutTimer_);
}

void Uart::onTimeout(void* self) {
    auto* u = static_cast<Uart*>(self);
    u->timeoutPending_ = true;
    u->update();
}

// ---- transmitter ----

void Uart::writeHolding(u8 v) {
    if (tx_.count == capacity()) {
        // A full 16550A transmit FIFO drops the byte; the 16450's holding register is overwritten.
        if (fifoOn())
            ++droppedTx_;
        else
            tx_.back().data = v;
    } else {
        tx_.push(Entry{v, 0});
    }
    threPending_ = false;
    // A transmitter already at work needs no timer here: the queued byte goes out when the current
    // load or frame ends.
    if (!transmitting()) {
        // The data sheet puts THRE back 16 to 32 baud clocks after the write; the soonest.
        loading_ = true;
        scheduler_.arm(txTimer_, scheduler_.now() + bitTime(regs_.dl));
    }
    update();
}

void Uart::onTxTimer(void* self) {
    auto* u = static_cast<Uart*>(self);
    // txTimer_ serves two phases: with loading_ set it marks the move into the shift register,
    // otherwise the end of the frame.
    if (!u->loading_) return u->finishFrame();
    u->loading_ = false;
    u->startFrame();
    u->update();
}

void Uart::startFrame() {
    tsr_ = tx_.front().data;
    tx_.pop();
    // The format and speed are copied now, so a register write during the frame does not change
    // what the wire receives.
    sending_ = Frame{tsr_, u8(regs_.lcr & kLcrFormat), regs_.dl};
    scheduler_.arm(txTimer_, scheduler_.now() + charTime_);
    // The cause arises when the last queued byte moves on, so a FIFO of 16 bytes raises it once,
    // not 16 times.
    if (tx_.count == 0) threPending_ = true;
}

void Uart::finishFrame() {
    // Copied first, because startFrame() overwrites sending_ and the next frame must start at this
    // one's end, without a gap.
    Frame f = sending_;
    if (tx_.count) startFrame();
    if (regs_.mcr & kMcrLoop)
        store(Entry{u8(f.data & wordMask()), 0});  // in loopback the transmitter feeds the receiver
    else if (wire_ && !(regs_.lcr & kLcrBreak))
        wire_->frameSent(f);
    update();
}

// ---- modem lines ----

void Uart::setModemInputs(u8 lines) {
    externalLines_ = lines & modem::kInputs;
    refreshModemStatus();
}

void Uart::refreshModemStatus() {
    u8 lines = externalLines_;
    if (regs_.mcr & kMcrLoop) {
        // Loopback ties the outputs to the inputs inside the chip.
        u8 m = regs_.mcr;
        lines = u8(((m & kMcrRts) ? modem::kCts : 0) | ((m & kMcrDtr) ? modem::kDsr : 0) |
                   ((m & kMcrOut1) ? modem::kRi : 0) | ((m & kMcrOut2) ? modem::kDcd : 0));
    }
    u8 old = regs_.msr & modem::kInputs;
    u8 changed = old ^ lines;
    u8 deltas = 0;
    if (changed & modem::kCts) deltas |= kMsrDeltaCts;
    if (changed & modem::kDsr) deltas |= kMsrDeltaDsr;
    if ((old & modem::kRi) && !(lines & modem::kRi)) deltas |= kMsrTrailingRi;
    if (changed & modem::kDcd) deltas |= kMsrDeltaDcd;
    // Deltas add up until the status is read: from 30h, DSR falling gives 12h, and DSR rising
    // again gives 32h, not 30h.
    regs_.msr = u8(lines | (regs_.msr & kMsrDeltas) | deltas);
    update();
}

void Uart::driveOutputs() {
    // In loopback the wire sees DTR and RTS low and no break, whatever the registers hold.
    bool loop = regs_.mcr & kMcrLoop;
    u8 out = loop ? 0 : u8(regs_.mcr & (kMcrDtr | kMcrRts));
    bool brk = !loop && (regs_.lcr & kLcrBreak);
    if (!wire_) return;
    if (out != drivenOutputs_) {
        drivenOutputs_ = out;
        wire_->outputsChanged(out);
    }
    if (brk != breakDriven_) {
        breakDriven_ = brk;
        wire_->breakChanged(brk);
    }
}

void Uart::lineChanged() { charTime_ = sim::characterTime(regs_.dl, regs_.lcr); }

// ---- registers ----

void Uart::writeFcr(u8 v) {
    if (kind_ != UartKind::U16550A) return;
    // Without the enable bit in the same write the other bits are not programmed.
    if (!(v & kFcrEnable)) v = 0;
    bool wasOn = fifoOn();
    // The clear bits act once and are not kept: C7h is stored as C1h.
    regs_.fcr = u8(v & (kFcrEnable | kFcrTrigger));
    if (!fifoOn()) regs_.fcr = 0;
    if (!wasOn && fifoOn()) ierWrittenSinceFifoOn_ = false;
    // Switching the FIFOs on or off empties both.
    const bool modeSwitched = wasOn != fifoOn();
    const bool rxReset = modeSwitched || (v & kFcrClearRx);
    const bool txReset = modeSwitched || (v & kFcrClearTx);
    if (wasOn && !fifoOn() && (quirks_ & quirk::kTimeoutStuckAfterFifoOff) && lastArrival_ != 0 &&
        scheduler_.now() - lastArrival_ < 4 * charTime_)
        timeoutStuck_ = true;
    if (rxReset) {
        rx_.clear();
        restartTimeout();
    }
    if (txReset && (tx_.count || (quirks_ & quirk::kThreOnFifoReset))) {
        tx_.clear();
        threPending_ = true;
        // A byte still waiting for its bit clock is thrown away with its timer; a frame already in
        // the shift register runs to its end.
        if (loading_) {
            loading_ = false;
            scheduler_.cancel(txTimer_);
        }
    }
    update();
}

u8 Uart::read(u16 port) {
    switch (u16(port - base_)) {
    case kData:
        if (regs_.lcr & kLcrDlab) return lowByte(regs_.dl);
        return takeReceived();
    case kIer:
        if (regs_.lcr & kLcrDlab) return highByte(regs_.dl);
        return regs_.ier;
    case kIir: {
        // The cause is taken before it is cleared, so this read still returns it. Only THRE clears
        // here, and only when it is the cause shown.
        u8 c = cause();
        if (c == kIirTransmit) {
            threPending_ = false;
            update();
        }
        return u8(c | (fifoOn() ? kIirFifosOn : 0));
    }
    case kLcr: return regs_.lcr;
    case kMcr: return regs_.mcr;
    case kLsr: {
        // Read before the latch is cleared; the data-ready and empty bits come from the FIFOs and
        // survive the read.
        u8 v = peekLsr();
        regs_.lsrLatch = 0;
        update();
        return v;
    }
    case kMsr: {
        u8 v = regs_.msr;
        regs_.msr &= modem::kInputs;
        update();
        return v;
    }
    default: return kind_ == UartKind::U8250 ? 0xFF : regs_.scr;
    }
}

void Uart::write(u16 port, u8 value) {
    switch (u16(port - base_)) {
    case kData:
        if (regs_.lcr & kLcrDlab) {
            // Each half takes effect at once: writing 01h over 000Ch gives 0001h before the high
            // byte is written.
            regs_.dl = makeWord(highByte(regs_.dl), value);
            lineChanged();
        } else {
            writeHolding(value);
        }
        return;
    case kIer:
        if (regs_.lcr & kLcrDlab) {
            regs_.dl = makeWord(value, lowByte(regs_.dl));
            lineChanged();
            return;
        }
        // Enabling the THRE interrupt while the holding register is empty raises it at once.
        if ((value & kIerTransmit) && !(regs_.ier & kIerTransmit) && tx_.count == 0) threPending_ = true;
        regs_.ier = value & 0x0F;
        if (fifoOn()) ierWrittenSinceFifoOn_ = true;
        update();
        return;
    case kFcr: writeFcr(value); return;
    case kLcr:
        regs_.lcr = value;
        lineChanged();
        driveOutputs();
        return;
    case kMcr:
        regs_.mcr = value & 0x1F;
        // MCR must be stored first, since loopback, the driven outputs and the OUT2 gate are all
        // worked out from it.
        refreshModemStatus();
        driveOutputs();
        update();
        return;
    case kLsr:
    case kMsr: return;  // read-only on these parts
    default:
        if (kind_ != UartKind::U8250) regs_.scr = value;
        return;
    }
}

}  // namespace sim
