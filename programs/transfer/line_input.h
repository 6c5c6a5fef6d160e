// The bytes a channel gives, taken one at a time from reads of many, for the protocols'
// readers.
#pragma once
#include "programs/transfer/channel.h"

namespace transfer {

class LineInput {
public:
    // What `next` gives besides a byte.
    static constexpr int kTimeout = -1;
    static constexpr int kStopped = -3;  // the user asked to stop

    explicit LineInput(const Channel& c) : c_(c) {}
    // It reads through its owner's channel: a copy would too.
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

    // The next byte; kTimeout once none has come for `ticks`; kStopped when the user asks to
    // stop, unless `heedStop` is false.
    int next(u16 ticks, bool heedStop = true);
    // Gives back the byte `next` gave last.
    void unread() { --at_; }

private:
    const Channel& c_;
    u8 bytes_[256];
    u16 used_ = 0, at_ = 0;
};

}  // namespace transfer
