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

class Screen {
public:
    Screen() { reset(); }

    // The power-on state (RIS): blank, cursor home, default modes, stops every 8 columns.
    void reset();

    // A printable byte (20h-7Eh through the character set in use, 80h-FFh as code page 437).
    void print(u8 byte);

    // C0 controls.
    void backspace();
    void tab();
    void lineFeed();  // LF, VT and FF: an index, with a carriage return when LNM is set
    void carriageReturn();
    void shiftOut() { shift_ = 1; }
    void shiftIn() { shift_ = 0; }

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
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }
    // DECSCNM: every cell shown the other way round, its own renditions kept.
    bool screenReverse() const { return screenReverse_; }
    bool cursorKeysApplication() const { return cursorKeys_; }
    bool keypadApplication() const { return keypad_; }
    void setKeypadApplication(bool on) { keypad_ = on; }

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
    void endWrap() { wrapPending_ = false; }

    Cell cells_[kRows][kColumns];
    int row_, column_;
    bool wrapPending_;  // the last column was written: the next printable byte wraps first,
                        // when auto-wrap is on by then
    Style style_;
    int top_, bottom_;  // the scrolling region, 0-based, inclusive
    bool origin_, autoWrap_, insert_, newLine_, cursorVisible_, cursorKeys_, keypad_, screenReverse_;
    bool tabStops_[kColumns];
    Charset sets_[2];
    u8 shift_;
    Saved saved_;
    u32 changed_;
    u8 answer_[32];
    int answerLength_;
};

}  // namespace kvterm
