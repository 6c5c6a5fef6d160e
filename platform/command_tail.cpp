#include "platform/command_tail.h"

namespace platform {

namespace {
constexpr char kCarriageReturn = '\r';

bool separates(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void splitCommandTail(const char* name, const char* tail, u16 length, Arguments& args) {
    u16 n = 0;
    for (; name[n] != 0 && n < Arguments::kProgramNameMax; ++n) args.name[n] = name[n];
    args.name[n] = 0;
    args.values[0] = args.name;
    args.count = 1;

    if (length > kCommandTailMax) length = kCommandTailMax;
    for (u16 i = 0; i < length; ++i) {
        if (tail[i] == kCarriageReturn) {
            length = i;
            break;
        }
    }

    // Every argument is shorter than the stretch of tail it came from and one separator
    // or the tail's end follows it, so the text never outgrows the tail plus one null.
    char* out = args.text;
    u16 i = 0;
    while (true) {
        while (i < length && separates(tail[i])) ++i;
        if (i == length) break;
        args.values[args.count++] = out;
        bool quoted = false;
        while (i < length && (quoted || !separates(tail[i]))) {
            u16 backslashes = 0;
            while (i < length && tail[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < length && tail[i] == '"') {
                for (u16 k = 0; k < backslashes / 2; ++k) *out++ = '\\';
                if (backslashes % 2 == 1) *out++ = '"';
                else quoted = !quoted;
                ++i;
            } else {
                for (u16 k = 0; k < backslashes; ++k) *out++ = '\\';
                if (i < length && (quoted || !separates(tail[i]))) *out++ = tail[i++];
            }
        }
        *out++ = 0;
    }
    args.values[args.count] = nullptr;
}

}  // namespace platform
