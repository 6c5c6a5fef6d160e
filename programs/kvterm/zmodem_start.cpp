#include "programs/kvterm/zmodem_start.h"

namespace kvterm {

namespace {
constexpr u8 kStart[] = {'*', '*', 0x18, 'B', '0', '0'};
}

bool ZmodemStart::feed(u8 byte) {
    if (byte == kStart[matched_]) {
        if (++matched_ == sizeof kStart) {
            matched_ = 0;
            return true;
        }
        return false;
    }
    // A third '*' still leaves the last two matched.
    matched_ = byte == '*' ? (matched_ == 2 ? 2 : 1) : 0;
    return false;
}

}  // namespace kvterm
