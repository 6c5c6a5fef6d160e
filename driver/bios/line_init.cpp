// The line set-ups above 9600 baud: baud index 0 stands for the service's rate for one call.
#include "driver/bios/int14.h"
#include "driver/core/services.h"
#include "driver/serial/port_config.h"

namespace {

constexpr u16 kIndexZeroDivisor = 0x0417;  // 110 baud, as INT 14h has it

void lineInitAt(Regs& r, u16 divisor) {
    PortRecord* rec = uartPortOf(r);
    if (!rec) {
        r.ax = kRefusedAx;
        return;
    }
    baudTable[0] = divisor;
    r.ax = int14Init(*rec, r.cl());
    baudTable[0] = kIndexZeroDivisor;
}

}  // namespace

void LineInit19200(Regs& r) { lineInitAt(r, 6); }
void LineInit38400(Regs& r) { lineInitAt(r, 3); }
void LineInit57600(Regs& r) { lineInitAt(r, 2); }
void LineInit115200(Regs& r) { lineInitAt(r, 1); }
