/*
 * Turns a line format such as "8N1" into line control bits and back, the word length in bits 1-0,
 * the stop bits in bit 2 and the parity in bits 4-3.
 */
#include "programs/common/line_format.h"

namespace {

constexpr u8 kTwoStopBits = 0x04;
constexpr u8 kOddParity = 0x08, kEvenParity = 0x18, kParityBits = 0x18;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool parseLineFormat(const char* text, u8& bits) {
    const char length = text[0];
    if (length < '5' || length > '8') return false;
    const char parity = upper(text[1]);
    const char stop = text[2];
    if (text[3] != 0 || (stop != '1' && stop != '2')) return false;
    u8 parityBits;
    switch (parity) {
    case 'N': parityBits = 0x00; break;
    case 'O': parityBits = kOddParity; break;
    case 'E': parityBits = kEvenParity; break;
    default: return false;
    }
    // Reached only once every character has passed, so a refused text leaves bits as it was. "7E2"
    // gives 02h | 04h | 18h = 1Eh.
    bits = u8((length - '5') | (stop == '2' ? kTwoStopBits : 0) | parityBits);
    return true;
}

void formatLineFormat(u8 bits, char text[4]) {
    text[0] = char('5' + (bits & 0x03));
    const u8 parity = bits & kParityBits;
    // Bits 4-3 holding 10h, which the parser never produces, come out as N.
    text[1] = parity == kEvenParity ? 'E' : parity == kOddParity ? 'O' : 'N';
    text[2] = bits & kTwoStopBits ? '2' : '1';
    text[3] = 0;
}
