#include "programs/transfer/xmodem.h"

#include "programs/transfer/cancel_sequence.h"
#include "programs/transfer/crc.h"
#include "programs/transfer/header_numbers.h"

namespace transfer {

namespace {

constexpr u8 SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, SUB = 0x1A;
constexpr u8 kAskCrc = 'C';
constexpr u16 kSmall = 128;

// Within a block, between one byte and the next: a byte takes 91 ms at 110 baud.
constexpr u16 kByteTicks = kTicksPerSecond;
// For a block's first byte, and for the answer to a block once it can have gone.
constexpr u16 kBlockTicks = 10 * kTicksPerSecond;
// The receiver asks again this often until the sender starts; the sender waits a minute.
constexpr u16 kStartTicks = 3 * kTicksPerSecond;
constexpr u16 kSenderStartTicks = 60 * kTicksPerSecond;
// A receiver's time to check a block that has come and answer it.
constexpr u16 kAnswerTicks = 2 * kTicksPerSecond;
constexpr int kStartTries = 10;
constexpr int kCrcStartTries = 4;  // then the checksum is asked for, as old senders know only it
constexpr int kTries = 10;         // for each block
constexpr int kRepeat = -7;        // the block before again: its ACK was lost

u8 checksum(const u8* bytes, u16 n) {
    u8 sum = 0;
    for (u16 i = 0; i < n; ++i) sum = u8(sum + bytes[i]);
    return sum;
}

}  // namespace

// ---- The line ---------------------------------------------------------------------------

// What is left of a damaged block goes unread: the line is quiet for a second (or twice
// a block's worth has passed, should it never be).
void Xmodem::purge() {
    for (u16 n = 0; n < 2 * sizeof data_; ++n)
        if (byte(kByteTicks) < 0) return;
}

bool Xmodem::put(const u8* bytes, u16 n) { return c_.write(c_.context, bytes, n); }

void Xmodem::cancel() { sendCancelSequence(c_); }

Outcome Xmodem::userStop() {
    cancel();
    return Outcome::Cancelled;
}

Outcome Xmodem::fail(int why) {
    switch (why) {
        case kStopped: return userStop();
        case kCancelled: return Outcome::Aborted;
        case kTimeout: return Outcome::Silent;
        case kOutOfStep: cancel(); return Outcome::Damaged;
        default: return Outcome::Damaged;
    }
}

// The time `bytes` take on the line, in ticks (10 bits a byte).
u16 Xmodem::lineTicks(u16 bytes) const {
    if (options_.baud == 0) return 0;
    const u32 ticks = u32(bytes) * 182u / options_.baud + 1;
    return ticks > 0x7FFF ? 0x7FFF : u16(ticks);
}

// ---- Receiving --------------------------------------------------------------------------

// One block into data_: its data's size, kEnd, kRepeat, or why it failed. Bytes before a
// block's first are skipped for `firstTicks`.
int Xmodem::block(u8 expected, u16 firstTicks) {
    int size = 0;
    for (const u16 start = c_.ticks(c_.context); size == 0;) {
        const u16 spent = u16(c_.ticks(c_.context) - start);
        if (spent >= firstTicks) return kTimeout;
        const int b = byte(u16(firstTicks - spent));
        if (b < 0) return b;
        if (b == SOH) size = kSmall;
        else if (b == STX) size = kBlock;
        else if (b == EOT) return kEnd;
        else if (b == CAN && byte(kByteTicks) == CAN) return kCancelled;
    }
    const u16 total = u16(2 + size + (crcMode_ ? 2 : 1));
    for (u16 i = 0; i < total; ++i) {
        const int b = byte(kByteTicks);
        if (b == kStopped) return b;
        if (b < 0) return kBad;
        data_[1 + i] = u8(b);
    }
    dataSize_ = u16(size);
    const u8* data = data_ + 3;
    if (u8(data_[1] ^ data_[2]) != 0xFF) return kBad;
    if (crcMode_ ? crc16(0, data, dataSize_) != makeWord(data[size], data[size + 1])
                 : checksum(data, dataSize_) != data[size])
        return kBad;
    if (data_[1] == expected) return size;
    if (data_[1] == u8(expected - 1)) return kRepeat;
    return kOutOfStep;
}

// Block `expected`, asked for with `ask` (a start's C or NAK, or nothing after an ACK) and
// again with NAK after each fault: its size, kEnd, or why it failed.
int Xmodem::blockAsked(u8 expected, u8 ask, int tries, bool& crcMode) {
    const bool starting = ask != 0;
    for (int fault = 0;;) {
        if (ask) put(ask);
        crcMode_ = crcMode;
        const int r = block(expected, starting ? kStartTicks : kBlockTicks);
        if (r >= 0 || r == kEnd) return r;
        if (r != kTimeout && r != kBad && r != kRepeat) return r;
        if (++fault >= tries) return r == kTimeout ? r : kBad;
        if (r == kRepeat) {
            // Taken already: its ACK again, and the ask again when one is still awaited.
            put(ACK);
            ask = starting ? (crcMode ? kAskCrc : NAK) : 0;
            continue;
        }
        if (r == kBad) purge();
        if (!starting) {
            ++retries_;
            ask = NAK;
            continue;
        }
        if (crcMode && !options_.batch && fault >= kCrcStartTries) crcMode = false;
        ask = crcMode ? kAskCrc : NAK;
    }
}

// Block 0: the name, NUL, and the length in decimal, the date in octal and more, each
// after a blank, the last followed by NUL (the block's padding).
void Xmodem::parseOffer(Offer& offer) {
    char* text = reinterpret_cast<char*>(data_ + 3);
    text[dataSize_] = 0;  // the check's first byte: it has been used
    u16 i = 0;
    for (; text[i] && u16(i + 1) < sizeof offer.name; ++i) offer.name[i] = text[i];
    offer.name[i] = 0;
    while (text[i]) ++i;
    if (i >= dataSize_) return;
    const char* at = text + i + 1;
    while (*at == ' ') ++at;
    offer.length = number(at, 10);
    offer.modified = number(at, 8);
}

Outcome Xmodem::receive(const FileSink& sink) {
    bool crcMode = !options_.checksum || options_.batch;
    if (!options_.batch) return receiveFile(sink, Offer{}, crcMode);
    for (;;) {
        const int r = blockAsked(0, crcMode ? kAskCrc : NAK, kStartTries, crcMode);
        if (r == kEnd) {
            // An end without a file first: the sender's last EOT again, its ACK lost.
            put(ACK);
            continue;
        }
        if (r < 0) return fail(r);
        Offer offer{};
        parseOffer(offer);
        put(ACK);
        if (!offer.name[0]) return Outcome::Done;  // the batch's end
        const Outcome o = receiveFile(sink, offer, crcMode);
        if (o != Outcome::Done) return o;
    }
}

Outcome Xmodem::receiveFile(const FileSink& sink, const Offer& offer, bool& crcMode) {
    const i32 start = sink.open(sink.context, offer);
    if (start == kFail) {
        cancel();
        return Outcome::FileError;
    }
    // Nothing can refuse a file here: one refused is read and dropped.
    const bool keep = start != kSkip;
    auto end = [&](Outcome o) {
        if (keep) sink.close(sink.context, false);
        return o;
    };
    const bool lengthKnown = options_.batch && offer.length;
    u32 at = 0;
    u8 expected = 1;
    u8 ask = crcMode ? kAskCrc : NAK;
    for (;;) {
        const int r = blockAsked(expected, ask, expected == 1 && ask ? kStartTries : kTries, crcMode);
        ask = 0;
        if (r == kEnd) break;
        if (r < 0) return end(fail(r));
        u16 n = u16(r);
        if (lengthKnown) n = offer.length - at < n ? u16(offer.length - at) : n;
        // Answered before the disk is written, so that the next block comes meanwhile: the
        // driver keeps it until it is read. A write that fails still cancels the transfer.
        put(ACK);
        if (keep && n && !sink.write(sink.context, data_ + 3, n)) {
            cancel();
            return end(Outcome::FileError);
        }
        at += n;
        ++expected;
        if (c_.progress) c_.progress(c_.context, Progress{offer.name, at, offer.length, retries_});
    }
    put(ACK);
    // That ACK may not reach the sender, which then sends its EOT again: answered until
    // the line has been quiet a second. (A batch's next block 0 answers it there.)
    for (int i = 0; !options_.batch && i < kTries && byte(kByteTicks) == EOT; ++i) put(ACK);
    if (keep && !sink.close(sink.context, !lengthKnown || at == offer.length)) {
        cancel();
        return Outcome::FileError;
    }
    return Outcome::Done;
}

// ---- Sending ----------------------------------------------------------------------------

// The receiver's answer to what was sent: ACK, NAK, or why none came. Other bytes (and a
// start's C, repeated) are not answers.
int Xmodem::answer(u16 ticks) {
    for (const u16 start = c_.ticks(c_.context);;) {
        const u16 spent = u16(c_.ticks(c_.context) - start);
        if (spent >= ticks) return kTimeout;
        const int b = byte(u16(ticks - spent));
        if (b < 0) return b;
        if (b == ACK || b == NAK) return b;
        if (b == CAN && byte(kByteTicks) == CAN) return kCancelled;
    }
}

// The answer to the `total` bytes just sent. A receiver takes CANs only where a block may
// start: ones on the heels of a block are swept away with the line's rest once it has
// taken the block. So a stop while the answer is due waits for it (or for the time it
// could take) before the CANs go.
int Xmodem::answerTo(u16 total) {
    const u16 due = lineTicks(total);
    const int r = answer(u16(kBlockTicks + due));
    if (r != kStopped) return r;
    const u16 most = u16(due + kAnswerTicks);
    for (const u16 start = c_.ticks(c_.context);;) {
        const u16 spent = u16(c_.ticks(c_.context) - start);
        if (spent >= most) return r;
        const int b = byte(u16(most - spent), false);
        if (b < 0 || b == ACK || b == NAK || b == kAskCrc || b == CAN) return r;
    }
}

// The receiver's C or NAK that starts a file (or a batch's block 0).
int Xmodem::waitForStart() {
    for (const u16 start = c_.ticks(c_.context);;) {
        const u16 spent = u16(c_.ticks(c_.context) - start);
        if (spent >= kSenderStartTicks) return kTimeout;
        const int b = byte(u16(kSenderStartTicks - spent));
        if (b < 0) return b;
        if (b == kAskCrc || b == NAK) {
            crc_ = b == kAskCrc;
            return b;
        }
        if (b == CAN && byte(kByteTicks) == CAN) return kCancelled;
    }
}

// Block `number` of `size` bytes, data_ + 3 holding them, until the receiver takes it.
Outcome Xmodem::sendBlock(u8 number, u16 size) {
    data_[0] = size == kSmall ? SOH : STX;
    data_[1] = number;
    data_[2] = u8(~number);
    const u8* data = data_ + 3;
    u16 total = u16(3 + size);
    if (crc_) {
        const u16 crc = crc16(0, data, size);
        data_[total++] = highByte(crc);
        data_[total++] = lowByte(crc);
    } else {
        data_[total++] = checksum(data, size);
    }
    int r = kTimeout;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (attempt) ++retries_;
        if (!put(data_, total)) return Outcome::Silent;
        r = answerTo(total);
        if (r == ACK) return Outcome::Done;
        if (r == kStopped || r == kCancelled) return fail(r);
    }
    cancel();
    return r == kTimeout ? Outcome::Silent : Outcome::Damaged;
}

