// The status line's text: port, rate, line format, flow state, line errors, online time and
// the command keys, or a message in their place.
//
//     COM1 115200 8N1 XON  ok   00:12:07     Alt-X exit L log B brk S send H hup C clr
#pragma once
#include "programs/kvterm/screen.h"

namespace kvterm {

enum class Flow : u8 { None, XonXoff, Cts };

struct Status {
    int port = 0;           // the driver's port number: 0 to 3 are shown as COM1 to COM4
    u32 baud = 0;
    u8 lineBits = 0x03;     // line control bits 4-0
    Flow flow = Flow::None;
    bool xoffSent = false;  // this end has asked the other to wait
    bool held = false;      // the other end (XOFF, or CTS off) holds this one
    u8 errors = 0;          // line status bits 1-4: overrun, parity, framing, break
    u32 seconds = 0;        // online time
    bool logging = false;
    const char* message = nullptr;  // shown instead of the command keys
};

// The line, exactly 80 characters and a 0.
void formatStatus(const Status& s, char text[kColumns + 1]);

}  // namespace kvterm
