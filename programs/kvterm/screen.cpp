#include "programs/kvterm/screen.h"

namespace kvterm {

namespace {

// The VT100's special graphics (5Fh-7Eh) as the PC's code page 437 draws them. The scan
// lines become the line at their height's nearest, the control pictures (HT, FF, CR, LF, NL,
// VT) a small square, the glyphs the page lacks their nearest look-alike.
constexpr u8 kLineDrawing[32] = {
    0xFF,  // _ blank
    0x04,  // ` diamond
    0xB1,  // a checkerboard
    0xFE, 0xFE, 0xFE, 0xFE,  // b c d e: HT FF CR LF
    0xF8,  // f degree
    0xF1,  // g plus or minus
    0xFE, 0xFE,  // h i: NL VT
    0xD9, 0xBF, 0xDA, 0xC0, 0xC5,  // j k l m n: corners and crossing
    0xC4, 0xC4, 0xC4, 0xC4, 0xC4,  // o p q r s: scan lines 1, 3, 5, 7, 9
    0xC3, 0xB4, 0xC1, 0xC2, 0xB3,  // t u v w x: tees and vertical line
    0xF3, 0xF2,  // y z: less or equal, greater or equal
    0xE3,  // { pi
    0xD8,  // | not equal
    0x9C,  // } pound
    0xFA,  // ~ centred dot
};
constexpr u8 kPound = 0x9C;

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void Screen::reset() {
    style_ = Style{};
    for (auto& row : cells_)
        for (auto& c : row) blank(c, style_);
    row_ = column_ = 0;
    wrapPending_ = false;
    top_ = 0;
    bottom_ = kRows - 1;
    origin_ = insert_ = newLine_ = cursorKeys_ = keypad_ = screenReverse_ = false;
    autoWrap_ = cursorVisible_ = true;
    for (int i = 0; i < kColumns; ++i) tabStops_[i] = i > 0 && i % 8 == 0;
    sets_[0] = sets_[1] = Charset::Ascii;
    shift_ = 0;
    saved_ = Saved{0, 0, Style{}, {Charset::Ascii, Charset::Ascii}, 0, false};
    answerLength_ = 0;
    changedFrom(0);
}

void Screen::print(u8 byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        const Charset set = sets_[shift_];
        if (set == Charset::LineDrawing && byte >= 0x5F) byte = kLineDrawing[byte - 0x5F];
        else if (set == Charset::British && byte == '#') byte = kPound;
    }
    // With auto-wrap off the pending wrap stays, and each byte takes the last column again.
    if (wrapPending_ && autoWrap_) {
        wrapPending_ = false;
        column_ = 0;
        index();
    }
    Cell* line = cells_[row_];
    if (insert_)
        for (int i = kColumns - 1; i > column_; --i) line[i] = line[i - 1];
    line[column_].ch = byte;
    line[column_].style = style_;
    changed(row_);
    if (column_ < kColumns - 1) ++column_;
    else wrapPending_ = true;
}

void Screen::backspace() { cursorBack(1); }

void Screen::tab() {
    endWrap();
    do ++column_;
    while (column_ < kColumns - 1 && !tabStops_[column_]);
    if (column_ > kColumns - 1) column_ = kColumns - 1;
}

void Screen::lineFeed() {
    index();
    if (newLine_) column_ = 0;
}

void Screen::carriageReturn() {
    endWrap();
    column_ = 0;
}

void Screen::index() {
    endWrap();
    if (row_ == bottom_) scrollUp(top_, bottom_, 1);
    else if (row_ < kRows - 1) ++row_;
}

void Screen::reverseIndex() {
    endWrap();
    if (row_ == top_) scrollDown(top_, bottom_, 1);
    else if (row_ > 0) --row_;
}

void Screen::nextLine() {
    index();
    column_ = 0;
}

void Screen::setTabStop() { tabStops_[column_] = true; }

void Screen::saveCursor() {
    endWrap();
    saved_ = Saved{row_, column_, style_, {sets_[0], sets_[1]}, shift_, origin_};
}

void Screen::restoreCursor() {
    endWrap();
    row_ = saved_.row;
    column_ = saved_.column;
    style_ = saved_.style;
    sets_[0] = saved_.sets[0];
    sets_[1] = saved_.sets[1];
    shift_ = saved_.shift;
    origin_ = saved_.origin;
}

void Screen::alignmentFill() {
    for (auto& row : cells_)
        for (auto& c : row) c.ch = 'E';
    changedFrom(0);
}

void Screen::designate(int set, Charset charset) { sets_[set] = charset; }

void Screen::identify() { say("\x1b[?6c"); }

int Screen::topLimit() const { return row_ >= top_ ? top_ : 0; }
int Screen::bottomLimit() const { return row_ <= bottom_ ? bottom_ : kRows - 1; }

void Screen::cursorUp(int n) {
    endWrap();
    row_ = clamp(row_ - n, topLimit(), kRows - 1);
}

void Screen::cursorDown(int n) {
    endWrap();
    row_ = clamp(row_ + n, 0, bottomLimit());
}

void Screen::cursorForward(int n) {
    endWrap();
    column_ = clamp(column_ + n, 0, kColumns - 1);
}

void Screen::cursorBack(int n) {
    endWrap();
    column_ = clamp(column_ - n, 0, kColumns - 1);
}

void Screen::cursorPosition(int row, int column) {
    cursorRow(row);
    cursorColumn(column);
}

void Screen::cursorColumn(int column) {
    endWrap();
    column_ = clamp(column - 1, 0, kColumns - 1);
}

void Screen::cursorRow(int row) {
    endWrap();
    row_ = origin_ ? clamp(top_ + row - 1, top_, bottom_) : clamp(row - 1, 0, kRows - 1);
}

void Screen::home() {
    row_ = origin_ ? top_ : 0;
    column_ = 0;
    endWrap();
}

void Screen::eraseInDisplay(int how) {
    if (how > 2) return;
    endWrap();
    int first = 0, last = kRows - 1;
    if (how == 0) {
        eraseInLine(0);
        first = row_ + 1;
    } else if (how == 1) {
        eraseInLine(1);
        last = row_ - 1;
    }
    for (int r = first; r <= last; ++r) {
        for (auto& c : cells_[r]) blank(c, style_);
        changed(r);
    }
}

void Screen::eraseInLine(int how) {
    if (how > 2) return;
    endWrap();
    int first = 0, last = kColumns - 1;
    if (how == 0) first = column_;
    else if (how == 1) last = column_;
    for (int i = first; i <= last; ++i) blank(cells_[row_][i], style_);
    changed(row_);
}

void Screen::eraseCharacters(int n) {
    endWrap();
    for (int i = column_; i < kColumns && i < column_ + n; ++i) blank(cells_[row_][i], style_);
    changed(row_);
}

void Screen::scrollUp(int top, int bottom, int n) {
    n = clamp(n, 0, bottom - top + 1);
    for (int r = top; r <= bottom; ++r) {
        if (r + n <= bottom) {
            for (int i = 0; i < kColumns; ++i) cells_[r][i] = cells_[r + n][i];
        } else {
            for (auto& c : cells_[r]) blank(c, Style{});
        }
    }
    changedFrom(top);
}

void Screen::scrollDown(int top, int bottom, int n) {
    n = clamp(n, 0, bottom - top + 1);
    for (int r = bottom; r >= top; --r) {
        if (r - n >= top) {
            for (int i = 0; i < kColumns; ++i) cells_[r][i] = cells_[r - n][i];
        } else {
            for (auto& c : cells_[r]) blank(c, Style{});
        }
    }
    changedFrom(top);
}

// Outside the scrolling region lines are neither inserted nor deleted. Inside it the
// cursor goes to the first column.
void Screen::insertLines(int n) {
    endWrap();
    if (row_ < top_ || row_ > bottom_) return;
    scrollDown(row_, bottom_, n);
    column_ = 0;
}

void Screen::deleteLines(int n) {
    endWrap();
    if (row_ < top_ || row_ > bottom_) return;
    scrollUp(row_, bottom_, n);
    column_ = 0;
}

void Screen::insertCharacters(int n) {
    endWrap();
    Cell* line = cells_[row_];
    n = clamp(n, 0, kColumns - column_);
    for (int i = kColumns - 1; i >= column_ + n; --i) line[i] = line[i - n];
    for (int i = column_; i < column_ + n; ++i) blank(line[i], Style{});
    changed(row_);
}

void Screen::deleteCharacters(int n) {
    endWrap();
    Cell* line = cells_[row_];
    n = clamp(n, 0, kColumns - column_);
    for (int i = column_; i < kColumns - n; ++i) line[i] = line[i + n];
    for (int i = kColumns - n; i < kColumns; ++i) blank(line[i], Style{});
    changed(row_);
}

void Screen::clearTabStops(int how) {
    if (how == 0) tabStops_[column_] = false;
    else if (how == 3)
        for (auto& stop : tabStops_) stop = false;
}

void Screen::setMargins(int top, int bottom) {
    if (top == 0) top = 1;
    if (bottom == 0 || bottom > kRows) bottom = kRows;
    if (top >= bottom) return;
    top_ = top - 1;
    bottom_ = bottom - 1;
    home();
}

void Screen::setMode(int mode, bool isPrivate, bool on) {
    if (!isPrivate) {
        if (mode == 4) insert_ = on;
        else if (mode == 20) newLine_ = on;
        return;
    }
    switch (mode) {
    case 1: cursorKeys_ = on; break;
    // The column mode stays at 80; changing it clears the screen and the region as it does
    // on a VT100.
    case 3:
        top_ = 0;
        bottom_ = kRows - 1;
        eraseInDisplay(2);
        home();
        break;
    case 5:
        screenReverse_ = on;
        changedFrom(0);
        break;
    case 6:
        origin_ = on;
        home();
        break;
    case 7: autoWrap_ = on; break;
    case 25: cursorVisible_ = on; break;
    default: break;
    }
}

void Screen::selectRendition(const u16* params, int count) {
    if (count == 0) {
        style_ = Style{};
        return;
    }
    for (int i = 0; i < count; ++i) {
        const u16 p = params[i];
        if (p == 0) style_ = Style{};
        else if (p == 1) style_.rendition |= kBold;
        else if (p == 4) style_.rendition |= kUnderline;
        else if (p == 5) style_.rendition |= kBlink;
        else if (p == 7) style_.rendition |= kReverse;
        else if (p == 22) style_.rendition &= u8(~kBold);
        else if (p == 24) style_.rendition &= u8(~kUnderline);
        else if (p == 25) style_.rendition &= u8(~kBlink);
        else if (p == 27) style_.rendition &= u8(~kReverse);
        else if (p >= 30 && p <= 37) style_.foreground = u8(p - 30);
        else if (p == 39) style_.foreground = kDefaultColour;
        else if (p >= 40 && p <= 47) style_.background = u8(p - 40);
        else if (p == 49) style_.background = kDefaultColour;
        // The bright colours are the colours in bold, as the PC's bright foregrounds are;
        // a background cannot be bright while characters may blink.
        else if (p >= 90 && p <= 97) {
            style_.foreground = u8(p - 90);
            style_.rendition |= kBold;
        } else if (p >= 100 && p <= 107) style_.background = u8(p - 100);
        // 256-colour and direct colours: their numbers are skipped, not read as renditions.
        else if ((p == 38 || p == 48) && i + 1 < count) i += params[i + 1] == 5 ? 2 : params[i + 1] == 2 ? 4 : 1;
    }
}

void Screen::deviceStatus(int what) {
    if (what == 5) {
        say("\x1b[0n");
    } else if (what == 6) {
        say("\x1b[");
        sayNumber(row_ + 1 - (origin_ ? top_ : 0));
        say(";");
        sayNumber(column_ + 1);
        say("R");
    }
}

void Screen::say(const char* text) {
    for (; *text && answerLength_ < int(sizeof answer_); ++text) answer_[answerLength_++] = u8(*text);
}

void Screen::sayNumber(int n) {
    char digits[4];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n && count < 4);
    char text[5];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = 0;
    say(text);
}

}  // namespace kvterm
