// ReadBlock: as many received bytes as wait, up to the caller's count, into its memory.
#include "driver/core/services.h"
#include "driver/serial/port_access.h"
#include "driver/serial/rx_take.h"

void ReadBlock(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    u16 stored = 0;
    if (rec) {
        FarPtr to{r.bx, r.si};
        for (; stored != r.cx; ++stored) {
            if (heldBytes(*rec) == 0) break;
            platform::farWriteByte(to, rxTakeByte(*rec));
            to = to + 1;
        }
    }
    // A port number past the table stores nothing: its count is the answer, so FFh would lie.
    r.ax = stored;
    r.dx = stored;
    r.cx = u16(r.cx - stored);
}
