/*
 * Decodes the line's bytes, one per feed(), into calls on a Screen. The state kept between calls
 * lets a sequence arrive in pieces. Plain bytes are printed; after ESC, escape() either acts at
 * once or opens a string or a control sequence, whose parameters gather in params_ until the final
 * byte hands them to csi(). CAN, SUB and ESC are tested before the state, so they break off
 * whatever is under way.
 */
#include "programs/kvterm/vt_parser.h"

namespace kvterm {

namespace {
constexpr u8 kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kDel = 0x7F, kBel = 0x07;
}

void Parser::feed(u8 byte, Screen& screen) {
    if (byte == kCan || byte == kSub) {
        state_ = State::Ground;
        return;
    }
    // ESC ends a string too: ESC \ is its terminator, ST, which then does nothing.
    if (byte == kEsc) {
        state_ = State::Escape;
        intermediate_ = 0;
        return;
    }
    if (state_ == State::String) {
        // A string also ends at BEL, as xterm's OSC does; anything else in it, controls
        // included, is its own.
        if (byte == kBel) state_ = State::Ground;
        return;
    }
    // A control inside a sequence acts at once and the state stays, so ESC [ 2 BS C steps back one
    // column and then forward two.
    if (byte < 0x20) {
        control(byte, screen);
        return;
    }
    if (byte == kDel) return;
    switch (state_) {
    case State::Ground: screen.print(byte); break;
    case State::Escape:
        if (byte < 0x30) {
            intermediate_ = byte;
            state_ = State::EscapeIntermediate;
        } else {
            // Ground is set before the call, because escape() may choose Csi or String, which a
            // later assignment would undo.
            state_ = State::Ground;
            escape(byte, screen);
        }
        break;
    case State::EscapeIntermediate:
        if (byte >= 0x30) {
            state_ = State::Ground;
            escapeIntermediate(byte, screen);
        }
        break;
    case State::Csi:
        if (byte >= '0' && byte <= '9') {
            if (paramCount_ < kMostParams) {
                // The slot may still hold a number from an earlier sequence, so the first digit
                // clears it.
                if (!paramStarted_) {
                    params_[paramCount_] = 0;
                    paramStarted_ = true;
                }
                // 24 builds up as 2, then 2 * 10 + 4. Larger values are held at kMostParamValue.
                const u16 v = u16(params_[paramCount_] * 10 + (byte - '0'));
                params_[paramCount_] = v > kMostParamValue ? kMostParamValue : v;
            }
        } else if (byte == ';') {
            // Once kMostParams are filled, further ones are read and dropped, and the sequence
            // still runs.
            if (paramCount_ < kMostParams) {
                // An empty parameter is stored as 0: ESC [ ;5H gives 0 and 5, which param() turns
                // into row 1, column 5.
                if (!paramStarted_) params_[paramCount_] = 0;
                ++paramCount_;
            }
            paramStarted_ = false;
        } else if (byte >= 0x3C && byte <= 0x3F) {
            // A private marker counts only before the parameters.
            if (paramCount_ == 0 && !paramStarted_ && privateMarker_ == 0) privateMarker_ = byte;
            else state_ = State::CsiIgnore;
        } else if (byte < 0x30) {
            // Intermediates: no sequence of this terminal has them.
            state_ = State::CsiIgnore;
        } else if (byte == ':') {
            state_ = State::CsiIgnore;
        } else {
            // Counts the last number, which no semicolon closed. ESC [ m leaves the count at 0.
            if (paramStarted_ && paramCount_ < kMostParams) ++paramCount_;
            state_ = State::Ground;
            csi(byte, screen);
        }
        break;
    case State::CsiIgnore:
        // Parameters of an ignored sequence are swallowed up to its final byte, so that they are
        // not printed as text.
        if (byte >= 0x40) state_ = State::Ground;
        break;
    default: break;
    }
}

void Parser::control(u8 byte, Screen& screen) {
    switch (byte) {
    case 0x08: screen.backspace(); break;
    case 0x09: screen.tab(); break;
    case 0x0A:
    case 0x0B:
    case 0x0C: screen.lineFeed(); break;
    case 0x0D: screen.carriageReturn(); break;
    case 0x0E: screen.shiftOut(); break;
    case 0x0F: screen.shiftIn(); break;
    default: break;  // NUL, BEL and the rest change nothing on the screen
    }
}

void Parser::startCsi() {
    state_ = State::Csi;
    privateMarker_ = 0;
    paramCount_ = 0;
    paramStarted_ = false;
}

void Parser::escape(u8 final, Screen& screen) {
    switch (final) {
    case '[': startCsi(); break;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_': state_ = State::String; break;
    case '7': screen.saveCursor(); break;
    case '8': screen.restoreCursor(); break;
    case 'D': screen.index(); break;
    case 'E': screen.nextLine(); break;
    case 'M': screen.reverseIndex(); break;
    case 'H': screen.setTabStop(); break;
    case 'Z': screen.identify(); break;
    case 'c': screen.reset(); break;
    case '=': screen.setKeypadApplication(true); break;
    case '>': screen.setKeypadApplication(false); break;
    default: break;
    }
}

void Parser::escapeIntermediate(u8 final, Screen& screen) {
    if (intermediate_ == '#') {
        if (final == '8') screen.alignmentFill();
        return;
    }
    if (intermediate_ != '(' && intermediate_ != ')') return;
    const int set = intermediate_ == '(' ? 0 : 1;
    if (final == '0' || final == '2') screen.designate(set, Charset::LineDrawing);
    else if (final == 'A') screen.designate(set, Charset::British);
    else if (final == 'B' || final == '1') screen.designate(set, Charset::Ascii);
}

int Parser::param(int i, int otherwise) const {
    // A missing parameter and a written 0 get the same default, so ESC [ 0 A moves up one row.
    return i < paramCount_ && params_[i] != 0 ? params_[i] : otherwise;
}

void Parser::csi(u8 final, Screen& screen) {
    if (privateMarker_ == '?') {
        // One sequence may switch several modes. Other finals after ? are dropped here, so ESC [ ?
        // J does not erase.
        if (final == 'h' || final == 'l')
            for (int i = 0; i < paramCount_; ++i) screen.setMode(params_[i], true, final == 'h');
        return;
    }
    // Keeps ESC [ > c from being answered as a plain device attributes request.
    if (privateMarker_ != 0) return;
    switch (final) {
    case 'A': screen.cursorUp(param(0, 1)); break;
    case 'B':
    case 'e': screen.cursorDown(param(0, 1)); break;
    case 'C':
    case 'a': screen.cursorForward(param(0, 1)); break;
    case 'D': screen.cursorBack(param(0, 1)); break;
    case 'E':
        screen.cursorDown(param(0, 1));
        screen.carriageReturn();
        break;
    case 'F':
        screen.cursorUp(param(0, 1));
        screen.carriageReturn();
        break;
    case 'G':
    case '`': screen.cursorColumn(param(0, 1)); break;
    case 'd': screen.cursorRow(param(0, 1)); break;
    case 'H':
    case 'f': screen.cursorPosition(param(0, 1), param(1, 1)); break;
    // The default is 0 here, as how is a choice and not a count: 0 erases from the cursor on.
    case 'J': screen.eraseInDisplay(param(0, 0)); break;
    case 'K': screen.eraseInLine(param(0, 0)); break;
    case 'X': screen.eraseCharacters(param(0, 1)); break;
    case 'L': screen.insertLines(param(0, 1)); break;
    case 'M': screen.deleteLines(param(0, 1)); break;
    case '@': screen.insertCharacters(param(0, 1)); break;
    case 'P': screen.deleteCharacters(param(0, 1)); break;
    case 'g': screen.clearTabStops(param(0, 0)); break;
    // Without parameters both are 0, which setMargins() reads as the whole screen.
    case 'r': screen.setMargins(param(0, 0), param(1, 0)); break;
    case 'h':
    case 'l':
        for (int i = 0; i < paramCount_; ++i) screen.setMode(params_[i], false, final == 'h');
        break;
    // The raw list goes over, since selectRendition() gives 0 and an empty list a meaning of their
    // own.
    case 'm': screen.selectRendition(params_, paramCount_); break;
    case 'n': screen.deviceStatus(param(0, 0)); break;
    case 'c':
        if (param(0, 0) == 0) screen.identify();
        break;
    case 's': screen.saveCursor(); break;
    case 'u': screen.restoreCursor(); break;
    default: break;
    }
}

}  // namespace kvterm
