// A scripted remote end on a UART's line: it sends at its own line speed, records what it
// receives with time stamps, can honour XON/XOFF and the UART's RTS, drives the UART's CTS,
// DSR, DCD and RI, and injects parity, framing and overrun errors and breaks.
//
//     sim::Peer peer(machine.scheduler(), uart);       // 9600 8N1, CTS DSR DCD asserted
//     peer.send("hello");
//     peer.send('x', sim::LineError::Parity);
//     machine.idleUntil([&] { return peer.receivedText() == "ok"; }, sim::kSecond);
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "sim/scheduler.h"
#include "sim/serial_line.h"
#include "sim/uart.h"

namespace sim {

class Peer : public Wire {
public:
    static constexpr u8 kXon = 0x11;
    static constexpr u8 kXoff = 0x13;
    static constexpr u8 kReadyLines = modem::kCts | modem::kDsr | modem::kDcd;

    struct Received {
        Time at;        // when the frame's stop bit ended
        u8 data;
        LineError error;  // Framing when the UART sent at another speed or format; Break for a break
    };

    Peer(Scheduler& scheduler, Uart& uart, u16 divisor = 12, u8 format = 0x03);
    ~Peer() override;

    // The remote end's own line settings (divisor of a 1.8432 MHz UART, line control bits 5-0).
    void setLine(u16 divisor, u8 format);
    Time characterTime() const { return sim::characterTime(divisor_, format_); }

    // Queues bytes to send as soon as the line lets it, after what is queued already.
    void send(std::string_view bytes);
    void send(u8 byte, LineError error = LineError::None);
    // Queues bytes that start no earlier than `when`.
    void sendAt(Time when, std::string_view bytes);
    // Holds the line spacing for one character time.
    void sendBreak() { send(0, LineError::Break); }
    bool sending() const { return timer_.due != kNever || !queue_.empty(); }
    usize queued() const { return queue_.size(); }

    // Flow control the remote end obeys: XOFF/XON it receives, and the UART's RTS.
    void honourXonXoff(bool on, u8 xon = kXon, u8 xoff = kXoff);
    void honourRts(bool on);
    bool stoppedByXoff() const { return xoffed_; }

    // The UART's modem inputs as this end drives them.
    void setLines(u8 msrLines);
    u8 lines() const { return lines_; }
    // DTR and RTS as the UART drives them.
    u8 uartOutputs() const { return uartOutputs_; }
    bool uartHoldsBreak() const { return breakOn_; }

    const std::vector<Received>& received() const { return received_; }
    std::string receivedText() const;
    void clearReceived() { received_.clear(); }

    void frameSent(const Frame& f) override;
    void outputsChanged(u8 lines) override;
    void breakChanged(bool on) override;

private:
    struct Item {
        Time notBefore;
        u8 data;
        LineError error;
    };
    bool mayStart() const;
    void startNext();
    static void onFrameEnd(void* self);

    Scheduler& scheduler_;
    Uart& uart_;
    u16 divisor_;
    u8 format_;
    std::deque<Item> queue_;
    Frame onLine_{};  // the frame being sent while timer_ runs
    Timer timer_;     // the end of the frame on the line, or the start of a scheduled one
    bool framing_ = false;
    bool obeyXon_ = false;
    bool obeyRts_ = false;
    u8 xon_ = kXon;
    u8 xoff_ = kXoff;
    bool xoffed_ = false;
    u8 lines_ = 0;
    u8 uartOutputs_ = 0;
    bool breakOn_ = false;
    std::vector<Received> received_;
};

}  // namespace sim
