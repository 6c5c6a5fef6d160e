// What the DOS-side test programs without the driver need as well: INT 14h, any software
// interrupt from the program, and waits bounded by the BIOS's timer tick.
#pragma once
#include "platform/dos/segment.h"

constexpr u8 kInt14 = 0x14;

// The BIOS tick count at 0040:006Ch, about 18.2 ticks a second.
u16 biosTicks();

// A wait bounded by the BIOS tick count.
class Deadline {
public:
    explicit Deadline(u16 ticks);
    bool passed() const;

private:
    u16 start_;
    u16 ticks_;
};

// INT vector with the program's segments and flags in the frame.
Regs interruptCall(u8 vector, Regs r);
// INT 14h for a port.
Regs bios(u8 port, u8 request, u8 al = 0);
