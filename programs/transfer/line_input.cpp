/*
 * Reads the channel again only once each buffered byte is taken, so a stop or timeout is noticed
 * only when the buffer is empty.
 */
#include "programs/transfer/line_input.h"

namespace transfer {

int LineInput::next(u16 ticks, bool heedStop) {
    for (const u16 start = c_.ticks(c_.context); at_ == used_;) {
        if (heedStop && c_.stopAsked(c_.context)) return kStopped;
        used_ = c_.read(c_.context, bytes_, sizeof bytes_);
        at_ = 0;
        if (used_ == 0 && u16(c_.ticks(c_.context) - start) >= ticks) return kTimeout;
    }
    return bytes_[at_++];
}

}  // namespace transfer
