// A program's arguments as DOS hands them over: the command tail of at most 127
// characters in the PSP, split the way DOS programs split it.
//
//     KVXFER SEND 0 "MY FILE.BIN"   gives   "SEND", "0", "MY FILE.BIN"
//
// Spaces and tabs separate arguments. A double quote starts or ends a quoted stretch, in
// which spaces and tabs are kept, and is itself dropped; "" gives an empty argument.
// Backslashes are kept as they are (a DOS path is full of them), but before a double
// quote 2n backslashes give n and the quote still quotes, while 2n + 1 give n and a
// plain double quote.
#pragma once
#include "platform/platform.h"

namespace platform {

constexpr u16 kCommandTailMax = 127;

// Room for the split arguments of the longest tail and the program's own name.
struct Arguments {
    static constexpr u16 kProgramNameMax = 80;
    // One argument per two characters at most; then argv[0] and the closing null.
    static constexpr int kMax = kCommandTailMax / 2 + 1;

    int count;
    char* values[kMax + 2];
    char name[kProgramNameMax + 1];
    char text[kCommandTailMax + 1];
};

// Fills `args` from the program's name (argv[0]; truncated to fit) and its command tail
// (`length` characters, or fewer when a CR comes first, as DOS ends the tail with one).
void splitCommandTail(const char* name, const char* tail, u16 length, Arguments& args);

}  // namespace platform
