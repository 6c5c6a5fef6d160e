// One wrapper per board configuration service: DX the first argument, CX the second.
#include "client/korvel.h"

namespace {
int boardService(u16 code, int first, u16 second) {
    // The initialisers follow RegBlock's order ax, bx, cx, dx, so `second` comes before `first`.
    RegBlock regs{code, 0, second, u16(first)};
    kv_call(u8(kv_vector), regs);
    // AX as the driver leaves it is dropped, so 0 says only that the call was made.
    return 0;
}
}  // namespace

int kv_bdstatus(int board, u16 statusPort) { return boardService(kvcode::SetBoardStatusPort, board, statusPort); }
int kv_bdvector(int board, u8 vector) { return boardService(kvcode::SetBoardVector, board, vector); }
// The IRQ's own bit is 0: kv_board passes EFh for IRQ 4.
int kv_bdmask(int board, u8 picMask) { return boardService(kvcode::SetBoardPicMask, board, picMask); }
int kv_bdtype(int board, u16 type) { return boardService(kvcode::SetBoardType, board, type); }
// Takes twice the port number: 8 for port 4.
int kv_bdfirst(int board, u16 firstPortX2) { return boardService(kvcode::SetBoardFirstPort, board, firstPortX2); }
int kv_bdpoll(int board, u16 pollCount) { return boardService(kvcode::SetBoardPollCount, board, pollCount); }
int kv_bdmcr(int unused, u16 mcr) { return boardService(kvcode::SetBoardMcr, unused, mcr); }
