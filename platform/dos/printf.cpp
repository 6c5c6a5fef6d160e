// Formatted output to standard output through DOS (INT 21h 40h, handle 1), so that
// redirection works. The conversions the program uses: %d %i %u %x %X %c %s %%, with
// the flags '-' and '0' and a width; 'l' and 'h' are accepted (int is 32 bits here).
// "\n" goes out as CR LF. Written for size: every program carries it.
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
    if (used != 0) platform::softwareInterrupt(0x21, r);
    used = 0;
}

void put(char c) {
    if (c == '\n') put('\r');
    if (used == sizeof buffer) flush();
    buffer[used++] = c;
    ++written;
}

// TEXT of LENGTH characters in a field of WIDTH: padded with PAD on the left, or with
// spaces on the right when LEFT.
void field(const char* text, int length, int width, char pad, bool left) {
    if (!left)
        for (; width > length; --width) put(pad);
    for (int i = 0; i < length; ++i) put(text[i]);
    for (; width > length; --width) put(' ');
}

}  // namespace

extern "C" int printf(const char* format, ...) {
    __builtin_va_list args;
    __builtin_va_start(args, format);
    written = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            put(*f);
            continue;
        }
        bool left = false;
        char pad = ' ';
        for (++f; *f == '-' || *f == '0'; ++f) *f == '-' ? left = true : pad = '0';
        if (left) pad = ' ';
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f) width = width * 10 + (*f - '0');
        while (*f == 'l' || *f == 'h') ++f;
        const char c = *f;
        if (c == '\0') break;
        if (c == 's') {
            const char* s = __builtin_va_arg(args, const char*);
            if (s == nullptr) s = "(null)";
            int length = 0;
            while (s[length] != '\0') ++length;
            field(s, length, width, ' ', left);
        } else if (c == 'c') {
            const char ch = char(__builtin_va_arg(args, int));
            field(&ch, 1, width, ' ', left);
        } else if (c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X') {
            u32 value = __builtin_va_arg(args, u32);
            const bool negative = (c == 'd' || c == 'i') && i32(value) < 0;
            if (negative) value = 0u - value;
            const u32 base = c == 'x' || c == 'X' ? 16 : 10;
            // Digits from the last one down; a sign goes in front of zeros, or of the digits.
            char text[12];
            char* p = text + sizeof text;
            do {
                const u8 digit = u8(value % base);
                *--p = char(digit < 10 ? '0' + digit : (c == 'x' ? 'a' : 'A') + digit - 10);
                value /= base;
            } while (value != 0);
            if (negative) {
                if (pad == '0') {
                    put('-');
                    --width;
                } else {
                    *--p = '-';
                }
            }
            field(p, int(text + sizeof text - p), width, pad, left);
        } else {
            if (c != '%') put('%');
            put(c);
        }
    }
    __builtin_va_end(args);
    flush();
    return written;
}
