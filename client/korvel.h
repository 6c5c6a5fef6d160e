// The client library: loads the driver carried in this program, calls it through its
// service interrupt and unloads it again.
#pragma once
#include "contract/service_table.h"
#include "platform/platform.h"

// The four registers of one service call, in this order.
struct RegBlock {
    u16 ax, bx, cx, dx;
};

// Loading and discovery.
extern i16 kv_entry_state;  // 0 not entered; -1 installed, not found; 1 found
extern i16 kv_mem_state;    // -3 no memory; -2 no free vector; -1 resident copy met; 0 installed
extern i16 kv_vector;       // where kv_entr found the driver; every wrapper calls it there
extern FarPtr kv_buffer;    // the buffer memory kv_load took
extern u8 kv_hookvec;       // the vector kv_hook tried last, or took

// 0; n > 0 the pool holds only n blocks; -1 resident copy; -2 no free vector; -3 no memory;
// -4 already entered; -5 installed but not found again.
int kv_entr(int blocks);
// Gives back whatever kv_entr took, whatever it returned. Always 0.
int kv_exit();
// 0 installed; -1 resident copy; -2 no free vector; -3 no memory.
int kv_load(int blocks);
int kv_unload();
// 0 installed and started; 1 a copy of the driver met first; 2 no free vector.
int kv_hook(int blocks, u16 bufferOffset, u16 bufferSegment);
void kv_unhook();

// The call gate and byte access.
void kv_call(u8 vector, RegBlock& regs);
int kv_peekb(FarPtr p);
void kv_pokeb(FarPtr p, int value);
int kv_inb(u16 port);
int kv_outb(u16 port, int value);

// Board configuration; each returns 0. Board 0 is board A, any other board B.
int kv_bdstatus(int board, u16 statusPort);
int kv_bdvector(int board, u8 vector);
int kv_bdmask(int board, u8 picMask);
int kv_bdtype(int board, u16 type);
int kv_bdfirst(int board, u16 firstPortX2);
int kv_bdpoll(int board, u16 pollCount);
int kv_bdmcr(int unused, u16 mcr);

// Ports.
// -1 not a port number; 0 a UART answers; 1 none answers.
int kv_status(int port);
// 0:0 for a port past the table, which has no record.
int kv_recaddr(int port, u16* offset, u16* segment);
// Writes nothing for a port past the table.
void kv_setbase(int port, u16 base);
// Type 8, bases 2F8h, 3220h, ... for seven ports from firstPort; -1 when irq is not 2 to 7
// (everything but the vector and mask is set by then).
int kv_board(int reserved, u16 pollCount, int irq, int firstPort, int board);

// A program's own clean-up for an end it does not choose: Ctrl-C or Ctrl-Break seen by DOS,
// or a critical error answered Abort. The hook runs once, with the driver still loaded
// (kv_exit comes after it), and what it returns is the exit status; without a hook such an
// end gives 255. The cause: kv_endBreak, kv_endCriticalError (DOS's calls usable), or
// kv_endInsideDos (a critical error DOS ends inside its call: no DOS call may be made).
// kv_atend(nullptr) takes the hook away.
constexpr int kv_endBreak = kEndBreak, kv_endCriticalError = kEndCriticalError, kv_endInsideDos = kEndInsideDos;
using kv_endhook = int (*)(int cause);
void kv_atend(kv_endhook hook);

// Data through a port, and its line.
// Any service with the registers in r, SI included, on kv_vector; the results come back in r.
void kv_service(Regs& r);
// SendBlock: starts sending count bytes at `bytes`, which stay unchanged until SendCount is
// 0. 0 started; -1 refused (held by the peer's XOFF or the modem handshake): send it again.
int kv_send(int port, FarPtr bytes, u16 count);
// ReadBlock: copies at most `most` received bytes to `to`; the number copied.
int kv_read(int port, FarPtr to, u16 most);
// Sets the port's rate (110 to 115200, those a PC UART's divisor table offers) and its
// format (line control bits 4-0: 03h is eight bits, no parity, one stop bit).
// 0 done; -1 a rate the driver does not offer.
int kv_line(int port, u32 baud, u8 format);
