// The port functions: probe, record address, UART base, and a whole board in one call.
#include "client/korvel.h"
#include "contract/results.h"

namespace {

// A board without a status register: its handler polls the ports' own identification.
constexpr u16 kPollingBoard = 8;
constexpr u16 kBoardBases[7] = {0x2F8, 0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};

constexpr int kFirstIrq = 2;
constexpr int kLastIrq = 7;
constexpr u8 kIrqVectorBase = 0x08;

}  // namespace

int kv_status(int port) {
    RegBlock regs{kvcode::PortProbe, 0, 0, u16(port)};
    kv_call(u8(kv_vector), regs);
    return i16(regs.ax);
}

int kv_recaddr(int port, u16* offset, u16* segment) {
    RegBlock regs{kvcode::PortAddress, 0, 0, u16(port)};
    kv_call(u8(kv_vector), regs);
    // A port past the table has no record: the driver refuses, and its BX and DX are then
    // only what went in.
    const bool refused = lowByte(regs.ax) == kRefused;
    *offset = refused ? 0 : regs.bx;
    *segment = refused ? 0 : regs.dx;
    return 0;
}

void kv_setbase(int port, u16 base) {
    FarPtr rec;
    kv_recaddr(port, &rec.off, &rec.seg);
    if (isNull(rec)) return;
    kv_pokeb(rec, lowByte(base));
    kv_pokeb(rec + 1, highByte(base));
}

int kv_board(int, u16 pollCount, int irq, int firstPort, int board) {
    kv_bdtype(board, kPollingBoard);
    kv_bdfirst(board, u16(firstPort * 2));
    for (int i = 0; i < 7; ++i) kv_setbase(firstPort + i, kBoardBases[i]);
    kv_bdpoll(board, pollCount);
    if (irq < kFirstIrq || irq > kLastIrq) return -1;
    kv_bdvector(board, u8(kIrqVectorBase + irq));
    kv_bdmask(board, u8(~(1u << irq)));
    return 0;
}
