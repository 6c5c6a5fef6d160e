// Watches the line for a ZMODEM sender's start: its first header, ZRQINIT in hex, begins
// "**", ZDLE (18h), 'B', "00".
#pragma once
#include "platform/platform.h"

namespace kvterm {

class ZmodemStart {
public:
    // Whether this byte completes the start.
    bool feed(u8 byte);

private:
    u8 matched_ = 0;
};

}  // namespace kvterm
