// The ROM BIOS: its data area, the divisor table at F000:E729, and the handlers it leaves in
// the vector table: INT 08h (timer tick, counting 0040:006C and issuing INT 1Ch), INT 09h
// (the break key, issuing INT 1Bh), INT 14h (serial service, polling the UART), INT 16h (the
// keyboard's buffer, where no key ever arrives), dummy INT 1Bh and INT 1Ch, and a handler for
// IRQs that nobody claimed (masks the line, ends the interrupt).
// Tests watch them through the counters below.
#pragma once
#include "platform/platform.h"

namespace sim {

class Machine;

namespace bda {
constexpr FarPtr kComBase{0x0000, 0x0040};     // 4 words: I/O base of COM1 to COM4, 0 if absent
constexpr FarPtr kEquipment{0x0010, 0x0040};   // bits 11-9: number of serial ports
constexpr FarPtr kLastIrq{0x006B, 0x0040};     // the in-service bits an unclaimed IRQ found
constexpr FarPtr kTickCount{0x006C, 0x0040};   // dword: ticks since midnight
constexpr FarPtr kMidnight{0x0070, 0x0040};    // set when the tick count passes midnight
constexpr FarPtr kBreakFlag{0x0071, 0x0040};   // bit 7 set by the break key
constexpr FarPtr kComTimeout{0x007C, 0x0040};  // 4 bytes: INT 14h time-out of each port, in seconds
}  // namespace bda

// Where the BIOS's handlers live in ROM.
constexpr u16 kBiosSegment = 0xF000;

class Bios {
public:
    static constexpr u32 kTicksPerDay = 0x1800B0;

    struct Counters {
        u32 int14[4];      // INT 14h requests by function 00h to 03h
        u32 int14Other;    // INT 14h requests with AH 04h and above, or for a port with no UART
        u32 int1B;         // INT 1Bh calls that reached the BIOS's dummy
        u32 int1C;         // INT 1Ch calls that reached the BIOS's dummy
        u32 timerTicks;    // INT 08h runs
        u32 unclaimedIrqs; // IRQs that reached the BIOS's default handler
    };

    explicit Bios(Machine& m) : machine_(m) {}
    // Fills the data area and the ROM, and points the vectors at the handlers.
    void install(bool romDivisorTable);

    const Counters& counters() const { return counters_; }
    // The registers of the last INT 14h request, as it arrived and as it returned.
    const Regs& lastInt14Request() const { return lastRequest_; }
    const Regs& lastInt14Result() const { return lastResult_; }

    FarPtr int14Handler() const { return handler(kInt14); }
    FarPtr int1CHandler() const { return handler(kInt1C); }
    FarPtr int1BHandler() const { return handler(kInt1B); }

private:
    enum Slot : u8 { kTimer, kKeyboard, kInt14, kInt16, kInt1B, kInt1C, kUnclaimed, kSlotCount };
    static FarPtr handler(Slot s) { return FarPtr{u16(0x1000 + 16 * s), kBiosSegment}; }

    static void timer(void* self, Regs& r);
    static void keyboard(void* self, Regs& r);
    static void serial(void* self, Regs& r);
    static void keyBuffer(void* self, Regs& r);
    static void breakDummy(void* self, Regs& r);
    static void tickDummy(void* self, Regs& r);
    static void unclaimed(void* self, Regs& r);

    void serve14(Regs& r);
    // Polls until (in(port) & mask) == mask or the port's time-out passes; false on time-out.
    bool waitFor(u16 port, u8 mask, u8 timeoutSeconds);

    Machine& machine_;
    Counters counters_{};
    Regs lastRequest_{};
    Regs lastResult_{};
};

}  // namespace sim
