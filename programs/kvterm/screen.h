// The terminal's screen as a VT102 with ANSI colours keeps it: 80 columns by 24 lines of
// cells, the cursor, the scrolling region, the modes, tab stops, the character sets and the
// saved cursor. Each operation is one control function, its parameters already decoded
// (vt_parser.h turns the line's bytes into these calls). It knows nothing of the PC: the
// renderer shows the cells, and the answers to DA, DSR and the cursor-position report wait
// in answer() for the program to send.
#pragma once
#include "platform/platform.h"

namespace kvterm {

constexpr int kColumns = 80;
constexpr int kRows = 24;

// Colours 0-7 as SGR 30-37 number them (black, red, green, yellow, blue, magenta, cyan,
// white); kDefaultColour the terminal's own.
constexpr u8 kDefaultColour = 8;

enum Rendition : u8 {
    kBold = 0x01,
    kUnderline = 0x02,
    kBlink = 0x04,
    kReverse = 0x08,
};

struct Style {
    u8 foreground = kDefaultColour;
    u8 background = kDefaultColour;
    u8 rendition = 0;  // Rendition bits
};

// ch is the character as the PC's code page 437 shows it.
struct Cell {
    u8 ch = ' ';
    Style style;
};

enum class Charset : u8 { Ascii, British, LineDrawing };

// Built in its power-on state by constant initialisation, so that a program can keep one
// in its static data.
class Screen {
public:
    // The power-on state (RIS): blank, cursor home, default modes, stops every 8 columns.
    void reset();

    // A printable byte (20h-7Eh through the character set in use, 80h-FFh as code page 437).
    void print(u8 byte);

    // C0 controls.
    void backspace();
    void tab();
    void lineFeed();  // LF, VT and FF: an index, with a carriage return when LNM is set
    void carriageReturn();
    void shiftOut() { state_.shift = 1; }
    void shiftIn() { state_.shift = 0; }

    // Escape sequences.
    void index();         // IND
    void reverseIndex();  // RI
    void nextLine();      // NEL
    void setTabStop();    // HTS
    void saveCursor();    // DECSC
    void restoreCursor(); // DECRC
    void alignmentFill(); // DECALN
    void designate(int set, Charset charset);
    void identify();      // DECID and DA: "a VT102"

    // Control sequences; counts of 0 are taken as 1 by the caller.
    void cursorUp(int n);
    void cursorDown(int n);
    void cursorForward(int n);
    void cursorBack(int n);
    void cursorPosition(int row, int column);  // 1-based, from the origin
    void cursorColumn(int column);             // 1-based
    void cursorRow(int row);                   // 1-based, from the origin
    void eraseInDisplay(int how);
    void eraseInLine(int how);
    void eraseCharacters(int n);
    void insertLines(int n);
    void deleteLines(int n);
    void insertCharacters(int n);
    void deleteCharacters(int n);
    void clearTabStops(int how);
    void setMargins(int top, int bottom);      // 1-based; 0 for the screen's edge
    void setMode(int mode, bool isPrivate, bool on);
    void selectRendition(const u16* params, int count);
    void deviceStatus(int what);               // DSR 5 and 6

    const Cell& cell(int row, int column) const { return cells_[row][column]; }
    int cursorRow() const { return state_.row; }
    int cursorColumn() const { return state_.column; }
    bool cursorVisible() const { return state_.cursorVisible; }
    // DECSCNM: every cell shown the other way round, its own renditions kept.
    bool screenReverse() const { return state_.screenReverse; }
    bool cursorKeysApplication() const { return state_.cursorKeys; }
    bool keypadApplication() const { return state_.keypad; }
    void setKeypadApplication(bool on) { state_.keypad = on; }

    // Rows changed since the last takeChangedRows(), one bit each (bit 0: the top row).
    u32 changedRows() const { return changed_; }
    u32 takeChangedRows() {
        const u32 rows = changed_;
        changed_ = 0;
        return rows;
    }

    // Bytes the terminal has to send back (answers to DA and DSR), oldest first.
    const u8* answer() const { return answer_; }
    int answerLength() const { return answerLength_; }
    void answerSent() { answerLength_ = 0; }

private:
    struct Saved {
        int row, column;
        Style style;
        Charset sets[2];
        u8 shift;
        bool origin;
    };

    void changed(int row) { changed_ |= u32(1) << row; }
    void changedFrom(int row) { changed_ |= ~((u32(1) << row) - 1) & ((u32(1) << kRows) - 1); }
    void blank(Cell& c, const Style& style) { c.ch = ' '; c.style = style; }
    void scrollUp(int top, int bottom, int n);
    void scrollDown(int top, int bottom, int n);
    void home();
    int topLimit() const;
    int bottomLimit() const;
    void say(const char* text);
    void sayNumber(int n);
    // Every control function that moves the cursor or edits at it ends a pending wrap.
    void endWrap() { state_.wrapPending = false; }

    Cell cells_[kRows][kColumns];
    // Everything RIS puts back besides the cells, in its power-on state.
    struct State {
        int row = 0, column = 0;
        bool wrapPending = false;  // the last column was written: the next printable byte wraps
                                   // first, when auto-wrap is on by then
        Style style;
        int top = 0, bottom = kRows - 1;  // the scrolling region, 0-based, inclusive
        bool origin = false, autoWrap = true, insert = false, newLine = false, cursorVisible = true;
        bool cursorKeys = false, keypad = false, screenReverse = false;
        // A bit a column: bit c % 8 of byte c / 8. The stops every 8 columns, from column 8.
        u8 tabStops[kColumns / 8] = {0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
        Charset sets[2] = {Charset::Ascii, Charset::Ascii};
        u8 shift = 0;
        Saved saved{0, 0, Style{}, {Charset::Ascii, Charset::Ascii}, 0, false};
    } state_;
    u32 changed_ = (u32(1) << kRows) - 1;
    u8 answer_[32] = {};
    int answerLength_ = 0;
};

}  // namespace kvterm
