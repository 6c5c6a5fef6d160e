// The screen model shown in the PC's text-mode video memory: 80 columns by 24 rows of
// character and attribute words from the top of the screen, the status line below them.
// Only the rows that changed are written, and only when asked: a burst of bytes from the
// line is parsed whole first and drawn once.
#pragma once
#include "programs/kvterm/screen.h"

namespace kvterm {

// The colour text screen, and the monochrome one.
constexpr FarPtr kColourText{0x0000, 0xB800};
constexpr FarPtr kMonochromeText{0x0000, 0xB000};
constexpr u16 kRowBytes = kColumns * 2;

// The PC attribute byte of a cell: the colours in the PC's order, light grey on black for the
// defaults, bold as the bright foreground, underline as cyan text (on the default
// foreground; a coloured one keeps its colour), reverse swapping the two, blink as bit 7.
u8 pcAttribute(const Style& style, bool screenReverse);

// Writes the rows whose bits are set in `rows` (bit 0 the top row) to video memory.
void drawRows(const Screen& screen, u32 rows, FarPtr video);

// The status line, the 25th row: text (up to 80 characters, padded with blanks) in black on
// cyan.
void drawStatusLine(const char* text, FarPtr video);

}  // namespace kvterm
