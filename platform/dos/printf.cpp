// Formatted output to standard output through DOS (INT 21h 40h, handle 1), so that
// redirection works. The conversions the program uses: %d %i %u %x %X %c %s %%, with
// the flags '-' and '0' and a width; 'l' and 'h' are accepted (int is 32 bits here).
// "\n" goes out as CR LF. Written for size: every program carries it.
#include "platform/dos/program_end.h"
#include "platform/dos/segment.h"

namespace {

constexpr u16 kStdout = 1;

// What printf has written and not yet given to DOS, and how much it wrote in all. Only the
// program calls printf, never a handler, so one buffer serves.
char buffer[128];
u16 used;
int written;

void flush() {
    Regs r = platform::programRegs(0x4000);
    r.bx = kStdout;
    r.cx = used;
    r.dx = u16(reinterpret_cast<usize>(buffer));
    const bool any = used != 0;
    used = 0;
    if (any) platform::softwareInterrupt(0x21, r);
    if (any) platform::endIfAborted();
}

void put(char c) {
    if (c == '\n') put('\r');
    if (used == sizeof buffer) flush();
    buffer[used++] = c;
    ++written;
}

// TEXT of LENGTH characters in a field of WIDTH: padded with PAD on the left, or with
// spaces on the right when LEFT.
void field(const char* text, u16 length, u16 width, char pad, bool left) {
    u16 fill = width > length ? u16(width - length) : 0;
    if (!left)
        for (; fill != 0; --fill) put(pad);
    for (; length != 0; --length) put(*text++);
    for (; fill != 0; --fill) put(' ');
}

}  // namespace

extern "C" int printf(const char* format, ...) {
    __builtin_va_list args;
    __builtin_va_start(args, format);
    written = 0;
    for (char c; (c = *format++) != '\0';) {
        if (c != '%') {
            put(c);
            continue;
        }
        bool left = false;
        char pad = ' ';
        for (;; ++format) {
            if (*format == '-')
                left = true;
            else if (*format == '0')
                pad = '0';
            else
                break;
        }
        if (left) pad = ' ';
        u16 width = 0;
        for (u8 digit; (digit = u8(*format - '0')) < 10; ++format) width = u16(width * 10 + digit);
        while (*format == 'l' || *format == 'h') ++format;
        if ((c = *format++) == '\0') break;
        // The characters a conversion prints run from `from` to `to`: a string of the caller's,
        // or ones built in text from its end down.
        char text[12];
        const char* from;
        const char* to = text + sizeof text;
        if (c == 's') {
            from = __builtin_va_arg(args, const char*);
            if (from == nullptr) from = "(null)";
            for (to = from; *to != '\0'; ++to) {
            }
            pad = ' ';
        } else if (c == 'c') {
            text[0] = char(__builtin_va_arg(args, int));
            from = text;
            to = text + 1;
            pad = ' ';
        } else if (c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X') {
            u32 value = __builtin_va_arg(args, u32);
            const bool negative = (c == 'd' || c == 'i') && i32(value) < 0;
            if (negative) value = 0u - value;
            const u32 base = c == 'x' || c == 'X' ? 16 : 10;
            const char letters = c == 'x' ? 'a' - 10 : 'A' - 10;
            char* p = text + sizeof text;
            do {
                const u8 digit = u8(value % base);
                *--p = char(digit + (digit < 10 ? '0' : letters));
                value /= base;
            } while (value != 0);
            // A sign goes in front of zeros, or of the digits.
            if (negative) {
                if (pad == '0') {
                    put('-');
                    if (width != 0) --width;
                } else {
                    *--p = '-';
                }
            }
            from = p;
        } else {
            if (c != '%') put('%');
            put(c);
            continue;
        }
        field(from, u16(to - from), width, pad, left);
    }
    __builtin_va_end(args);
    flush();
    return written;
}
