// Formatted output to standard output through DOS (INT 21h 40h, handle 1), so that
// redirection works. The conversions the program uses: %d %i %u %x %X %c %s %%, with
// the flags '-' and '0' and a width; 'l' and 'h' are accepted (int is 32 bits here).
// "\n" goes out as CR LF.
#include "platform/dos/segment.h"

namespace {

constexpr u16 kStdout = 1;

class Output {
public:
    void put(char c) {
        if (c == '\n') store('\r');
        store(c);
    }
    void repeat(char c, int n) {
        for (; n > 0; --n) put(c);
    }
    int finish() {
        flush();
        return count_;
    }

private:
    void store(char c) {
        if (used_ == sizeof(buffer_)) flush();
        buffer_[used_++] = c;
        ++count_;
    }
    void flush() {
        if (used_ == 0) return;
        Regs r = platform::programRegs(0x4000);
        r.bx = kStdout;
        r.cx = used_;
        r.dx = u16(reinterpret_cast<usize>(buffer_));
        platform::softwareInterrupt(0x21, r);
        used_ = 0;
    }

    char buffer_[128];
    u16 used_ = 0;
    int count_ = 0;
};

struct Conversion {
    bool left = false;
    bool zeros = false;
    int width = 0;
};

void field(Output& out, const Conversion& c, const char* text, int length) {
    int pad = c.width - length;
    if (!c.left) out.repeat(c.zeros ? '0' : ' ', pad);
    for (int i = 0; i < length; ++i) out.put(text[i]);
    if (c.left) out.repeat(' ', pad);
}

void number(Output& out, Conversion c, u32 value, bool negative, u32 base, bool upper) {
    char digits[12];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    if (negative) {
        if (c.zeros) {
            out.put('-');
            --c.width;
        } else {
            digits[n++] = '-';
        }
    }
    char text[12];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    field(out, c, text, n);
}

}  // namespace

extern "C" int printf(const char* format, ...) {
    __builtin_va_list args;
    __builtin_va_start(args, format);
    Output out;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        Conversion c;
        for (++f; *f == '-' || *f == '0'; ++f) (*f == '-' ? c.left : c.zeros) = true;
        if (c.left) c.zeros = false;
        for (; *f >= '0' && *f <= '9'; ++f) c.width = c.width * 10 + (*f - '0');
        while (*f == 'l' || *f == 'h') ++f;
        switch (*f) {
            case 'd':
            case 'i': {
                int v = __builtin_va_arg(args, int);
                number(out, c, v < 0 ? 0u - u32(v) : u32(v), v < 0, 10, false);
                break;
            }
            case 'u':
                number(out, c, __builtin_va_arg(args, unsigned), false, 10, false);
                break;
            case 'x':
            case 'X':
                number(out, c, __builtin_va_arg(args, unsigned), false, 16, *f == 'X');
                break;
            case 'c': {
                char ch = char(__builtin_va_arg(args, int));
                c.zeros = false;
                field(out, c, &ch, 1);
                break;
            }
            case 's': {
                const char* s = __builtin_va_arg(args, const char*);
                if (s == nullptr) s = "(null)";
                int length = 0;
                while (s[length] != '\0') ++length;
                c.zeros = false;
                field(out, c, s, length);
                break;
            }
            case '%':
                out.put('%');
                break;
            case '\0':
                --f;  // a lone '%' at the end: stop at the terminator
                break;
            default:
                out.put('%');
                out.put(*f);
                break;
        }
    }
    __builtin_va_end(args);
    return out.finish();
}
