// The keyboard controller as far as the break key goes: a scan code at port 60h and IRQ1.
#pragma once
#include "platform/platform.h"
#include "sim/io_bus.h"

namespace sim {

class Keyboard : public IoDevice {
public:
    static constexpr u16 kDataPort = 0x60;
    static constexpr u8 kIrq = 1;
    // The code the controller reports for Ctrl+Break (the break key's make code with Ctrl held).
    static constexpr u8 kBreakScanCode = 0x46;

    using IrqPulse = void (*)(void* context);
    void connectIrq(IrqPulse pulse, void* context) {
        pulse_ = pulse;
        context_ = context;
    }

    // A key goes down: its code waits at port 60h and IRQ1 pulses.
    void press(u8 scanCode) {
        data_ = scanCode;
        if (pulse_) pulse_(context_);
    }

    u8 read(u16) override { return data_; }
    void write(u16, u8) override {}

private:
    u8 data_ = 0;  // port 60h: the last scan code
    IrqPulse pulse_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace sim
