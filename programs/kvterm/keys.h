// The PC's keys as a VT100 (and xterm, for the keys a VT100 lacks) sends them, and the
// command keys KVTERM keeps for itself. A key is what the BIOS's enhanced keyboard read
// (INT 16h AH=10h) gives: the scan code in the high byte, the character in the low one.
#pragma once
#include "platform/platform.h"

namespace kvterm {

enum class Command : u8 { None, Exit, Log, Break, SendFile, HangUp, Clear };

struct KeyAction {
    Command command = Command::None;
    u8 bytes[8] = {};  // what goes on the line
    u8 length = 0;
};

struct KeyModes {
    bool cursorKeysApplication = false;  // DECCKM: ESC O A instead of ESC [ A
    bool newLine = false;                // LNM: Enter sends CR LF
};

KeyAction translateKey(u16 key, KeyModes modes);

}  // namespace kvterm
