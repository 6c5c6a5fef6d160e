// The driver's INT 14h: requests for its open ports are served here, all others go on to
// the handler that held the vector before.
#include "driver/bios/int14.h"
#include "driver/serial/port_config.h"

FarPtr oldInt14;

namespace {

enum Request : u8 { kInit = 0x00, kSend = 0x01, kReceive = 0x02, kStatus = 0x03 };

// Only the ports the driver serves: a number past the table, a closed port and a record with
// no UART belong to the previous handler.
PortRecord* servedPort(const Regs& r) {
    PortRecord* rec = findPort(r.dl());
    return rec && isOpen(*rec) && hasUart(*rec) ? rec : nullptr;
}

}  // namespace

void int14Hook(Regs& r) {
    platform::enableInterrupts();
    PortRecord* rec = servedPort(r);
    if (!rec) {
        const u16 flags = r.flags;
        platform::passInterrupt(oldInt14, r);
        r.flags = flags;
        return;
    }
    switch (r.ah()) {
    case kInit: r.ax = int14Init(*rec, r.al()); return;
    case kSend: r.setAh(int14Send(*rec, r.al())); return;
    case kReceive: r.ax = int14Receive(*rec); return;
    case kStatus: r.ax = int14Status(*rec); return;
    default: return;
    }
}
