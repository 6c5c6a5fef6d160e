// ZMODEM, both ends: headers in hex and in binary with CRC-16 or CRC-32, data subpackets
// streamed with ZDLE escaping, recovery by ZRPOS from the last good offset, batches of
// files with name, length and date, resuming a partial file, ZSKIP, and the abort by CAN
// bytes from either side. Portable; it touches nothing but its Channel.
//
//     transfer::Zmodem z(channel);
//     receive:  o = z.receive(sink);
//     send:     o = z.sendBegin(); for each file: o = z.sendFile(source); o = z.sendEnd();
//     on the user's stop from outside (a break hook):  z.cancel();
#pragma once
#include "programs/transfer/channel.h"
#include "programs/transfer/line_input.h"

namespace transfer {

// Room for the subpackets a receive takes beyond the standard 1 KB: lrzsz's sz -8 sends up
// to 8 KB, and a receiver that refuses them turns each into a retry, which sz answers by
// shrinking its blocks only to grow them again. Given by a program that can spare it.
struct LongSubpackets {
    static constexpr u16 kLongest = 8192;
    u8 bytes[kLongest + 1];
};

struct ZmodemOptions {
    bool escapeControls = false;  // escape every control character, for lines that eat some
    bool resume = false;          // sender: ask the receiver to carry on a partial copy
    LongSubpackets* longSubpackets = nullptr;
};

class Zmodem {
public:
    static constexpr u16 kBlock = 1024;

    explicit Zmodem(const Channel& c, ZmodemOptions o = {})
        : c_(c), options_(o), data_(o.longSubpackets ? o.longSubpackets->bytes : block_),
          longest_(o.longSubpackets ? LongSubpackets::kLongest : kBlock) {}
    Zmodem(const Zmodem&) = delete;
    Zmodem& operator=(const Zmodem&) = delete;

    Outcome receive(const FileSink& sink);

    Outcome sendBegin();
    // Outcome::Done also when the receiver refused the file (skipped() says so).
    Outcome sendFile(const FileSource& source);
    Outcome sendEnd();
    bool skipped() const { return skipped_; }

    // Tells the other end the transfer is off (CAN bytes), at once.
    void cancel();
    u16 retries() const { return retries_; }

private:
    // What the readers give besides a byte: a subpacket's end (kFrameEnd | its kind), and the
    // ways a read fails.
    static constexpr int kFrameEnd = 0x100;
    static constexpr int kTimeout = LineInput::kTimeout;
    static constexpr int kCancelled = -2;  // five CAN bytes came
    static constexpr int kStopped = LineInput::kStopped;
    static constexpr int kBad = -4;        // a damaged header or subpacket

    int rawByte(u16 ticks);
    void unread(u8 b);  // the byte rawByte gave last
    int zdleByte(u16 ticks);
    int header(u16 ticks);
    int hexByte(u16 ticks);
    int headerBody(int count, bool hex, bool crc32, u16 ticks);
    int subpacket(u16 ticks);

    void put(u8 b);
    void putRaw(u8 b);
    bool flush();
    void sendHex(u8 type, u32 position);
    void sendBinary(u8 type, u32 position);
    void sendData(const u8* bytes, u16 n, u8 end);
    void sendFlags(u8 type, u8 f0, u8 f1 = 0);
    Outcome fail(int why);
    Outcome userStop();

    // Receiving.
    Outcome receiveFile(const FileSink& sink);
    bool parseOffer(Offer& offer);
    Outcome receiveData(const FileSink& sink, const Offer& offer, u32 start);

    // Sending.
    Outcome streamFrom(const FileSource& source, u32 position);
    int answerWhileStreaming();
    void showProgress(const char* name, u32 bytes, u32 length);

    Channel c_;
    ZmodemOptions options_;
    // The last header's type and four bytes (the position, low byte first, or flags
    // ZF3 to ZF0), and whether its data comes with CRC-32.
    u8 type_ = 0;
    u8 head_[4] = {};
    bool rxCrc32_ = false;
    // The other end's abilities (sender: from its ZRINIT).
    bool txCrc32_ = false;
    bool escapeAll_ = false;
    u16 window_ = 0;
    u16 retries_ = 0;
    bool skipped_ = false;
    bool offerDamaged_ = false;
    int cans_ = 0;
    u8 last_ = 0;
    LineInput in_{c_};
    u8 out_[512];
    u16 outUsed_ = 0;
    bool lineDead_ = false;
    u8 block_[kBlock + 1];
    u8* data_;      // block_, or the longer room the options gave
    u16 longest_;   // the longest subpacket data_ holds
    u16 dataUsed_ = 0;
};

}  // namespace transfer
