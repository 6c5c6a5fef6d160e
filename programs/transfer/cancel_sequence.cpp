/*
 * Sends eight CANs and eight backspaces in a single channel write, whose result is the caller's
 * answer.
 */
#include "programs/transfer/cancel_sequence.h"

namespace transfer {

bool sendCancelSequence(const Channel& c) {
    constexpr u8 kCan = 0x18, kBackspace = 0x08;
    u8 bytes[16];
    for (int i = 0; i < 8; ++i) bytes[i] = kCan;
    for (int i = 8; i < 16; ++i) bytes[i] = kBackspace;
    return c.write(c.context, bytes, sizeof bytes);
}

}  // namespace transfer
