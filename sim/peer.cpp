/*
 * Feeds one queue of items into a UART, a frame at a time, and records what the UART sends back.
 * Sends, flow-control changes and timer expiries lead to startNext, which begins a frame, arms the
 * timer for a later start, or does nothing while a frame is on the line or sending is held.
 */
#include "sim/peer.h"

namespace sim {

Peer::Peer(Scheduler& scheduler, Uart& uart, u16 divisor, u8 format)
    : scheduler_(scheduler), uart_(uart), divisor_(divisor), format_(format) {
    timer_ = Timer{&Peer::onFrameEnd, this};
    scheduler_.add(timer_);
    uart_.connect(this);
    setLines(kReadyLines);
}

Peer::~Peer() {
    scheduler_.cancel(timer_);
    scheduler_.remove(timer_);
    uart_.connect(nullptr);
}

void Peer::setLine(u16 divisor, u8 format) {
    divisor_ = divisor;
    format_ = format & Uart::kLcrFormat;
}

void Peer::send(std::string_view bytes) {
    for (char c : bytes) queue_.push_back(Item{0, u8(c), LineError::None});
    startNext();
}

void Peer::send(u8 byte, LineError error) {
    queue_.push_back(Item{0, byte, error});
    startNext();
}

void Peer::sendAt(Time when, std::string_view bytes) {
    for (char c : bytes) queue_.push_back(Item{when, u8(c), LineError::None});
    startNext();
}

void Peer::honourXonXoff(bool on, u8 xon, u8 xoff) {
    obeyXon_ = on;
    xon_ = xon;
    xoff_ = xoff;
    // With the option off, frameSent no longer looks for XON, so a stop left standing would keep
    // holding the queue.
    if (!on) xoffed_ = false;
    startNext();
}

void Peer::honourRts(bool on) {
    obeyRts_ = on;
    startNext();
}

void Peer::setLines(u8 msrLines) {
    lines_ = msrLines & modem::kInputs;
    uart_.setModemInputs(lines_);
}

bool Peer::mayStart() const {
    return !xoffed_ && (!obeyRts_ || (uartOutputs_ & modem::kRts));
}

void Peer::startNext() {
    if (framing_ || queue_.empty() || !mayStart()) return;
    const Item& next = queue_.front();
    // Only the front item is looked at: bytes queued behind a scheduled one wait for it even if
    // their own time is 0.
    if (next.notBefore > scheduler_.now()) {
        scheduler_.arm(timer_, next.notBefore);  // wake up to start it
        return;
    }
    // The settings are copied now, so a later setLine affects the next frame and not the one in
    // flight.
    onLine_ = Frame{next.data, format_, divisor_, next.error};
    queue_.pop_front();
    framing_ = true;
    scheduler_.arm(timer_, scheduler_.now() + characterTime());
}

void Peer::onFrameEnd(void* self) {
    auto* p = static_cast<Peer*>(self);
    // The timer also fires for a scheduled start, when there is no frame to deliver.
    if (p->framing_) {
        p->framing_ = false;
        p->uart_.receiveFrame(p->onLine_);
    }
    p->startNext();
}

void Peer::frameSent(const Frame& f) {
    LineError e = (f.divisor != divisor_ || f.format != format_) ? LineError::Framing : LineError::None;
    received_.push_back(Received{scheduler_.now(), f.data, e});
    // A byte with mismatched settings is recorded but cannot stop or restart sending. XOFF lets
    // the current frame finish.
    if (obeyXon_ && e == LineError::None) {
        if (f.data == xoff_) xoffed_ = true;
        if (f.data == xon_) {
            xoffed_ = false;
            startNext();
        }
    }
}

void Peer::outputsChanged(u8 lines) {
    uartOutputs_ = lines;
    startNext();
}

void Peer::breakChanged(bool on) {
    if (on && !breakOn_) received_.push_back(Received{scheduler_.now(), 0, LineError::Break});
    breakOn_ = on;
}

std::string Peer::receivedText() const {
    std::string s;
    for (const Received& r : received_)
        if (r.error == LineError::None) s.push_back(char(r.data));
    return s;
}

}  // namespace sim
