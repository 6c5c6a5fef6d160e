#!/usr/bin/python3
"""The reference terminal: pyte, an emulator nobody here wrote, fed the same bytes as KVTERM.

    reference_screen.py FILE...       each file's screen, cursor and answers, as cells
    reference_screen.py --pc FILE     the screen as the PC's video memory shows it: 24 rows
                                      of 80 character and attribute bytes, as hex lines

Cells are printed as KVTERM's screen model keeps them: one token a cell, the code page 437
character and then the foreground, background and rendition in hex (colour 8 is the
default; rendition bits 1 bold, 2 underline, 4 blink, 8 reverse, as the cell shows: the
screen's reverse video turns the last one round).

Where pyte and a VT100 differ, the VT100 holds, and the reference is corrected here, each
correction with its reason (the Vt100 class below). Everything else is pyte's own.
"""
import collections
import inspect
import re
import sys

import pyte
from pyte import charsets
from pyte import modes as mo

COLUMNS, ROWS = 80, 24
COLOURS = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
DEFAULT_COLOUR = 8

# The VT100's special graphics that code page 437 has no glyph for, as the PC shows them.
PC_GLYPHS = {"\u25c6": 0x04, "\u2260": 0xD8}
for picture in "\u2409\u240c\u240d\u240a\u2424\u240b":  # HT FF CR LF NL VT
    PC_GLYPHS[picture] = 0xFE
for scan in "\u23ba\u23bb\u23bc\u23bd":  # scan lines 1, 3, 7, 9
    PC_GLYPHS[scan] = 0xC4

# The sets as tables of the 256 first code points. The PC's characters from 80h up are code
# page 437's and no set changes them; pyte's own tables are the Linux console's, which do.
ASCII = "".join(chr(i) for i in range(256))
# The special graphics on 5Fh-7Eh, as pyte has them but for "h", the NL control picture,
# which pyte draws as a shade.
VT100_GRAPHICS = ASCII[:0x5F] + charsets.VT100_MAP[0x5F:0x7F] + ASCII[0x7F:]
VT100_GRAPHICS = VT100_GRAPHICS[:ord("h")] + "\u2424" + VT100_GRAPHICS[ord("h") + 1:]
# pyte has no British set: ASCII with the pound sign for "#".
BRITISH = ASCII[:ord("#")] + "\u00a3" + ASCII[ord("#") + 1:]
# A VT100 without the alternate character ROM takes its sets 1 and 2 for ASCII and the
# special graphics; pyte ignores both.
SETS = {"B": ASCII, "0": VT100_GRAPHICS, "A": BRITISH, "1": ASCII, "2": VT100_GRAPHICS}


class DenseLines(collections.defaultdict):
    def __contains__(self, line):
        return True

    def pop(self, line, *_):
        return super().pop(line) if dict.__contains__(self, line) else self.default_factory()


