// KVTERM's command line: KVTERM port baud [/LINE:8N1] [/FLOW:XON|CTS|NONE] [/LOG:file]
// [/IDLE:seconds] [/SCREEN:file].
#pragma once
#include "programs/kvterm/status_line.h"

namespace kvterm {

struct Options {
    int port = -1;
    u32 baud = 0;
    u8 lineBits = 0x03;
    Flow flow = Flow::XonXoff;
    const char* logPath = nullptr;     // logging from the start into this file
    u32 idleSeconds = 0;               // end after so long without a byte either way; 0 never
    const char* screenPath = nullptr;  // the screen as it was at the end, written here
};

// Fills options from argv[1..argc-1]; false, with why pointing at a reason, for a command
// line KVTERM cannot run.
bool parseOptions(int argc, const char* const* argv, Options& options, const char*& why);

}  // namespace kvterm
