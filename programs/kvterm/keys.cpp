#include "programs/kvterm/keys.h"

namespace kvterm {

namespace {

// Scan codes of the keys that send sequences, and of the command keys (with Alt).
constexpr u8 kScanEnter = 0x1C, kScanKeypadEnter = 0xE0;
constexpr u8 kScanUp = 0x48, kScanDown = 0x50, kScanRight = 0x4D, kScanLeft = 0x4B;
constexpr u8 kScanHome = 0x47, kScanEnd = 0x4F, kScanPageUp = 0x49, kScanPageDown = 0x51;
constexpr u8 kScanInsert = 0x52, kScanDelete = 0x53, kScanF1 = 0x3B, kScanF4 = 0x3E;
constexpr u8 kScanBackspace = 0x0E;
constexpr u8 kScanAltX = 0x2D, kScanAltL = 0x26, kScanAltB = 0x30, kScanAltS = 0x1F, kScanAltH = 0x23,
             kScanAltC = 0x2E;
// The enhanced read gives the grey keys' character as E0h, the others' as 00h.
constexpr u8 kExtended = 0x00, kGreyExtended = 0xE0;

constexpr u8 kEsc = 0x1B, kCr = 0x0D, kLf = 0x0A;

KeyAction bytes(const char* text) {
    KeyAction a;
    for (; *text && a.length < sizeof a.bytes; ++text) a.bytes[a.length++] = u8(*text);
    return a;
}

KeyAction command(Command c) {
    KeyAction a;
    a.command = c;
    return a;
}

// ESC [ or, for the cursor keys in application mode, ESC O, then the final.
KeyAction cursorKey(char final, bool application) {
    const char text[] = {char(kEsc), application ? 'O' : '[', final, 0};
    return bytes(text);
}

}  // namespace

KeyAction translateKey(u16 key, KeyModes modes) {
    const u8 scan = highByte(key), ch = lowByte(key);
    if (ch == kCr && (scan == kScanEnter || scan == kScanKeypadEnter)) {
        const char text[] = {char(kCr), modes.newLine ? char(kLf) : char(0), 0};
        return bytes(text);
    }
    // Backspace sends DEL, as xterm and the Linux console's keyboard do: what a Linux line's
    // erase character is unless told otherwise.
    if (scan == kScanBackspace && ch == 0x08) return bytes("\x7f");
    if (ch != kExtended && ch != kGreyExtended) {
        KeyAction a;
        a.bytes[0] = ch;
        a.length = 1;
        return a;
    }
    switch (scan) {
    case kScanUp: return cursorKey('A', modes.cursorKeysApplication);
    case kScanDown: return cursorKey('B', modes.cursorKeysApplication);
    case kScanRight: return cursorKey('C', modes.cursorKeysApplication);
    case kScanLeft: return cursorKey('D', modes.cursorKeysApplication);
    case kScanHome: return cursorKey('H', modes.cursorKeysApplication);
    case kScanEnd: return cursorKey('F', modes.cursorKeysApplication);
    case kScanInsert: return bytes("\x1b[2~");
    case kScanDelete: return bytes("\x1b[3~");
    case kScanPageUp: return bytes("\x1b[5~");
    case kScanPageDown: return bytes("\x1b[6~");
    case kScanAltX: return command(Command::Exit);
    case kScanAltL: return command(Command::Log);
    case kScanAltB: return command(Command::Break);
    case kScanAltS: return command(Command::SendFile);
    case kScanAltH: return command(Command::HangUp);
    case kScanAltC: return command(Command::Clear);
    default: break;
    }
    if (scan >= kScanF1 && scan <= kScanF4) {
        const char text[] = {char(kEsc), 'O', char('P' + scan - kScanF1), 0};
        return bytes(text);
    }
    return KeyAction{};
}

}  // namespace kvterm