class Vt100(pyte.Screen):
    """pyte with the VT100's behaviour where the two differ.

    After a character in the last column pyte puts the cursor one column past it (x = 80);
    a VT100 keeps it on the last column with a wrap pending, which the next character takes
    and every control function that moves the cursor or edits at it ends. So before those
    the cursor is put back on the last column: a backspace then goes to column 79, the
    cursor-position report says 80, an erase or insert works on the last column.

    pyte 0.8 keeps no blink: SGR 5 and 25 are kept in its strikethrough slot, which no SGR
    KVTERM knows uses.
    """

    def __init__(self):
        super().__init__(COLUMNS, ROWS)
        self.answers = []
        self.write_process_input = self.answers.append

    def reset(self):
        super().reset()
        # pyte keeps only the lines it has touched, and moving lines in and out of the
        # region skips the others, which then keep what they showed; every line is one here.
        self.buffer = DenseLines(self.buffer.default_factory)
        self.margins = pyte.screens.Margins(0, self.lines - 1)
        self.screen_reverse = False
        # A VT100 starts with ASCII in G1 too; pyte, as the Linux console, with the graphics.
        self.g0_charset = self.g1_charset = ASCII
        self.savepoints = []
        self.save_cursor()

    def define_charset(self, code, mode):
        super().define_charset(code, mode)
        if code in SETS:
            if mode == "(":
                self.g0_charset = SETS[code]
            elif mode == ")":
                self.g1_charset = SETS[code]

    def select_graphic_rendition(self, *attrs, private=False):
        if private:  # CSI ? ... m is no SGR; pyte fails at it
            return
        translated, i = [], 0
        while i < len(attrs):
            a = attrs[i]
            if a in (38, 48):  # a colour's own numbers follow: 5 and one, or 2 and three
                n = 1 + (2 if attrs[i + 1:i + 2] == (5,) else 4 if attrs[i + 1:i + 2] == (2,) else 1)
                translated += attrs[i:i + n]
                i += n
                continue
            if a not in (9, 29):
                translated.append(a + 4 if a in (5, 25) else a)
            i += 1
        super().select_graphic_rendition(*translated)

    # pyte stops with an error at an erase with a parameter other than 0, 1, 2 (and clears
    # the screen for 3); a VT100 ignores them.
    # pyte's erase of whole lines gives the current attributes only to the cells written
    # before; every erased cell gets them.
    def erase_in_display(self, how=0, *args, **kwargs):
        if how in (0, 1, 2):
            self.last_column()
            super().erase_in_display(how)
            rows = {0: range(self.cursor.y + 1, self.lines), 1: range(self.cursor.y), 2: range(self.lines)}[how]
            for y in rows:
                for x in range(self.columns):
                    self.buffer[y][x] = self.cursor.attrs

    def erase_in_line(self, how=0, *args, **kwargs):
        if how in (0, 1, 2):
            self.last_column()
            super().erase_in_line(how)

    # Outside the scrolling region the cursor moves up and down to the screen's edge; pyte
    # pulls it onto the region's margin.
    def region(self):
        return self.margins or pyte.screens.Margins(0, self.lines - 1)

    def cursor_up(self, count=None, *_):
        self.last_column()
        top = self.region().top if self.cursor.y >= self.region().top else 0
        self.cursor.y = max(self.cursor.y - (count or 1), top)

    def cursor_down(self, count=None, *_):
        self.last_column()
        bottom = self.region().bottom if self.cursor.y <= self.region().bottom else self.lines - 1
        self.cursor.y = min(self.cursor.y + (count or 1), bottom)

    # A VT100 has one saved cursor, which DECRC restores as often as it is asked; pyte keeps
    # a stack that each DECRC pops. DECRC restores origin mode as it was saved and leaves
    # auto-wrap alone; pyte only ever sets the two. Before any DECSC the saved cursor is
    # the power-on one.
    def save_cursor(self):
        self.last_column()
        self.savepoints.clear()
        super().save_cursor()
        self.saved_cursor = (self.cursor.x, self.cursor.y, self.cursor.attrs)

    def restore_cursor(self):
        saved = self.savepoints[-1]
        x, y, attrs = self.saved_cursor
        wrap = mo.DECAWM in self.mode
        super().restore_cursor()
        self.savepoints.append(saved)
        if not saved.origin:
            self.mode.discard(mo.DECOM)
        if wrap:
            self.mode.add(mo.DECAWM)
        else:
            self.mode.discard(mo.DECAWM)
        self.cursor = pyte.screens.Cursor(x, y, attrs)
        self.cursor.hidden = mo.DECTCEM not in self.mode

    # KVTERM has 80 columns: DECCOLM clears the screen and the region and homes the cursor,
    # as a VT100 does when it changes width, and the width stays (pyte goes to 132). The
    # screen's reverse video (DECSCNM) shows every cell the other way round while it is on,
    # its own renditions kept; pyte turns the reverse rendition of the cells there are on and
    # off, which loses those that had their own.
    def set_mode(self, *modes, **kwargs):
        self.modes(True, modes, kwargs)

    def reset_mode(self, *modes, **kwargs):
        self.modes(False, modes, kwargs)

    def modes(self, on, modes, kwargs):
        rest = []
        for m in modes:
            if kwargs.get("private") and m == 3:
                self.margins = pyte.screens.Margins(0, self.lines - 1)
                self.erase_in_display(2)
                self.cursor_position()
            elif kwargs.get("private") and m == 5:
                self.screen_reverse = on
            else:
                rest.append(m)
        if rest:
            (super().set_mode if on else super().reset_mode)(*rest, **kwargs)

    # In origin mode a position beyond the region puts the cursor on its margin; pyte
    # ignores the sequence.
    def cursor_position(self, line=None, column=None, *_):
        if self.margins is not None and mo.DECOM in self.mode:
            line = min(line or 1, self.margins.bottom - self.margins.top + 1)
        super().cursor_position(line, column)

    # VPA in origin mode: pyte adds the top margin and then keeps the cursor in the region.
    def cursor_to_line(self, line=None, *_):
        self.last_column()
        top, bottom = self.region() if mo.DECOM in self.mode else (0, self.lines - 1)
        self.cursor.y = min(max(top + (line or 1) - 1, top), bottom)

    # DECSTBM's parameters of 0 are the screen's edges, as missing ones are; pyte takes them
    # as line 1 and ignores the region.
    # The region is always set here, the whole screen at the least: pyte fails at VPA and
    # DSR 6 in origin mode without one.
    def set_margins(self, top=None, bottom=None, *_):
        super().set_margins(top or 1, bottom or self.lines)

    # pyte's insert moves the last column's cell to a column past the screen's edge, from
    # where a delete brings it back.
    def insert_characters(self, count=None, *_):
        self.last_column()
        super().insert_characters(count)
        line = self.buffer[self.cursor.y]
        for x in [x for x in line if x >= self.columns]:
            del line[x]

    # HTS with a wrap pending sets the stop on the last column, not past it.
    def set_tab_stop(self):
        self.tabstops.add(min(self.cursor.x, self.columns - 1))

    # The cursor-position report with a wrap pending names the last column, and the wrap
    # stays pending.
    def report_device_status(self, mode=None, *_):
        x = self.cursor.x
        self.last_column()
        super().report_device_status(mode)
        self.cursor.x = x

    def last_column(self):
        if self.cursor.x >= self.columns:
            self.cursor.x = self.columns - 1


