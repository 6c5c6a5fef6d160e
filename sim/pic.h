// The master 8259 interrupt controller of a PC, as the BIOS leaves it: edge-triggered, fully
// nested, vectors 08h to 0Fh, reached at ports 20h and 21h.
#pragma once
#include "platform/platform.h"
#include "sim/io_bus.h"

namespace sim {

class Pic : public IoDevice {
public:
    static constexpr u16 kCommandPort = 0x20;  // W: OCW2/OCW3; R: IRR or ISR as OCW3 chose
    static constexpr u16 kDataPort = 0x21;     // RW: interrupt mask register
    static constexpr u8 kVectorBase = 0x08;

    struct Registers {
        u8 imr;  // 21h RW interrupt mask: bit n masks IRQ n
        u8 irr;  // 20h R  requests latched on a rising edge, cleared when acknowledged or when the line falls first
        u8 isr;  // 20h R  in service: set at acknowledge, cleared by EOI
    };

    // An IRQ input line from a device; a request is latched only on its rising edge and lasts
    // only while the line stays high.
    void setLine(u8 irq, bool level);
    // A request from a source that holds its line until the CPU acknowledges it.
    void pulse(u8 irq);
    bool line(u8 irq) const { return (lines_ >> irq) & 1; }

    // The INT output: an unmasked request of higher priority than everything in service.
    bool interruptPending() const { return pending_; }
    // The CPU's acknowledge cycle: moves the request into service and answers its vector.
    u8 acknowledge();

    const Registers& registers() const { return regs_; }
    u32 eoiCount() const { return eoiCount_; }

    u8 read(u16 port) override;
    void write(u16 port, u8 value) override;

private:
    void update();
    static int highest(u8 bits);

    Registers regs_{0xFF, 0, 0};
    u8 held_ = 0;            // pulsed requests: kept until acknowledged
    u8 lines_ = 0;           // the input levels: needed to see the next rising edge
    bool readIsr_ = false;   // OCW3 chose which register port 20h reads
    bool pending_ = false;
    u32 eoiCount_ = 0;
};

}  // namespace sim
