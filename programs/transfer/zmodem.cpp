#include "programs/transfer/zmodem.h"

#include "programs/transfer/cancel_sequence.h"
#include "programs/transfer/crc.h"
#include "programs/transfer/header_numbers.h"

namespace transfer {

namespace {

constexpr u8 kPad = '*';
constexpr u8 kZdle = 0x18;  // also CAN
constexpr u8 kBin16 = 'A', kHex = 'B', kBin32 = 'C';
constexpr u8 kXon = 0x11, kXoff = 0x13;

// Header types.
enum : u8 {
    ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
    ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14,
    ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18,
};
// A subpacket's end: ZCRCE ends the frame, ZCRCG streams on, ZCRCQ streams on and wants a
// ZACK, ZCRCW ends the frame and wants a ZACK.
constexpr u8 ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k';
constexpr u8 ZRUB0 = 'l', ZRUB1 = 'm';

// ZRINIT's ZF0: what the receiver can do.
constexpr u8 kCanFullDuplex = 0x01, kCanOverlapIo = 0x02, kCanCrc32 = 0x20, kEscapeControls = 0x40;
// ZSINIT's ZF0: the sender asks for every control character escaped.
constexpr u8 kSenderEscapesControls = 0x40;
// ZFILE's ZF0: a binary file, or one to carry on from what the receiver has.
constexpr u8 kBinary = 1, kResume = 3;

constexpr u16 kAnswerTicks = 10 * kTicksPerSecond;  // for a header or a byte inside one
constexpr u16 kFirstWordTicks = 5 * kTicksPerSecond;
// Longer than a receiver waits before it repeats its ZRPOS: a ZEOF it ignores (it came
// before the ZRPOS was seen) and repeated sooner would put that off again and again.
constexpr u16 kEofAnswerTicks = 15 * kTicksPerSecond;
constexpr int kTries = 10;
constexpr int kFirstWordTries = 6;
constexpr int kFaultsInARow = 20;

constexpr bool isFlowControl(int b) { return (b & 0x7F) == kXon || (b & 0x7F) == kXoff; }

int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

// ---- Reading ----------------------------------------------------------------------------

int Zmodem::rawByte(u16 ticks) {
    const int b = in_.next(ticks);
    if (b < 0) return b;
    // Five CANs in a row end the transfer: no stream has two, every CAN of the data
    // being escaped.
    if (b != kZdle) cans_ = 0;
    else if (++cans_ >= 5) return kCancelled;
    return b;
}

void Zmodem::unread(u8 b) {
    in_.unread();
    if (b == kZdle) --cans_;
}

int Zmodem::zdleByte(u16 ticks) {
    int b;
    do {
        if ((b = rawByte(ticks)) < 0) return b;
    } while (isFlowControl(b));
    if (b != kZdle) return b;
    do {
        if ((b = rawByte(ticks)) < 0) return b;
    } while (isFlowControl(b));
    switch (b) {
        case ZCRCE:
        case ZCRCG:
        case ZCRCQ:
        case ZCRCW: return kFrameEnd | b;
        case ZRUB0: return 0x7F;
        case ZRUB1: return 0xFF;
        default: return (b & 0x60) == 0x40 ? b ^ 0x40 : kBad;
    }
}

// Two hex digits. What is not one is left to be read again: a header cut short by a lost
// byte may be followed at once by the next one, whose ZPAD must not be lost with it.
int Zmodem::hexByte(u16 ticks) {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        const int c = rawByte(ticks);
        if (c < 0) return c;
        const int digit = hexDigit(c & 0x7F);
        if (digit < 0) {
            unread(u8(c));
            return kBad;
        }
        value = value << 4 | digit;
    }
    return value;
}

// The header after its ZPAD ZDLE and format byte: type, four bytes, and the CRC.
int Zmodem::headerBody(int count, bool hex, bool crc32, u16 ticks) {
    u8 b[9];
    for (int i = 0; i < count; ++i) {
        const int v = hex ? hexByte(ticks) : zdleByte(ticks);
        if (v < 0) return v;
        if (v & kFrameEnd) return kBad;
        b[i] = u8(v);
    }
    if (crc32) {
        const u32 crc = crc32Final(transfer::crc32(kCrc32Start, b, 5));
        if (crc != (u32(b[5]) | u32(b[6]) << 8 | u32(b[7]) << 16 | u32(b[8]) << 24)) return kBad;
    } else if (crc16(0, b, 5) != makeWord(b[5], b[6])) {
        return kBad;
    }
    // A hex header ends with CR and LF (either perhaps with its high bit): not data.
    for (int i = 0; hex && i < 2; ++i) {
        const int end = rawByte(kTicksPerSecond);
        if (end < 0) break;
        if ((end & 0x7F) != '\r' && (end & 0x7F) != '\n') {
            unread(u8(end));
            break;
        }
    }
    type_ = b[0];
    for (int i = 0; i < 4; ++i) head_[i] = b[1 + i];
    rxCrc32_ = crc32;
    return type_;
}

// The next header, whatever comes before it; kTimeout when none has come within `ticks`.
int Zmodem::header(u16 ticks) {
    const u16 start = c_.ticks(c_.context);
    bool padded = false;
    for (;;) {
        const u16 spent = u16(c_.ticks(c_.context) - start);
        if (spent >= ticks) return kTimeout;
        const int b = rawByte(u16(ticks - spent));
        if (b < 0) return b;
        if (b == kPad) {
            padded = true;
            continue;
        }
        if (b != kZdle || !padded) {
            padded = false;
            continue;
        }
        padded = false;
        const int format = rawByte(ticks);
        if (format < 0) return format;
        if (format == kBin16) return headerBody(7, false, false, ticks);
        if (format == kHex) return headerBody(7, true, false, ticks);
        if (format == kBin32) return headerBody(9, false, true, ticks);
        padded = format == kPad;
    }
}

// A data subpacket into data_: its end (ZCRCE to ZCRCW), or why it failed.
int Zmodem::subpacket(u16 ticks) {
    dataUsed_ = 0;
    for (;;) {
        const int b = zdleByte(ticks);
        if (b < 0) return b;
        if (b & kFrameEnd) {
            // The check covers the data and the end's kind; computed once, over all of it.
            const u8 end = u8(b);
            data_[dataUsed_] = end;
            const u16 crc = rxCrc32_ ? 0 : crc16(0, data_, u16(dataUsed_ + 1));
            const u32 crcLong = rxCrc32_ ? crc32Final(crc32(kCrc32Start, data_, u16(dataUsed_ + 1))) : 0;
            u8 check[4];
            const int n = rxCrc32_ ? 4 : 2;
            for (int i = 0; i < n; ++i) {
                const int v = zdleByte(ticks);
                if (v < 0) return v;
                if (v & kFrameEnd) return kBad;
                check[i] = u8(v);
            }
            const bool good = rxCrc32_ ? crcLong == (u32(check[0]) | u32(check[1]) << 8 | u32(check[2]) << 16 |
                                                     u32(check[3]) << 24)
                                       : crc == makeWord(check[0], check[1]);
            return good ? end : kBad;
        }
        if (dataUsed_ == longest_) return kBad;  // longer than any sender's: a lost end
        data_[dataUsed_++] = u8(b);
    }
}

// ---- Writing ----------------------------------------------------------------------------

void Zmodem::putRaw(u8 b) {
    out_[outUsed_++] = b;
    if (outUsed_ == sizeof out_) flush();
}

bool Zmodem::flush() {
    if (outUsed_ && !lineDead_ && !c_.write(c_.context, out_, outUsed_)) lineDead_ = true;
    outUsed_ = 0;
    return !lineDead_;
}

// Escaped: ZDLE, DLE, XON and XOFF with their high-bit forms always, as every receiver
// expects; a CR after '@' (which some networks take for a command); every control
// character when the other end asked for it.
void Zmodem::put(u8 b) {
    bool escape = false;
    switch (b) {
        case kZdle:
        case 0x10:
        case kXon:
        case kXoff:
        case 0x90:
        case 0x91:
        case 0x93: escape = true; break;
        case 0x0D:
        case 0x8D: escape = escapeAll_ || (last_ & 0x7F) == '@'; break;
        default: escape = escapeAll_ && (b & 0x60) == 0;
    }
    if (escape) {
        putRaw(kZdle);
        b ^= 0x40;
    }
    putRaw(b);
    last_ = b;
}

void Zmodem::sendHex(u8 type, u32 position) {
    const u8 b[5] = {type, u8(position), u8(position >> 8), u8(position >> 16), u8(position >> 24)};
    const u16 crc = crc16(0, b, 5);
    const u8 all[7] = {b[0], b[1], b[2], b[3], b[4], highByte(crc), lowByte(crc)};
    putRaw(kPad);
    putRaw(kPad);
    putRaw(kZdle);
    putRaw(kHex);
    for (u8 v : all) {
        putRaw(u8(kHexDigits[v >> 4]));
        putRaw(u8(kHexDigits[v & 15]));
    }
    putRaw('\r');
    putRaw(0x8A);
    if (type != ZFIN && type != ZACK) putRaw(kXon);
    flush();
}

void Zmodem::sendBinary(u8 type, u32 position) {
    const u8 b[5] = {type, u8(position), u8(position >> 8), u8(position >> 16), u8(position >> 24)};
    putRaw(kPad);
    putRaw(kZdle);
    putRaw(txCrc32_ ? kBin32 : kBin16);
    for (u8 v : b) put(v);
    if (txCrc32_) {
        const u32 crc = crc32Final(crc32(kCrc32Start, b, 5));
        for (int i = 0; i < 4; ++i) put(u8(crc >> (8 * i)));
    } else {
        const u16 crc = crc16(0, b, 5);
        put(highByte(crc));
        put(lowByte(crc));
    }
}

void Zmodem::sendData(const u8* bytes, u16 n, u8 end) {
    for (u16 i = 0; i < n; ++i) put(bytes[i]);
    putRaw(kZdle);
    putRaw(end);
    if (txCrc32_) {
        const u32 crc = crc32Final(crc32(crc32(kCrc32Start, bytes, n), end));
        for (int i = 0; i < 4; ++i) put(u8(crc >> (8 * i)));
    } else {
        const u16 crc = crc16(crc16(0, bytes, n), end);
        put(highByte(crc));
        put(lowByte(crc));
    }
    if (end == ZCRCW) putRaw(kXon);
    if (end != ZCRCG) flush();
}

// Flags go in the header's last byte (ZF0) and the one before it (ZF1).
void Zmodem::sendFlags(u8 type, u8 f0, u8 f1) { sendHex(type, u32(f0) << 24 | u32(f1) << 16); }

void Zmodem::cancel() {
    outUsed_ = 0;
    if (!lineDead_ && !sendCancelSequence(c_)) lineDead_ = true;
}

Outcome Zmodem::userStop() {
    cancel();
    return Outcome::Cancelled;
}

// A read that failed: what it ends the transfer with.
Outcome Zmodem::fail(int why) {
    if (why == kStopped) return userStop();
    if (why == kCancelled) return Outcome::Aborted;
    return Outcome::Silent;
}

void Zmodem::showProgress(const char* name, u32 bytes, u32 length) {
    if (c_.progress) c_.progress(c_.context, Progress{name, bytes, length, retries_});
}

static u32 position(const u8 (&head)[4]) {
    return u32(head[0]) | u32(head[1]) << 8 | u32(head[2]) << 16 | u32(head[3]) << 24;
}

// ---- Receiving --------------------------------------------------------------------------

Outcome Zmodem::receive(const FileSink& sink) {
    escapeAll_ = options_.escapeControls;
    bool announce = true, heard = false;
    for (int tries = 0;;) {
        if (announce) sendFlags(ZRINIT, kCanFullDuplex | kCanOverlapIo | kCanCrc32 | (escapeAll_ ? kEscapeControls : 0));
        announce = true;
        const int t = header(heard ? kAnswerTicks : kFirstWordTicks);
        if (t == kStopped || t == kCancelled) return fail(t);
        if (t < 0) {
            if (t == kBad) ++retries_;
            if (++tries >= (heard ? kTries : kFirstWordTries)) return heard ? Outcome::Damaged : Outcome::Silent;
            continue;
        }
        heard = true;
        tries = 0;
        switch (t) {
            case ZSINIT: {
                const int end = subpacket(kAnswerTicks);
                if (end < 0) {
                    ++retries_;
                    sendHex(ZNAK, 0);
                } else {
                    if (head_[3] & kSenderEscapesControls) escapeAll_ = true;
                    sendHex(ZACK, 1);
                }
                announce = false;
                break;
            }
            case ZFILE: {
                const Outcome o = receiveFile(sink);
                if (o != Outcome::Done) return o;
                // A damaged offer was answered with ZNAK; the sender offers it again.
                announce = !offerDamaged_;
                break;
            }
            case ZFIN:
                sendHex(ZFIN, 0);
                // The sender's "OO", if it comes.
                for (int i = 0; i < 2 && rawByte(kTicksPerSecond) == 'O'; ++i) {
                }
                return Outcome::Done;
            case ZABORT:
            case ZFERR:
            case ZCAN: return Outcome::Aborted;
            default: break;  // ZRQINIT, a ZEOF or ZDATA repeated: ZRINIT again
        }
    }
}

bool Zmodem::parseOffer(Offer& offer) {
    if (dataUsed_ == 0) return false;
    data_[dataUsed_] = 0;
    const char* at = reinterpret_cast<const char*>(data_);
    u16 n = 0;
    for (; *at && n + 1u < sizeof offer.name; ++at) offer.name[n++] = *at;
    offer.name[n] = 0;
    while (*at) ++at;
    if (n == 0) return false;
    ++at;
    if (at > reinterpret_cast<const char*>(data_) + dataUsed_) at = "";
    offer.length = number(at, 10);
    offer.modified = number(at, 8);
    offer.resumeAsked = head_[3] == kResume;
    return true;
}

Outcome Zmodem::receiveFile(const FileSink& sink) {
    Offer offer{};
    const int end = subpacket(kAnswerTicks);
    if (end == kStopped || end == kCancelled) return fail(end);
    if (end < 0 || !parseOffer(offer)) {
        ++retries_;
        sendHex(ZNAK, 0);
        offerDamaged_ = true;
        return Outcome::Done;
    }
    offerDamaged_ = false;
    const i32 start = sink.open(sink.context, offer);
    if (start == kSkip) {
        sendHex(ZSKIP, 0);
        return Outcome::Done;
    }
    if (start < 0) {
        cancel();
        return Outcome::FileError;
    }
    return receiveData(sink, offer, u32(start));
}

Outcome Zmodem::receiveData(const FileSink& sink, const Offer& offer, u32 start) {
    u32 at = start;
    int faults = 0;
    auto end = [&](Outcome o) {
        sink.close(sink.context, false);
        return o;
    };
    // A fault: the sender is asked to go on from the last good byte.
    auto fault = [&]() {
        ++retries_;
        sendHex(ZRPOS, at);
        return ++faults < kFaultsInARow;
    };
    showProgress(offer.name, at, offer.length);
    sendHex(ZRPOS, at);
    for (;;) {
        const int t = header(kAnswerTicks);
        if (t == kStopped) return end(userStop());
        if (t == kCancelled) return end(Outcome::Aborted);
        if (t < 0) {
            if (!fault()) return end(t == kTimeout ? Outcome::Silent : Outcome::Damaged);
            continue;
        }
        if (t == ZABORT || t == ZFERR || t == ZCAN) return end(Outcome::Aborted);
        if (t == ZFILE) {
            // Our ZRPOS was lost: the sender offers the file again.
            subpacket(kAnswerTicks);
            sendHex(ZRPOS, at);
            continue;
        }
        if (t == ZEOF && position(head_) == at) {
            showProgress(offer.name, at, offer.length);
            if (!sink.close(sink.context, true)) {
                cancel();
                return Outcome::FileError;
            }
            return Outcome::Done;
        }
        // A ZEOF or ZDATA from elsewhere: our ZRPOS was lost, or came late.
        if (t != ZDATA || position(head_) != at) {
            if (!fault()) return end(Outcome::Damaged);
            continue;
        }
        for (;;) {
            const int kind = subpacket(kAnswerTicks);
            if (kind == kStopped) return end(userStop());
            if (kind == kCancelled) return end(Outcome::Aborted);
            if (kind < 0) {
                if (!fault()) return end(kind == kTimeout ? Outcome::Silent : Outcome::Damaged);
                break;
            }
            if (dataUsed_ && !sink.write(sink.context, data_, dataUsed_)) {
                cancel();
                sink.close(sink.context, false);
                return Outcome::FileError;
            }
            at += dataUsed_;
            faults = 0;
            showProgress(offer.name, at, offer.length);
            if (kind == ZCRCW || kind == ZCRCQ) sendHex(ZACK, at);
            if (kind == ZCRCW || kind == ZCRCE) break;
        }
    }
}

// ---- Sending ----------------------------------------------------------------------------

Outcome Zmodem::sendBegin() {
    putRaw('r');
    putRaw('z');
    putRaw('\r');
    sendHex(ZRQINIT, 0);
    for (int tries = 0; tries < kFirstWordTries;) {
        const int t = header(kFirstWordTicks);
        if (t == kStopped || t == kCancelled) return fail(t);
        if (t == ZRINIT) {
            txCrc32_ = (head_[3] & kCanCrc32) != 0;
            escapeAll_ = options_.escapeControls || (head_[3] & kEscapeControls) != 0;
            window_ = makeWord(head_[1], head_[0]);
            break;
        }
        if (t == ZCHALLENGE) {
            sendHex(ZACK, position(head_));
            continue;
        }
        if (t == kBad) ++retries_;
        if (t < 0 && ++tries < kFirstWordTries) sendHex(ZRQINIT, 0);
        if (t == ZABORT || t == ZCAN) return Outcome::Aborted;
    }
    if (type_ != ZRINIT) return Outcome::Silent;
    if (!options_.escapeControls) return Outcome::Done;
    // Ask the receiver to escape its control characters too.
    for (int tries = 0; tries < kTries; ++tries) {
        const u8 noAttention = 0;
        sendBinary(ZSINIT, u32(kSenderEscapesControls) << 24);
        sendData(&noAttention, 1, ZCRCW);
        int t;
        do t = header(kAnswerTicks);
        while (t == ZRINIT);  // its first word repeated, from before it heard ours
        if (t == kStopped || t == kCancelled) return fail(t);
        if (t == ZACK) return Outcome::Done;
        ++retries_;
    }
    return Outcome::Silent;
}

Outcome Zmodem::sendFile(const FileSource& source) {
    skipped_ = false;
    // name, NUL, length in decimal, the date in octal, the mode (0: none), NUL.
    char info[96];
    char* at = info;
    for (const char* n = source.name; *n && at < info + 64; ++n) *at++ = *n;
    *at++ = 0;
    at = putNumber(at, source.length, 10);
    *at++ = ' ';
    at = putNumber(at, source.modified, 8);
    *at++ = ' ';
    *at++ = '0';
    *at++ = 0;
    const u16 infoLength = u16(at - info);
    for (int tries = 0; tries < kTries; ++tries) {
        sendBinary(ZFILE, u32(options_.resume ? kResume : kBinary) << 24);
        sendData(reinterpret_cast<const u8*>(info), infoLength, ZCRCW);
        if (lineDead_) return Outcome::Silent;
        for (;;) {
            const int t = header(kAnswerTicks);
            if (t == kStopped || t == kCancelled) return fail(t);
            if (t == ZRPOS) return streamFrom(source, position(head_));
            if (t == ZSKIP) {
                skipped_ = true;
                return Outcome::Done;
            }
            if (t == ZABORT || t == ZFERR || t == ZCAN) return Outcome::Aborted;
            if (t == ZRINIT && tries == 0) continue;  // its ZRINIT repeated while the offer went
            if (t != ZRINIT) ++retries_;
            break;
        }
    }
    return Outcome::Silent;
}

// What the receiver says while the file streams, if it says anything: ZRPOS, or a read's
// failure; 0 for nothing.
int Zmodem::answerWhileStreaming() {
    for (;;) {
        const int b = in_.next(0);
        if (b == kStopped) return kStopped;
        if (b < 0) return 0;  // nothing has come
        if (b == kPad || b == kZdle) {
            in_.unread();
            const int t = header(2 * kTicksPerSecond);
            if (t == kTimeout || t == kBad) return 0;
            return t;
        }
        // XON, XOFF or noise between headers
    }
}

Outcome Zmodem::streamFrom(const FileSource& source, u32 position) {
    for (;;) {
        sendBinary(ZDATA, position);
        u32 sinceAnswer = 0;
        bool restart = false;
        for (bool last = false; !last && !restart;) {
            const int n = source.read(source.context, position, data_, kBlock);
            if (n < 0) {
                cancel();
                return Outcome::FileError;
            }
            last = n < int(kBlock);
            u8 end = last ? ZCRCE : ZCRCG;
            if (!last && window_ && sinceAnswer + u32(n) >= window_) end = ZCRCW;
            sendData(data_, u16(n), end);
            if (lineDead_) return Outcome::Silent;
            position += u32(n);
            sinceAnswer += u32(n);
            showProgress(source.name, position, source.length);
            int t = 0;
            if (end == ZCRCW) {
                for (int tries = 0; (t = header(kAnswerTicks)) != ZACK && t != ZRPOS; ++tries) {
                    if (t == kStopped || t == kCancelled) return fail(t);
                    if (t == ZABORT || t == ZFERR || t == ZCAN) return Outcome::Aborted;
                    if (tries == kTries) return Outcome::Silent;
                }
                sinceAnswer = 0;
            } else {
                t = answerWhileStreaming();
            }
            if (t == kStopped || t == kCancelled) return fail(t);
            if (t == ZABORT || t == ZFERR || t == ZCAN) return Outcome::Aborted;
            if (t == ZSKIP) {
                skipped_ = true;
                return Outcome::Done;
            }
            if (t == ZRPOS) {
                position = transfer::position(head_);
                ++retries_;
                restart = true;
            }
        }
        if (restart) continue;
        // The whole file has gone: the receiver's ZRINIT says it has it.
        for (int tries = 0;; ++tries) {
            if (tries == kTries) return Outcome::Silent;
            sendBinary(ZEOF, position);
            flush();
            int t;
            do t = header(kEofAnswerTicks);
            while (t == ZACK);
            if (t == kStopped || t == kCancelled) return fail(t);
            if (t == ZRINIT) return Outcome::Done;
            if (t == ZSKIP) {
                skipped_ = true;
                return Outcome::Done;
            }
            if (t == ZABORT || t == ZFERR || t == ZCAN) return Outcome::Aborted;
            if (t == ZRPOS) {
                position = transfer::position(head_);
                ++retries_;
                restart = true;
                break;
            }
            ++retries_;
        }
    }
}

Outcome Zmodem::sendEnd() {
    for (int tries = 0; tries < 4; ++tries) {
        sendHex(ZFIN, 0);
        const int t = header(kFirstWordTicks);
        if (t == ZFIN) break;
        if (t == kStopped || t == kCancelled) return fail(t);
    }
    // Every file was confirmed by the receiver's ZRINIT: its last word is a courtesy.
    putRaw('O');
    putRaw('O');
    flush();
    return Outcome::Done;
}

}  // namespace transfer