def corrected(name, ends_wrap):
    method = getattr(pyte.Screen, name)
    code = method.__code__
    most = None if code.co_flags & inspect.CO_VARARGS else code.co_argcount - 1

    def vt100(self, *args, **kwargs):
        if ends_wrap:
            self.last_column()
        # pyte stops with an error at a control sequence with more parameters than it
        # takes; a VT100 ignores the extra ones.
        return method(self, *(args if most is None else args[:most]), **kwargs)

    setattr(Vt100, name, vt100)


ENDS_WRAP = ["backspace", "cursor_back", "cursor_forward", "cursor_up1", "cursor_down1",
             "cursor_to_line", "linefeed", "index", "reverse_index", "tab", "delete_characters",
             "erase_characters", "insert_lines", "delete_lines"]
for _name in set(ENDS_WRAP) | set(pyte.Stream.csi.values()):
    if not hasattr(Vt100, _name) or getattr(Vt100, _name) is getattr(pyte.Screen, _name, None):
        corrected(_name, _name in ENDS_WRAP)


class Vt100Stream(pyte.Stream):
    """pyte's parser with the VT100's escape sequences where they differ: NEL (ESC E) is a
    carriage return and a line feed, where pyte gives the line feed alone; DECID (ESC Z)
    answers as DA does, where pyte ignores it."""

    escape = dict(pyte.Stream.escape, E="next_line", Z="report_device_attributes")
    events = pyte.Stream.events | {"next_line"}


def next_line(self):
    self.carriage_return()
    self.index()


Vt100.next_line = next_line


