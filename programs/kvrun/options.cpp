/*
 * Turns KVRUN's command line into a RunOptions. Arguments starting with '/' are applied in order
 * until the first that does not; that one names the program, and all after it go into the tail
 * unread, so a '/' there belongs to the child. The first refusal sets why and ends the parsing,
 * with the options already applied left in place.
 */
#include "programs/kvrun/options.h"

#include "programs/common/line_format.h"

namespace {

bool refuse(const char*& why, const char* reason) {
    why = reason;
    return false;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Whether arg starts with the option's name (upper case, ':' included when it takes a value);
// value then points past it.
bool named(const char* arg, const char* name, const char*& value) {
    // Only arg is raised to upper case, so name must be written that way. An arg shorter than name
    // fails at its ending 0, which matches no character of name.
    for (; *name; ++name, ++arg) {
        if (upper(*arg) != *name) return false;
    }
    value = arg;
    return true;
}

bool same(const char* a, const char* upperName) {
    const char* rest;
    return named(a, upperName, rest) && *rest == 0;
}

// A decimal number from lowest to highest, nothing after it.
bool number(const char* text, u32 lowest, u32 highest, u32& value) {
    // Without this an empty text would pass as 0 wherever lowest is 0.
    if (*text == 0) return false;
    u32 v = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        v = v * 10 + u32(*text - '0');
        // Tested at each digit, so v cannot wrap however long the text: with highest at 115200,
        // the next step reaches 1152009 at most.
        if (v > highest) return false;
    }
    if (v < lowest) return false;
    value = v;
    return true;
}

bool flowMode(const char* text, FlowControl& flow) {
    if (same(text, "NONE")) flow = FlowControl::None;
    else if (same(text, "XON")) flow = FlowControl::XonXoff;
    else if (same(text, "CTS")) flow = FlowControl::Cts;
    else return false;
    return true;
}

bool option(const char* arg, RunOptions& o, const char*& why) {
    const char* value;
    u32 n;
    if (named(arg, "/COM:", value)) {
        if (!number(value, 1, 2, n)) return refuse(why, "/COM: takes 1 or 2");
        // Ports count from 0 here: /COM:2 is stored as 1.
        o.port = u8(n - 1);
    } else if (named(arg, "/BAUD:", value)) {
        // Which rates the driver offers, the driver says (kv_line): the port set-up asks it.
        if (!number(value, 1, 115200, n)) return refuse(why, kRateRefused);
        o.rate = n;
    } else if (named(arg, "/LINE:", value)) {
        if (!parseLineFormat(value, o.lineBits)) return refuse(why, "/LINE: takes word length, parity and stop bits, as 8N1");
    } else if (named(arg, "/FLOW:", value)) {
        if (!flowMode(value, o.flow)) return refuse(why, "/FLOW: takes NONE, XON or CTS");
    } else if (named(arg, "/POOL:", value)) {
        if (!number(value, 1, kMostPoolBlocks, n)) return refuse(why, "/POOL: takes 1 to 60 blocks");
        o.poolBlocks = int(n);
    } else if (named(arg, "/FIFO:", value)) {
        if (same(value, "ON")) o.fifo = true;
        else if (same(value, "OFF")) o.fifo = false;
        else return refuse(why, "/FIFO: takes ON or OFF");
    } else if (same(arg, "/INIT")) {
        o.childInitChangesLine = true;
    } else {
        return refuse(why, "unknown option");
    }
    return true;
}

// The arguments one space apart, as DOS hands a tail over: led by a space.
bool joinTail(int argc, const char* const* argv, int first, char* tail, const char*& why) {
    // Arguments A and B give " A B"; with no arguments the tail is an empty string.
    u16 used = 0;
    for (int i = first; i < argc; ++i) {
        if (used + 1 > platform::kMostTailChars) return refuse(why, "the program's arguments are too long");
        tail[used++] = ' ';
        for (const char* c = argv[i]; *c; ++c) {
            // Lets used reach kMostTailChars but not pass it, so tail needs one char more for the
            // ending 0.
            if (used + 1 > platform::kMostTailChars) return refuse(why, "the program's arguments are too long");
            tail[used++] = *c;
        }
    }
    tail[used] = 0;
    return true;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, RunOptions& options, const char*& why) {
    int i = 1;
    // A repeated option overwrites the earlier one: after /COM:1 /COM:2 the port is 1.
    for (; i < argc && argv[i][0] == '/'; ++i) {
        if (!option(argv[i], options, why)) return false;
    }
    if (i == argc) return refuse(why, "no program named");
    options.program = argv[i];
    return joinTail(argc, argv, i + 1, options.tail, why);
}
