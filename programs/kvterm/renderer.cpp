/*
 * Turns the screen model's cells into character and attribute words and writes them to video
 * memory. drawRows() takes a bit mask of rows and asks pcAttribute() for each cell's colours;
 * drawStatusLine() fills the row beneath on its own, without the model.
 */
#include "programs/kvterm/renderer.h"

namespace kvterm {

namespace {

// ANSI numbers red 1 and blue 4; the PC's attribute has blue in bit 0 and red in bit 2.
constexpr u8 kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr u8 kLightGrey = 7, kBlack = 0, kCyan = 3, kBright = 0x08, kBlinkBit = 0x80;
constexpr u8 kStatusAttribute = kCyan << 4 | kBlack;

}  // namespace

u8 pcAttribute(const Style& style, bool screenReverse) {
    u8 fg = style.foreground == kDefaultColour ? kLightGrey : kPcColour[style.foreground & 7];
    u8 bg = style.background == kDefaultColour ? kBlack : kPcColour[style.background & 7];
    if ((style.rendition & kUnderline) && style.foreground == kDefaultColour) fg = kCyan;
    // A reversed cell on a reversed screen is swapped twice, that is not at all. With just one of
    // the two set, the default 07h becomes 70h.
    if (bool(style.rendition & kReverse) != screenReverse) {
        const u8 t = fg;
        fg = bg;
        bg = t;
    }
    // Set after the swap, so bold brightens whichever colour ended in front: bold and reversed
    // defaults give 78h.
    if (style.rendition & kBold) fg |= kBright;
    return u8(bg << 4 | fg | (style.rendition & kBlink ? kBlinkBit : 0));
}

void drawRows(const Screen& screen, u32 rows, FarPtr video) {
    const bool reverse = screen.screenReverse();
    for (int r = 0; r < kRows; ++r) {
        if (!(rows & (u32(1) << r))) continue;
        FarPtr at = video + u16(r * kRowBytes);
        for (int c = 0; c < kColumns; ++c, at = at + 2) {
            const Cell& cell = screen.cell(r, c);
            platform::farWriteWord(at, makeWord(pcAttribute(cell.style, reverse), cell.ch));
        }
    }
}

void drawStatusLine(const char* text, FarPtr video) {
    FarPtr at = video + u16(kRows * kRowBytes);
    for (int c = 0; c < kColumns; ++c, at = at + 2) {
        // At the closing 0 the pointer stops, and blanks fill the rest of the row.
        const u8 ch = *text ? u8(*text++) : u8(' ');
        platform::farWriteWord(at, makeWord(kStatusAttribute, ch));
    }
}

}  // namespace kvterm
