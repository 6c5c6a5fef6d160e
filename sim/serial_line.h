// What passes on the serial line between a UART and whatever its connector leads to.
#pragma once
#include "platform/platform.h"
#include "sim/scheduler.h"

namespace sim {

// A fault on the wire that the sender injects into one frame.
enum class LineError : u8 { None, Parity, Framing, Overrun, Break };

// One character frame as it leaves the sender.
struct Frame {
    u8 data;
    u8 format;    // line control bits 5-0 of the sender: word length, stop bits, parity
    u16 divisor;  // the sender's speed; a receiver set to another speed or format sees a framing error
    LineError error = LineError::None;
};

// Modem status inputs as the line drives them, in the modem status register's layout.
namespace modem {
constexpr u8 kCts = 0x10;
constexpr u8 kDsr = 0x20;
constexpr u8 kRi = 0x40;
constexpr u8 kDcd = 0x80;
constexpr u8 kInputs = 0xF0;
// Modem control outputs, in the modem control register's layout.
constexpr u8 kDtr = 0x01;
constexpr u8 kRts = 0x02;
}  // namespace modem

// The far side of a UART's connector, as the UART drives it.
class Wire {
public:
    virtual ~Wire() = default;
    // The UART finished sending `f`: its stop bit ends now.
    virtual void frameSent(const Frame& f) = 0;
    // DTR and RTS (modem::kDtr, modem::kRts) as the UART now drives them.
    virtual void outputsChanged(u8 lines) = 0;
    // The UART starts or stops holding its line spacing (the break bit of its line control).
    virtual void breakChanged(bool on) = 0;
};

// The time one character takes on the line: start bit, data bits, parity and stop bits at
// the speed the divisor gives from the UART's 1.8432 MHz clock. Every serial timing derives
// from it.
Time characterTime(u16 divisor, u8 lineControl);
// One bit, sixteen cycles of the UART's baud clock.
Time bitTime(u16 divisor);

}  // namespace sim
