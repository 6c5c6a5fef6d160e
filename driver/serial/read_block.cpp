// ReadBlock: as many received bytes as wait, up to the caller's count, into its memory.
#include "driver/core/services.h"
#include "driver/serial/port_access.h"
#include "driver/serial/rx_take.h"

void ReadBlock(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    u16 stored = 0;
    if (rec) {
        const FarPtr to{r.bx, r.si};
        // A run at a time: a block's worth, or what waits, under two short interrupts-off
        // stretches instead of one a byte.
        while (stored != r.cx) {
            const u16 n = rxTakeRun(*rec, to + stored, u16(r.cx - stored));
            if (n == 0) break;
            stored = u16(stored + n);
        }
    }
    // A port number past the table stores nothing: its count is the answer, so FFh would lie.
    r.ax = stored;
    r.dx = stored;
    r.cx = u16(r.cx - stored);
}
