// The call gate and byte access to memory and I/O ports.
#include "client/korvel.h"

void kv_call(u8 vector, RegBlock& regs) {
    Regs r{};
    r.ax = regs.ax;
    r.bx = regs.bx;
    r.cx = regs.cx;
    r.dx = regs.dx;
    // The interrupt goes out with the caller's own flags, as an INT in its code would.
    r.flags = platform::saveFlags();
    platform::softwareInterrupt(vector, r);
    regs.ax = r.ax;
    regs.bx = r.bx;
    regs.cx = r.cx;
    regs.dx = r.dx;
}

int kv_peekb(FarPtr p) { return platform::farReadByte(p); }

void kv_pokeb(FarPtr p, int value) { platform::farWriteByte(p, u8(value)); }

int kv_inb(u16 port) { return platform::inb(port); }

int kv_outb(u16 port, int value) {
    platform::outb(port, u8(value));
    return 0;
}
