/*
 * Keeps the terminal's cells and cursor state and carries out control functions on them. Printing
 * and line movement meet in index(), which scrolls the region when the cursor is on its bottom
 * line. Changes to cells mark their rows in changed_ for whoever draws them, and answers to the
 * host gather in answer_ until answerSent(). Rows and columns are 0-based inside, while
 * positioning calls and margins count from 1. Writing the last column does not wrap at once: it
 * sets wrapPending, and the next print() wraps first.
 */
#include "programs/kvterm/screen.h"

#include "programs/common/decimal_text.h"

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
    // Rebuilding State restores the modes, margins, tab stops and saved cursor together. Answers
    // not yet sent stay in answer_.
    state_ = State{};
    for (auto& row : cells_)
        for (auto& c : row) c = Cell{};
    changedFrom(0);
}

void Screen::print(u8 byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        const Charset set = state_.sets[state_.shift];
        // The table begins at 5Fh: q, 71h, takes entry 18, the horizontal line C4h. Bytes from 80h
        // up skip the translation.
        if (set == Charset::LineDrawing && byte >= 0x5F) byte = kLineDrawing[byte - 0x5F];
        else if (set == Charset::British && byte == '#') byte = kPound;
    }
    // With auto-wrap off the pending wrap stays, and each byte takes the last column again.
    if (state_.wrapPending && state_.autoWrap) {
        // The wrap is done before the byte is placed, so the byte goes in the first column of the
        // next line, which index() may have to scroll in.
        state_.wrapPending = false;
        state_.column = 0;
        index();
    }
    Cell* line = cells_[state_.row];
    // Insert mode moves the rest of the line right from its end, so no cell is overwritten before
    // it is copied; the last one drops off.
    if (state_.insert)
        for (int i = kColumns - 1; i > state_.column; --i) line[i] = line[i - 1];
    line[state_.column].ch = byte;
    line[state_.column].style = state_.style;
    changed(state_.row);
    if (state_.column < kColumns - 1) ++state_.column;
    else state_.wrapPending = true;
}

void Screen::backspace() { cursorBack(1); }

void Screen::tab() {
    endWrap();
    // One step is taken before the first test, so a cursor already on a stop goes on: from column
    // 8 to 16. The test against the last column comes first and keeps the index inside tabStops.
    do ++state_.column;
    while (state_.column < kColumns - 1 && !(state_.tabStops[state_.column / 8] & (1 << state_.column % 8)));
    // From column 79 the step above reaches 80, outside the line.
    if (state_.column > kColumns - 1) state_.column = kColumns - 1;
}

void Screen::lineFeed() {
    index();
    if (state_.newLine) state_.column = 0;
}

void Screen::carriageReturn() {
    endWrap();
    state_.column = 0;
}

void Screen::index() {
    endWrap();
    if (state_.row == state_.bottom) scrollUp(state_.top, state_.bottom, 1);
    else if (state_.row < kRows - 1) ++state_.row;
}

void Screen::reverseIndex() {
    endWrap();
    if (state_.row == state_.top) scrollDown(state_.top, state_.bottom, 1);
    else if (state_.row > 0) --state_.row;
}

void Screen::nextLine() {
    index();
    state_.column = 0;
}

// Column 20 is bit 4 of byte 2.
void Screen::setTabStop() { state_.tabStops[state_.column / 8] |= u8(1 << state_.column % 8); }

void Screen::saveCursor() {
    endWrap();
    // The character sets, the shift and origin mode are saved with the cursor; the margins and the
    // other modes are not.
    state_.saved = Saved{state_.row, state_.column, state_.style, {state_.sets[0], state_.sets[1]}, state_.shift, state_.origin};
}

void Screen::restoreCursor() {
    endWrap();
    state_.row = state_.saved.row;
    state_.column = state_.saved.column;
    state_.style = state_.saved.style;
    state_.sets[0] = state_.saved.sets[0];
    state_.sets[1] = state_.saved.sets[1];
    state_.shift = state_.saved.shift;
    state_.origin = state_.saved.origin;
}

void Screen::alignmentFill() {
    for (auto& row : cells_)
        for (auto& c : row) c.ch = 'E';
    changedFrom(0);
}

void Screen::designate(int set, Charset charset) { state_.sets[set] = charset; }

void Screen::identify() { say("\x1b[?6c"); }

