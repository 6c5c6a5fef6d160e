// What the DOS-side driver tests call: the service interrupt with every register (SI too,
// which RegBlock lacks), and the machine state to compare after; INT 14h and bounded waits
// from bios_calls.h.
#pragma once
#include "tests/dos/bios_calls.h"

// A driver service on kv_vector, the caller's flags and segments in the frame.
Regs service(u16 code, u16 dx = 0, u16 cx = 0, u16 bx = 0, u16 si = 0);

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
