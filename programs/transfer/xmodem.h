// XMODEM and YMODEM, both ends: blocks of 128 or 1024 bytes, numbered, with a checksum or a
// CRC-16, each answered by ACK or NAK and sent again on a NAK or a time-out. YMODEM is the
// batch form: a block 0 before each file carries its name, length and date, and an empty
// one ends the batch. Time-outs count per byte and per block, never per file, so a line at
// 110 baud works as one at 115200. Portable; it touches nothing but its Channel.
//
//     transfer::Xmodem x(channel, {.batch = true});
//     receive:  o = x.receive(sink);
//     send:     o = x.sendBegin(); for each file: o = x.sendFile(source); o = x.sendEnd();
//     on the user's stop from outside (a break hook):  x.cancel();
#pragma once
#include "programs/transfer/channel.h"
#include "programs/transfer/line_input.h"

namespace transfer {

struct XmodemOptions {
    bool batch = false;      // YMODEM: names, lengths and dates in block 0, several files
    bool bigBlocks = false;  // sender: 1024-byte blocks (always, with batch)
    bool checksum = false;   // receiver: ask for the checksum, not the CRC (old senders)
    // The line's rate, for how long a block takes on it: the wait for its answer starts
    // only once it can have gone. 0: as fast as the waits' own slack covers.
    u32 baud = 0;
};

class Xmodem {
public:
    static constexpr u16 kBlock = 1024;

    explicit Xmodem(const Channel& c, XmodemOptions o = {}) : c_(c), options_(o) {
        if (o.batch) options_.bigBlocks = true;
    }

    // Without batch, one file, offered to the sink with no name and no length.
    Outcome receive(const FileSink& sink);

    Outcome sendBegin();
    Outcome sendFile(const FileSource& source);
    Outcome sendEnd();
    // The receiver refused the file: never, these protocols cannot say so.
    bool skipped() const { return false; }

    // Tells the other end the transfer is off (CAN bytes), at once.
    void cancel();
    u16 retries() const { return retries_; }

private:
    static constexpr int kTimeout = LineInput::kTimeout;
    static constexpr int kCancelled = -2;  // CAN twice
    static constexpr int kStopped = LineInput::kStopped;
    static constexpr int kBad = -4;        // a damaged block
    static constexpr int kEnd = -5;        // EOT: the file's end
    static constexpr int kOutOfStep = -6;  // a block neither expected nor the one before

    int byte(u16 ticks, bool heedStop = true) { return in_.next(ticks, heedStop); }
    void purge();
    bool put(const u8* bytes, u16 n);
    bool put(u8 b) { return put(&b, 1); }
    Outcome fail(int why);
    Outcome userStop();

    // Receiving.
    int block(u8 expected, u16 firstTicks);
    int blockAsked(u8 expected, u8 ask, int tries, bool& crcMode);
    void parseOffer(Offer& offer);
    Outcome receiveFile(const FileSink& sink, const Offer& offer, bool& crcMode);

    // Sending.
    int answer(u16 ticks);
    int answerTo(u16 total);
    int waitForStart();
    Outcome sendBlock(u8 number, u16 size);
    Outcome sendEot();
    u16 lineTicks(u16 bytes) const;

    Channel c_;
    XmodemOptions options_;
    bool crc_ = true;      // sender: the receiver asked for the CRC
    bool crcMode_ = true;  // receiver: the blocks come with the CRC
    u16 retries_ = 0;
    int cans_ = 0;
    LineInput in_{c_};
    u8 data_[3 + kBlock + 2];
    u16 dataSize_ = 0;
};

}  // namespace transfer