Outcome Xmodem::sendEot() {
    int r = kTimeout;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (!put(EOT)) return Outcome::Silent;
        r = answerTo(1);
        if (r == ACK) return Outcome::Done;
        if (r == kStopped || r == kCancelled) return fail(r);
    }
    return r == kTimeout ? Outcome::Silent : Outcome::Damaged;
}

Outcome Xmodem::sendBegin() { return Outcome::Done; }

Outcome Xmodem::sendFile(const FileSource& source) {
    int r = waitForStart();
    if (r < 0) return fail(r);
    if (options_.batch) {
        // Block 0: the name, NUL, the length in decimal and the date in octal.
        for (u16 i = 0; i < kBlock; ++i) data_[3 + i] = 0;
        char* text = reinterpret_cast<char*>(data_ + 3);
        char* at = text;
        for (const char* n = source.name; *n && at < text + kBlock - 32; ++n) *at++ = *n;
        ++at;
        at = putNumber(at, source.length, 10);
        if (source.modified) {
            *at++ = ' ';
            at = putNumber(at, source.modified, 8);
        }
        Outcome o = sendBlock(0, at - text < kSmall ? kSmall : kBlock);
        if (o != Outcome::Done) return o;
        if ((r = waitForStart()) < 0) return fail(r);
    }
    u8 number = 1;
    for (u32 at = 0; at < source.length; ++number) {
        const u32 left = source.length - at;
        // 1 KB blocks need the CRC; the last part goes in small ones, with less padding.
        const u16 size = options_.bigBlocks && crc_ && left >= kBlock ? kBlock : kSmall;
        const int got = source.read(source.context, at, data_ + 3, left < size ? u16(left) : size);
        if (got <= 0) {
            cancel();
            return Outcome::FileError;
        }
        for (u16 i = u16(got); i < size; ++i) data_[3 + i] = SUB;
        const Outcome o = sendBlock(number, size);
        if (o != Outcome::Done) return o;
        at += u32(got);
        if (c_.progress) c_.progress(c_.context, Progress{source.name, at, source.length, retries_});
    }
    return sendEot();
}

Outcome Xmodem::sendEnd() {
    if (!options_.batch) return Outcome::Done;
    const int r = waitForStart();
    if (r < 0) return fail(r);
    for (u16 i = 0; i < kSmall; ++i) data_[3 + i] = 0;
    return sendBlock(0, kSmall);
}

}  // namespace transfer
