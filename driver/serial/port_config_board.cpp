// The description of the two multiport boards and the driver-wide settings: each service
// stores its input and does nothing else.
#include "driver/core/services.h"
#include "driver/serial/board.h"
#include "driver/serial/port_table.h"

namespace {
BoardRecord& boardRecordOf(const Regs& r) { return boardRecord[boardOf(r.dl())]; }
BoardSettings& boardSettingsOf(const Regs& r) { return boardSettings[boardOf(r.dl())]; }
}  // namespace

void SetBoardStatusPort(Regs& r) { boardRecordOf(r).statusPort = r.cx; }
void SetBoardVector(Regs& r) { boardRecordOf(r).vector = r.cl(); }
void SetBoardPicMask(Regs& r) { boardRecordOf(r).picMask = r.cl(); }
void SetBoardType(Regs& r) { boardSettingsOf(r).type = r.cx; }
void SetBoardFirstPort(Regs& r) { boardSettingsOf(r).firstPortX2 = r.cx; }
void SetBoardPollCount(Regs& r) { boardSettingsOf(r).pollCount = r.cx; }

void SetBoardMcr(Regs& r) { boardMcr = r.cx; }
void SetWaitCount(Regs& r) { waitCount = r.cx; }

void SetFlowChar(Regs& r) {
    if (r.dl() == 0) {
        xonChar = r.cl();
    } else {
        xoffChar = r.cl();
    }
}
