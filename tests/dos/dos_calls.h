// What the DOS-side driver tests call: the service interrupt with every register (SI too,
// which RegBlock lacks), INT 14h, bounded waits, and the machine state to compare after.
#pragma once
#include "platform/dos/segment.h"

constexpr u8 kInt14 = 0x14;

// A wait bounded by the BIOS tick count at 0040:006Ch, about 18.2 ticks a second.
class Deadline {
public:
    explicit Deadline(u16 ticks);
    bool passed() const;

private:
    u16 start_;
    u16 ticks_;
};

// A driver service on kv_vector, the caller's flags and segments in the frame.
Regs service(u16 code, u16 dx = 0, u16 cx = 0, u16 bx = 0, u16 si = 0);
// INT 14h for a port.
Regs bios(u8 port, u8 request, u8 al = 0);

// The BIOS tick count at 0040:006Ch.
u16 biosTicks();

// Until the other end has connected, what one port sends is lost: repeats a byte through
// INT 14h until it comes through at the other port, for up to ten seconds.
bool lineUp(u8 from, u8 to);
// A ready byte repeated while the line came up may still be on its way: lets it come, and
// empties the port's receive chain (RxFlush).
void flushAfterLineUp(u8 port);

// The 8259's in-service register.
u8 inService();

struct VectorTable {
    u8 bytes[1024];
};
void readVectorTable(VectorTable& t);
// Names the first vector that differs.
bool sameVectorTable(const VectorTable& a, const VectorTable& b);

// Whether bytes hold the exchange's block of that seed; names the first byte that differs.
bool inOrder(const u8* bytes, u16 length, unsigned seed);
