// The PC's keys, as the BIOS's enhanced read gives them, against the bytes a VT100 (xterm for
// the keys a VT100 has not) sends, and the command keys.
#include <gtest/gtest.h>

#include <string>

#include "programs/kvterm/keys.h"

namespace {

using kvterm::Command;
using kvterm::KeyModes;
using kvterm::translateKey;

// The string is built from pointer and length, so the bytes need no closing zero and a key that
// sends nothing compares equal to "".
std::string sent(u16 key, KeyModes modes = {}) {
    const auto a = translateKey(key, modes);
    return std::string(reinterpret_cast<const char*>(a.bytes), a.length);
}

struct KeyCase {
    const char* name;
    // The scan code is the high byte and the character the low one: 0x1E61 is scan code 1Eh with
    // 61h, 'a'.
    u16 key;  // scan code, character
    const char* normal;
    const char* application;  // with DECCKM set
};

TEST(Keys, SendWhatAVt100Sends) {
    // Backspace and Ctrl-H both carry 08h, yet one sends 7Fh and the other 08h, so the scan code
    // (0Eh or 23h) has to decide. Up stands twice because its low byte may be 00h or E0h.
    const KeyCase cases[] = {
        {"a", 0x1E61, "a", "a"},
        {"shift-A", 0x1E41, "A", "A"},
        {"Enter", 0x1C0D, "\r", "\r"},
        {"keypad Enter", 0xE00D, "\r", "\r"},
        {"Backspace", 0x0E08, "\x7f", "\x7f"},
        {"Ctrl-H", 0x2308, "\x08", "\x08"},
        {"Tab", 0x0F09, "\t", "\t"},
        {"Esc", 0x011B, "\x1b", "\x1b"},
        {"Ctrl-C", 0x2E03, "\x03", "\x03"},
        {"Up", 0x4800, "\x1b[A", "\x1bOA"},
        {"grey Up", 0x48E0, "\x1b[A", "\x1bOA"},
        {"Down", 0x5000, "\x1b[B", "\x1bOB"},
        {"Right", 0x4D00, "\x1b[C", "\x1bOC"},
        {"Left", 0x4BE0, "\x1b[D", "\x1bOD"},
        {"Home", 0x47E0, "\x1b[H", "\x1bOH"},
        {"End", 0x4FE0, "\x1b[F", "\x1bOF"},
        {"PgUp", 0x49E0, "\x1b[5~", "\x1b[5~"},
        {"PgDn", 0x51E0, "\x1b[6~", "\x1b[6~"},
        {"Insert", 0x52E0, "\x1b[2~", "\x1b[2~"},
        {"Delete", 0x53E0, "\x1b[3~", "\x1b[3~"},
        {"F1", 0x3B00, "\x1bOP", "\x1bOP"},
        {"F2", 0x3C00, "\x1bOQ", "\x1bOQ"},
        {"F3", 0x3D00, "\x1bOR", "\x1bOR"},
        {"F4", 0x3E00, "\x1bOS", "\x1bOS"},
        {"F5, which a VT100 lacks", 0x3F00, "", ""},
        {"Ctrl-Break's empty word", 0x0000, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sent(c.key), c.normal) << c.name;
        // KeyModes is filled by position: cursor-key mode first, new-line mode second. In the
        // table only the arrows, Home and End change with the first, from ESC [ to ESC O.
        EXPECT_EQ(sent(c.key, KeyModes{true, false}), c.application) << c.name << " in application mode";
        EXPECT_EQ(translateKey(c.key, {}).command, Command::None) << c.name;
    }
}

TEST(Keys, EnterSendsCrLfInNewLineMode) { EXPECT_EQ(sent(0x1C0D, KeyModes{false, true}), "\r\n"); }

// The zero low byte tells these from Ctrl keys on the same scan code: 0x2E00 is the Clear command,
// while 0x2E03 above sends 03h.
TEST(Keys, AltKeysAreCommandsAndSendNothing) {
    const struct {
        u16 key;
        Command command;
    } cases[] = {{0x2D00, Command::Exit},     {0x2600, Command::Log},    {0x3000, Command::Break},
                 {0x1F00, Command::SendFile}, {0x2300, Command::HangUp}, {0x2E00, Command::Clear}};
    for (const auto& c : cases) {
        const auto a = translateKey(c.key, {});
        EXPECT_EQ(a.command, c.command) << std::hex << c.key;
        EXPECT_EQ(a.length, 0) << std::hex << c.key;
    }
}

}  // namespace