# What pyte's parser reads wrongly, taken out before pyte sees it:
# - control sequences with intermediate bytes (CSI 0 % m) or a private marker other than "?"
#   (CSI > c): pyte knows neither, ends the sequence early and draws the rest, or answers a
#   DA it was not asked; a VT100 ignores them whole;
# - escape sequences with intermediates other than "(", ")" and "#" (the G2 and G3
#   designations ESC * B and ESC + B, ESC % G): pyte draws their final byte, or changes its
#   decoding; a VT100 ignores them;
# - DCS, SOS, PM and APC strings (up to ST, BEL, CAN, SUB or the next ESC): pyte draws their
#   contents; KVTERM drops them as ECMA-48 has it, and so do the DEC terminals after the VT100.
IGNORED = [re.compile(rb"\x1b\[[\x30-\x3f]*[\x20-\x2f]+[\x40-\x7e]"),
           re.compile(rb"\x1b\[[<=>][\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]"),
           re.compile(rb"\x1b[\x20-\x22\x24-\x27\x2a-\x2f]+[\x30-\x7e]"),
           re.compile(rb"\x1b[P_^X][^\x1b\x07\x18\x1a]*\x07?")]


def run(data):
    for pattern in IGNORED:
        data = pattern.sub(b"", data)
    screen = Vt100()
    stream = Vt100Stream(screen)
    stream.use_utf8 = False  # the PC's 8-bit line: bytes are code page 437 characters
    stream.feed(data.decode("cp437"))
    return screen


def pc_char(data):
    if data in PC_GLYPHS:
        return PC_GLYPHS[data]
    return data.encode("cp437")[0]


def colour(name):
    return COLOURS.index(name) if name in COLOURS else DEFAULT_COLOUR


def model_cell(c, screen):
    reverse = c.reverse != screen.screen_reverse
    rendition = (c.bold and 1) | (c.underscore and 2) | (c.strikethrough and 4) | (reverse and 8)
    return "%02x%x%x%x" % (pc_char(c.data), colour(c.fg), colour(c.bg), rendition)


def cursor(screen):
    return min(screen.cursor.x, COLUMNS - 1)


def print_model(path):
    with open(path, "rb") as f:
        screen = run(f.read())
    print("screen " + path)
    print("cursor %d %d %d" % (screen.cursor.y, cursor(screen), 0 if screen.cursor.hidden else 1))
    for y in range(ROWS):
        print(" ".join(model_cell(screen.buffer[y][x], screen) for x in range(COLUMNS)))
    print("answer " + "".join(screen.answers).encode("cp437").hex())


# The PC's attribute byte for a cell, as KVTERM's renderer makes it: the colours in the PC's
# order (its blue and red are swapped against ANSI's), light grey on black for the default,
# bold as the bright foreground, underline as cyan text on a default foreground,
# reverse swapping the two, blink as bit 7.
PC_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]


def pc_attribute(c, screen):
    fg = 7 if colour(c.fg) == DEFAULT_COLOUR else PC_COLOUR[colour(c.fg)]
    bg = 0 if colour(c.bg) == DEFAULT_COLOUR else PC_COLOUR[colour(c.bg)]
    if c.underscore and colour(c.fg) == DEFAULT_COLOUR:
        fg = 3
    if c.reverse != screen.screen_reverse:
        fg, bg = bg, fg
    if c.bold:
        fg |= 8
    return bg << 4 | fg | (0x80 if c.strikethrough else 0)


def print_pc(path):
    with open(path, "rb") as f:
        screen = run(f.read())
    print("cursor %d %d" % (screen.cursor.y, cursor(screen)))
    for y in range(ROWS):
        row = bytearray()
        for x in range(COLUMNS):
            c = screen.buffer[y][x]
            row += bytes([pc_char(c.data), pc_attribute(c, screen)])
        print(row.hex())


if __name__ == "__main__":
    if sys.argv[1] == "--pc":
        print_pc(sys.argv[2])
    else:
        for p in sys.argv[1:]:
            print_model(p)
