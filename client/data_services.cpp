// Moving a program's bytes through a port, and the line's rate: the services that take a
// far address (segment in SI) and the choice of service behind a rate.
#include "client/korvel.h"

namespace {

constexpr u8 kBiosSerial = 0x14;
constexpr u16 kBiosInit = 0x0000;

// Baud index (bits 7-5 of the line byte) 0 is the rate of the service that sets the line;
// indexes 1 to 7 are the BIOS rates 150 to 9600 whichever service is used.
struct Rate {
    u32 baud;
    u16 service;
    u8 index;
};
constexpr Rate kRates[] = {
    {150, kvcode::LineInit19200, 1},     {300, kvcode::LineInit19200, 2},
    {600, kvcode::LineInit19200, 3},     {1200, kvcode::LineInit19200, 4},
    {2400, kvcode::LineInit19200, 5},    {4800, kvcode::LineInit19200, 6},
    {9600, kvcode::LineInit19200, 7},    {19200, kvcode::LineInit19200, 0},
    {38400, kvcode::LineInit38400, 0},   {57600, kvcode::LineInit57600, 0},
    {115200, kvcode::LineInit115200, 0},
};
constexpr u32 kBiosIndexZeroBaud = 110;

}  // namespace

void kv_service(Regs& r) {
    r.flags = platform::saveFlags();
    platform::softwareInterrupt(u8(kv_vector), r);
}

namespace {

// SendBlock and ReadBlock take the same registers: the port, a count and a far address.
u16 blockService(u16 code, int port, FarPtr at, u16 count) {
    Regs r{};
    r.ax = code;
    r.dx = u16(port);
    r.cx = count;
    r.bx = at.off;
    r.si = at.seg;
    kv_service(r);
    return r.ax;
}

}  // namespace

int kv_send(int port, FarPtr bytes, u16 count) {
    return blockService(kvcode::SendBlock, port, bytes, count) == 0 ? 0 : -1;
}

int kv_read(int port, FarPtr to, u16 most) { return blockService(kvcode::ReadBlock, port, to, most); }

int kv_line(int port, u32 baud, u8 format) {
    const u8 lineBits = format & 0x1F;
    if (baud == kBiosIndexZeroBaud) {
        // Only INT 14h sets index 0 to 110 baud: the driver's for an open port, the BIOS's else.
        Regs r{};
        r.ax = u16(kBiosInit | lineBits);
        r.dx = u16(port);
        r.flags = platform::saveFlags();
        platform::softwareInterrupt(kBiosSerial, r);
        return 0;
    }
    for (const Rate& rate : kRates) {
        if (rate.baud != baud) continue;
        RegBlock regs{rate.service, 0, u16(rate.index << 5 | lineBits), u16(port)};
        kv_call(u8(kv_vector), regs);
        return 0;
    }
    return -1;
}
