/*
 * Turns the command line's words into an Options, or into a reason for refusing them.
 * parseOptions() takes port and rate by position, then hands each later word to option(), which
 * recognises the prefix with named() and checks and stores what follows it. refuse() sets why and
 * returns false in one step, so the first bad word ends the work with its reason in place.
 */
#include "programs/kvterm/options.h"

#include "programs/common/line_format.h"
#include "programs/common/serial_line.h"

namespace kvterm {

namespace {

constexpr u32 kMostIdleSeconds = 3600;

bool refuse(const char*& why, const char* reason) {
    why = reason;
    return false;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Whether arg starts with the option's name (upper case, ':' included); value then points
// past it.
bool named(const char* arg, const char* name, const char*& value) {
    // An arg shorter than the name fails at its closing 0, which matches no character of the name,
    // so the loop does not run past it.
    for (; *name; ++name, ++arg)
        if (upper(*arg) != *name) return false;
    value = arg;
    return true;
}

bool option(const char* arg, Options& o, const char*& why) {
    const char* value;
    if (named(arg, "/LINE:", value)) {
        if (!parseLineFormat(value, o.lineBits)) return refuse(why, "/LINE: takes word length, parity and stop bits, as 8N1");
    } else if (named(arg, "/FLOW:", value)) {
        if (sameWord(value, "XON")) o.flow = Flow::XonXoff;
        else if (sameWord(value, "CTS")) o.flow = Flow::Cts;
        else if (sameWord(value, "NONE")) o.flow = Flow::None;
        else return refuse(why, "/FLOW: takes XON, CTS or NONE");
    } else if (named(arg, "/LOG:", value)) {
        if (*value == 0) return refuse(why, "/LOG: takes a file name");
        // The pointer alone is kept, into argv's own text, which must outlast the Options.
        o.logPath = value;
    } else if (named(arg, "/SCREEN:", value)) {
        if (*value == 0) return refuse(why, "/SCREEN: takes a file name");
        o.screenPath = value;
    } else if (named(arg, "/IDLE:", value)) {
        o.idleSeconds = parseNumber(value);
        // 0 is refused because in Options it means no idle limit at all.
        if (o.idleSeconds == 0 || o.idleSeconds > kMostIdleSeconds) return refuse(why, "/IDLE: takes 1 to 3600 seconds");
    } else {
        return refuse(why, "unknown option");
    }
    return true;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, Options& o, const char*& why) {
    if (argc < 3) return refuse(why, "a port and a rate are needed");
    o.port = parsePort(argv[1]);
    if (o.port < 0) return refuse(why, "the port is COM1 to COM4 or the driver's port number 0 to 33");
    o.baud = parseNumber(argv[2]);
    if (o.baud == 0) return refuse(why, "the rate is a number of baud, 110 to 115200");
    // A repeated option overwrites the earlier one: after /FLOW:CTS /FLOW:NONE the flow is None.
    for (int i = 3; i < argc; ++i)
        if (!option(argv[i], o, why)) return false;
    return true;
}

}  // namespace kvterm