// A cursor that has not passed a margin stops at it; one already beyond goes on to the screen's
// edge. With the top margin at row 4, row 6 moved up by 10 ends at row 4, and row 2 ends at row 0.
int Screen::topLimit() const { return state_.row >= state_.top ? state_.top : 0; }
int Screen::bottomLimit() const { return state_.row <= state_.bottom ? state_.bottom : kRows - 1; }

void Screen::cursorUp(int n) {
    endWrap();
    state_.row = clamp(state_.row - n, topLimit(), kRows - 1);
}

void Screen::cursorDown(int n) {
    endWrap();
    state_.row = clamp(state_.row + n, 0, bottomLimit());
}

void Screen::cursorForward(int n) {
    endWrap();
    state_.column = clamp(state_.column + n, 0, kColumns - 1);
}

void Screen::cursorBack(int n) {
    endWrap();
    state_.column = clamp(state_.column - n, 0, kColumns - 1);
}

void Screen::cursorPosition(int row, int column) {
    cursorRow(row);
    cursorColumn(column);
}

void Screen::cursorColumn(int column) {
    endWrap();
    state_.column = clamp(column - 1, 0, kColumns - 1);
}

void Screen::cursorRow(int row) {
    endWrap();
    // In origin mode row 1 is the top margin and the result is held inside the region: with top at
    // 4, a parameter of 3 gives 4 + 3 - 1 = 6.
    state_.row = state_.origin ? clamp(state_.top + row - 1, state_.top, state_.bottom) : clamp(row - 1, 0, kRows - 1);
}

void Screen::home() {
    state_.row = state_.origin ? state_.top : 0;
    state_.column = 0;
    endWrap();
}

void Screen::eraseInDisplay(int how) {
    if (how > 2) return;
    endWrap();
    int first = 0, last = kRows - 1;
    if (how == 0) {
        eraseInLine(0);
        first = state_.row + 1;
    } else if (how == 1) {
        eraseInLine(1);
        last = state_.row - 1;
    }
    for (int r = first; r <= last; ++r) {
        // Erasing leaves the current style in the blanks, colours included, where scrolling and
        // the insert and delete functions leave the default one.
        for (auto& c : cells_[r]) blank(c, state_.style);
        changed(r);
    }
}

void Screen::eraseInLine(int how) {
    if (how > 2) return;
    endWrap();
    int first = 0, last = kColumns - 1;
    if (how == 0) first = state_.column;
    else if (how == 1) last = state_.column;
    for (int i = first; i <= last; ++i) blank(cells_[state_.row][i], state_.style);
    changed(state_.row);
}

void Screen::eraseCharacters(int n) {
    endWrap();
    for (int i = state_.column; i < kColumns && i < state_.column + n; ++i) blank(cells_[state_.row][i], state_.style);
    changed(state_.row);
}

void Screen::scrollUp(int top, int bottom, int n) {
    // A count larger than the region clears it all and reads no row outside it.
    n = clamp(n, 0, bottom - top + 1);
    // Copying from the top down reads each source row before it is overwritten; scrollDown() goes
    // the other way for the same reason.
    for (int r = top; r <= bottom; ++r) {
        if (r + n <= bottom) {
            for (int i = 0; i < kColumns; ++i) cells_[r][i] = cells_[r + n][i];
        } else {
            for (auto& c : cells_[r]) blank(c, Style{});
        }
    }
    // Rows below the region are marked too, which costs no more than their redrawing.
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
    if (state_.row < state_.top || state_.row > state_.bottom) return;
    // The cursor's line serves as the top of a smaller region, so the lines above it stay and
    // those pushed past the bottom margin are lost.
    scrollDown(state_.row, state_.bottom, n);
    state_.column = 0;
}

void Screen::deleteLines(int n) {
    endWrap();
    if (state_.row < state_.top || state_.row > state_.bottom) return;
    scrollUp(state_.row, state_.bottom, n);
    state_.column = 0;
}

void Screen::insertCharacters(int n) {
    endWrap();
    Cell* line = cells_[state_.row];
    // At column 78 a count of 5 becomes 2, the cells left up to the edge.
    n = clamp(n, 0, kColumns - state_.column);
    for (int i = kColumns - 1; i >= state_.column + n; --i) line[i] = line[i - n];
    for (int i = state_.column; i < state_.column + n; ++i) blank(line[i], Style{});
    changed(state_.row);
}

void Screen::deleteCharacters(int n) {
    endWrap();
    Cell* line = cells_[state_.row];
    n = clamp(n, 0, kColumns - state_.column);
    for (int i = state_.column; i < kColumns - n; ++i) line[i] = line[i + n];
    for (int i = kColumns - n; i < kColumns; ++i) blank(line[i], Style{});
    changed(state_.row);
}

