// A multiport board: several UARTs on one IRQ line and a status register that tells which of
// them wants service, in one of seven layouts:
//   2    byte, bit k clear: port k (0-3) pending; FFh-ish when none. IRQ enabled by writing 8Fh.
//   4    byte, the lowest pending port's number in bits 4-0, FFh when none; the board answers at
//        the status port when its IRQ is odd, at the next port when it is even.
//   6    byte, bit k set: port k (0-7) pending.
//   8    no status register; the driver polls each UART's IIR.
//   0Ah  word, bit k set: port k (0-15) pending; read with one word-wide input.
//   0Ch  two bytes, each the lowest pending port's number of its half of the board, FFh when none.
//   0Eh  byte, bit 2 clear: port 0 pending, bit 3 clear: port 1. IRQ enabled by writing 8Fh.
// Bits that a layout does not define read as 1, so a driver that forgets to mask them fails.
#pragma once
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "sim/io_bus.h"
#include "sim/uart.h"

namespace sim {

class Board : public IoDevice {
public:
    static constexpr u8 kEnableInterrupts = 0x8F;  // written to the status port of types 2 and 0Eh

    static constexpr bool isKnownType(u8 t) {
        return t == 2 || t == 4 || t == 6 || t == 8 || t == 0x0A || t == 0x0C || t == 0x0E;
    }

    Board(u8 type, u16 statusPort, u8 irq) : type_(type), statusPort_(statusPort), irq_(irq) {}

    using IrqSink = void (*)(void* context, bool level);
    void connectIrq(IrqSink sink, void* context) {
        sink_ = sink;
        context_ = context;
    }
    // The board's UART k; the board follows its interrupt output.
    void addUart(Uart& u);

    u8 type() const { return type_; }
    u16 statusPort() const { return statusPort_; }
    u8 irq() const { return irq_; }
    Uart& uart(usize k) { return *uarts_[k]; }
    usize uartCount() const { return uarts_.size(); }
    bool hasStatusRegister() const { return type_ != 8; }
    // Which I/O ports the status register occupies.
    u16 statusPortCount() const { return type_ == 4 || type_ == 0x0A || type_ == 0x0C ? 2 : 1; }
    bool irqOutput() const { return irqOut_; }

    u8 read(u16 port) override;
    void write(u16 port, u8 value) override;
    u16 readWord(u16 port) override;

private:
    u32 pendingMask() const;
    static u8 lowestNumber(u32 mask, int first, int count);
    bool needsEnable() const { return type_ == 2 || type_ == 0x0E; }
    void update();
    static void onUartIrq(void* self, bool) { static_cast<Board*>(self)->update(); }

    const u8 type_;
    const u16 statusPort_;
    const u8 irq_;
    std::vector<Uart*> uarts_;
    // Types 2 and 0Eh keep their IRQ off until 8Fh is written to the status port.
    bool enabled_ = false;
    bool irqOut_ = false;
    IrqSink sink_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace sim
