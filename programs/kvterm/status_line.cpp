/*
 * Lays out the status text in a caller's buffer. formatStatus() adds the fields from left to right
 * through Line, which counts the characters used, starts fields at set columns and pads the end
 * with blanks.
 */
#include "programs/kvterm/status_line.h"

#include "programs/common/decimal_text.h"
#include "programs/common/line_format.h"

namespace kvterm {

namespace {

class Line {
public:
    explicit Line(char* text) : text_(text) {}
    void put(const char* s) {
        for (; *s; ++s) put(*s);
    }
    void put(char c) {
        // Characters beyond the 80th are dropped, which leaves the buffer's last byte for the
        // closing 0.
        if (used_ < kColumns) text_[used_++] = c;
    }
    void number(u32 n, int width = 0) {
        char text[kDecimalTextSize];
        for (int count = formatDecimal(n, text); count < width; ++count) put('0');
        put(text);
    }
    // A blank, then more up to column c: a field starts there unless the last ran past it.
    void next(int c) {
        // The blank is put even when the last field ran over: PORT33 115200 8N1 NONE takes 22
        // characters, so the next field starts at column 23 instead of 21.
        put(' ');
        while (used_ < c) put(' ');
    }
    void end() {
        while (used_ < kColumns) put(' ');
        text_[kColumns] = 0;
    }

private:
    char* text_;
    int used_ = 0;
};

const char* flowText(const Status& s) {
    // The order ranks the states: being held by the other end hides this end's own XOFF.
    if (s.flow == Flow::None) return "NONE";
    if (s.held) return "HELD";
    if (s.flow == Flow::Cts) return "CTS";
    return s.xoffSent ? "XOFF" : "XON";
}

}  // namespace

void formatStatus(const Status& s, char text[kColumns + 1]) {
    Line line(text);
    if (s.port <= 3) {
        line.put("COM");
        line.number(u32(s.port + 1));
    } else {
        line.put("PORT");
        line.number(u32(s.port));
    }
    line.put(' ');
    line.number(s.baud);
    line.put(' ');
    char format[4];
    formatLineFormat(s.lineBits, format);
    line.put(format);
    line.put(' ');
    line.put(flowText(s));
    line.next(21);
    if (s.errors == 0) line.put("ok");
    if (s.errors & 0x02) line.put('O');
    if (s.errors & 0x04) line.put('P');
    if (s.errors & 0x08) line.put('F');
    if (s.errors & 0x10) line.put('B');
    line.next(26);
    // Hours start again at 00 after 99; 727 seconds show as 00:12:07.
    line.number(s.seconds / 3600 % 100, 2);
    line.put(':');
    line.number(s.seconds / 60 % 60, 2);
    line.put(':');
    line.number(s.seconds % 60, 2);
    line.next(35);
    if (s.logging) line.put("LOG");
    line.next(39);
    line.put(s.message ? s.message : "Alt-X exit L log B brk S send H hup C clr");
    line.end();
}

}  // namespace kvterm