void Screen::clearTabStops(int how) {
    // With how 3 no stop is left, and tab() then runs to the last column.
    if (how == 0) state_.tabStops[state_.column / 8] &= u8(~(1 << state_.column % 8));
    else if (how == 3)
        for (auto& stops : state_.tabStops) stops = 0;
}

void Screen::setMargins(int top, int bottom) {
    if (top == 0) top = 1;
    if (bottom == 0 || bottom > kRows) bottom = kRows;
    // A region needs two lines at least; otherwise the old margins stay and the cursor does not
    // move. Margins 5 and 20 are kept as rows 4 to 19.
    if (top >= bottom) return;
    state_.top = top - 1;
    state_.bottom = bottom - 1;
    home();
}

void Screen::setMode(int mode, bool isPrivate, bool on) {
    if (!isPrivate) {
        if (mode == 4) state_.insert = on;
        else if (mode == 20) state_.newLine = on;
        return;
    }
    switch (mode) {
    case 1: state_.cursorKeys = on; break;
    // The column mode stays at 80; changing it clears the screen and the region as it does
    // on a VT100.
    case 3:
        // The margins go back before home(), which in origin mode puts the cursor on the top
        // margin.
        state_.top = 0;
        state_.bottom = kRows - 1;
        eraseInDisplay(2);
        home();
        break;
    case 5:
        state_.screenReverse = on;
        changedFrom(0);
        break;
    case 6:
        // Set first, because home() chooses the row by it.
        state_.origin = on;
        home();
        break;
    case 7: state_.autoWrap = on; break;
    case 25: state_.cursorVisible = on; break;
    default: break;
    }
}

void Screen::selectRendition(const u16* params, int count) {
    if (count == 0) {
        state_.style = Style{};
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Parameters act from left to right, so 0;1 clears everything and then sets bold. In
        // 38;5;196;1 the index jumps from 0 to 2 and the loop steps to 3, so the 1 is still read
        // as bold.
        const u16 p = params[i];
        if (p == 0) state_.style = Style{};
        else if (p == 1) state_.style.rendition |= kBold;
        else if (p == 4) state_.style.rendition |= kUnderline;
        else if (p == 5) state_.style.rendition |= kBlink;
        else if (p == 7) state_.style.rendition |= kReverse;
        else if (p == 22) state_.style.rendition &= u8(~kBold);
        else if (p == 24) state_.style.rendition &= u8(~kUnderline);
        else if (p == 25) state_.style.rendition &= u8(~kBlink);
        else if (p == 27) state_.style.rendition &= u8(~kReverse);
        else if (p >= 30 && p <= 37) state_.style.foreground = u8(p - 30);
        else if (p == 39) state_.style.foreground = kDefaultColour;
        else if (p >= 40 && p <= 47) state_.style.background = u8(p - 40);
        else if (p == 49) state_.style.background = kDefaultColour;
        // The bright colours are the colours in bold, as the PC's bright foregrounds are;
        // a background cannot be bright while characters may blink.
        else if (p >= 90 && p <= 97) {
            state_.style.foreground = u8(p - 90);
            state_.style.rendition |= kBold;
        } else if (p >= 100 && p <= 107) state_.style.background = u8(p - 100);
        // 256-colour and direct colours: their numbers are skipped, not read as renditions.
        else if ((p == 38 || p == 48) && i + 1 < count) i += params[i + 1] == 5 ? 2 : params[i + 1] == 2 ? 4 : 1;
    }
}

void Screen::deviceStatus(int what) {
    if (what == 5) {
        say("\x1b[0n");
    } else if (what == 6) {
        say("\x1b[");
        // The report inverts cursorRow(): with origin on and the top margin at 4, row 6 is
        // reported as 3.
        sayNumber(state_.row + 1 - (state_.origin ? state_.top : 0));
        say(";");
        sayNumber(state_.column + 1);
        say("R");
    }
}

void Screen::say(const char* text) {
    // Bytes that find answer_ full are dropped. Its 32 bytes hold four cursor reports of the
    // longest kind, such as ESC [24;80R with 8 bytes.
    for (; *text && answerLength_ < int(sizeof answer_); ++text) answer_[answerLength_++] = u8(*text);
}

void Screen::sayNumber(int n) {
    char text[kDecimalTextSize];
    formatDecimal(u32(n), text);
    say(text);
}

}  // namespace kvterm
