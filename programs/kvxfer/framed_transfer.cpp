// KVXFER's own framing (/K), between two KVXFERs: one file over a serial line, with XON/XOFF
// both ways and frames that carry a CRC-32; the exit status says whether it arrived intact.
//
// The receiver announces itself with Ready frames until the sender answers; the sender then
// sends the file in numbered Data frames and an End frame with the whole file's CRC-32, and
// the receiver's Verdict frame tells both ends whether it arrived intact.
#include "client/korvel.h"
#include "contract/port_record.h"
#include "platform/files.h"
#include "programs/common/serial_line.h"
#include "programs/kvxfer/frame.h"
#include "programs/kvxfer/framed_transfer.h"

namespace {

using kvxfer::Kind;
using kvxfer::Verdict;
using Result = kvxfer::FrameReader::Result;

constexpr const char* kName = "KVXFER";
constexpr int kBlocks = 16;
constexpr u16 kAnswerTicks = 10 * kTicksPerSecond;  // for the other end's first word, and its last
constexpr u16 kStallTicks = 5 * kTicksPerSecond;    // for silence in the middle of a transfer
constexpr u16 kReadyEvery = kTicksPerSecond;
constexpr u16 kRestartTicks = kTicksPerSecond;     // a transmitter stopped this long is started again
constexpr u32 kProgressEvery = 16384;
constexpr u16 kInBytes = 2048;

// The far memory the driver and DOS move bytes through, and the near copies the frames are
// built and read in.
struct Buffers {
    FarPtr file, in, wire[2];
};
u8 nearWire[kvxfer::kWireMax];
u8 nearPayload[kvxfer::kPayloadMax];
kvxfer::FrameReader reader;

void copyToFar(FarPtr to, const u8* from, u16 n) {
    for (u16 i = 0; i < n; ++i) platform::farWriteByte(to + i, from[i]);
}
void copyFromFar(u8* to, FarPtr from, u16 n) {
    for (u16 i = 0; i < n; ++i) to[i] = platform::farReadByte(from + i);
}

enum class Incoming : u8 { Nothing, Frame, Damaged };

// The frames on one open line: sent from two buffers in turn, so that one is built while
// the other goes out; read through the driver's receive chain.
class Link {
public:
    Link(SerialLine& line, const Buffers& b) : line_(line), buffers_(b) {}

    // Whether the frame has been handed to the driver; false when the line has not taken a
    // byte for kStallTicks (the other end holds it with XOFF, or the UART has stopped).
    bool send(Kind kind, const u8* payload, u16 length) {
        const u16 wireLength = kvxfer::encodeFrame(kind, payload, length, nearWire);
        const FarPtr wire = buffers_.wire[next_];
        next_ ^= 1;
        if (!waitSent()) return false;
        copyToFar(wire, nearWire, wireLength);
        // Refused while the peer's XOFF holds the port: tried again until it lets go.
        for (u16 start = biosTicks(); kv_send(line_.port(), wire, wireLength) != 0; platform::relax())
            if (u16(biosTicks() - start) >= kStallTicks) return false;
        return true;
    }
    // The send under way has ended; false when it made no progress for kStallTicks. A
    // transmitter that stops for a second without the peer's XOFF is started again.
    bool waitSent() {
        u16 left = sendCount(), start = biosTicks(), still = start;
        while (left != 0) {
            platform::relax();
            const u16 now = sendCount();
            if (now != left) {
                left = now;
                start = still = biosTicks();
            } else if (u16(biosTicks() - start) >= kStallTicks) {
                RegBlock cancel{kvcode::SendCancel, 0, 0, u16(line_.port())};
                kv_call(u8(kv_vector), cancel);
                return false;
            } else if (u16(biosTicks() - still) >= kRestartTicks) {
                // Not while an XOFF is in force either way: restarting sets flow control up
                // afresh, which would forget an XON owed to the peer.
                if (!(flowBits() & (txHeld | xoffSent))) line_.restartSend();
                still = biosTicks();
            }
        }
        return true;
    }
    // The next frame, if one has come whole (or damaged) within `ticks`.
    Incoming receive(u16 ticks) {
        for (u16 start = biosTicks();; platform::relax()) {
            while (at_ < used_) {
                const Result r = reader.take(platform::farReadByte(buffers_.in + at_++));
                if (r == Result::Frame) return Incoming::Frame;
                if (r == Result::Damaged) return Incoming::Damaged;
            }
            used_ = u16(kv_read(line_.port(), buffers_.in, kInBytes));
            at_ = 0;
            if (used_ == 0 && u16(biosTicks() - start) >= ticks) return Incoming::Nothing;
        }
    }

    // The peer's XOFF holds the transmitter (flow's txHeld bit in the port's record).
    bool heldByXoff() const { return (flowBits() & txHeld) != 0; }

private:
    u16 flowBits() const {
        FarPtr at;
        kv_recaddr(line_.port(), &at.off, &at.seg);
        return platform::farReadWord(fieldAt(at, offsetof(PortRecord, flow)));
    }

    u16 sendCount() {
        RegBlock r{kvcode::SendCount, 0, 0, u16(line_.port())};
        kv_call(u8(kv_vector), r);
        return r.ax;
    }

    SerialLine& line_;
    Buffers buffers_;
    int next_ = 0;
    u16 used_ = 0, at_ = 0;
};

// The progress line, rewritten in place; messages after it start on a line of their own.
class Progress {
public:
    explicit Progress(const char* verb) : verb_(verb) {}
    void add(u16 n) {
        const u32 before = total_;
        total_ += n;
        if (before / kProgressEvery != total_ / kProgressEvery) show();
    }
    void show() {
        printf("\r%s: %u bytes %s", kName, total_, verb_);
        shown_ = true;
    }
    void end() {
        if (shown_) printf("\n");
        shown_ = false;
    }
    u32 total() const { return total_; }

private:
    const char* verb_;
    u32 total_ = 0;
    bool shown_ = false;
};

int sendFile(Link& link, int file, const Buffers& b, const char* path) {
    Progress progress("sent");
    for (u16 start = biosTicks();;) {
        const Incoming in = link.receive(kReadyEvery);
        if (in == Incoming::Frame && reader.kind() == Kind::Ready) break;
        if (u16(biosTicks() - start) >= kAnswerTicks) {
            printf("%s: no receiver answers on the port\n", kName);
            return kExitPeer;
        }
    }
    u32 crc = kvxfer::kCrcStart;
    for (u16 sequence = 0;; ++sequence) {
        const int n = platform::fileRead(file, b.file, kvxfer::kDataMax);
        if (n < 0) {
            progress.end();
            printf("%s: cannot read %s\n", kName, path);
            return kExitFile;
        }
        if (n == 0) break;
        kvxfer::putWord(nearPayload, sequence);
        copyFromFar(nearPayload + 2, b.file, u16(n));
        crc = kvxfer::crcUpdate(crc, nearPayload + 2, u16(n));
        if (!link.send(Kind::Data, nearPayload, u16(2 + n))) {
            progress.end();
            printf("%s: the receiver stopped taking data after %u bytes%s\n", kName, progress.total(),
                   link.heldByXoff() ? " (it holds the line with XOFF)" : " (the UART stopped sending)");
            return kExitPeer;
        }
        progress.add(u16(n));
        // A receiver that gives up says so at once; nothing else comes while the file goes.
        if (link.receive(0) == Incoming::Frame && reader.kind() == Kind::Verdict) break;
    }
    progress.show();
    progress.end();
    if (reader.kind() != Kind::Verdict) {
        u8 end[8];
        kvxfer::putLong(end, progress.total());
        kvxfer::putLong(end + 4, kvxfer::crcFinal(crc));
        const bool sent = link.send(Kind::End, end, sizeof end) && link.waitSent();
        Incoming in = Incoming::Nothing;
        for (u16 start = biosTicks(); sent && u16(biosTicks() - start) < kAnswerTicks;) {
            in = link.receive(u16(kAnswerTicks - u16(biosTicks() - start)));
            if (in != Incoming::Frame || reader.kind() == Kind::Verdict) break;
        }
        if (in != Incoming::Frame || reader.kind() != Kind::Verdict || reader.length() != 1) {
            printf("%s: no verdict from the receiver: %s may not have arrived\n", kName, path);
            return kExitPeer;
        }
    }
    switch (Verdict(reader.payload()[0])) {
        case Verdict::Intact:
            printf("%s: %s sent, %u bytes, arrived intact\n", kName, path, progress.total());
            return kExitDone;
        case Verdict::CannotWrite:
            printf("%s: the receiver cannot write the file\n", kName);
            return kExitPeer;
        default:
            printf("%s: %s arrived damaged\n", kName, path);
            return kExitDamaged;
    }
}

int receiveFile(Link& link, int file, const Buffers& b, const char* path) {
    Progress progress("received");
    auto verdict = [&](Verdict v) {
        const u8 code = u8(v);
        link.send(Kind::Verdict, &code, 1);
        link.waitSent();
    };
    u32 crc = kvxfer::kCrcStart;
    u16 expected = 0;
    bool started = false;
    for (u16 start = biosTicks();;) {
        if (!started) {
            link.send(Kind::Ready, nullptr, 0);
            if (u16(biosTicks() - start) >= kAnswerTicks) {
                printf("%s: no sender answers on the port\n", kName);
                return kExitPeer;
            }
        }
        const Incoming in = link.receive(started ? kStallTicks : kReadyEvery);
        if (in == Incoming::Nothing) {
            if (!started) continue;
            progress.end();
            printf("%s: the sender stopped after %u bytes\n", kName, progress.total());
            return kExitPeer;
        }
        started = true;
        const u16 length = reader.length();
        if (in == Incoming::Damaged || (reader.kind() == Kind::Data && (length < 2 || kvxfer::getWord(reader.payload()) != expected))) {
            verdict(Verdict::Damaged);
            progress.end();
            printf("%s: a frame was lost or damaged after %u bytes\n", kName, progress.total());
            return kExitDamaged;
        }
        if (reader.kind() == Kind::Data) {
            const u16 n = u16(length - 2);
            copyToFar(b.file, reader.payload() + 2, n);
            if (platform::fileWrite(file, b.file, n) != int(n)) {
                verdict(Verdict::CannotWrite);
                progress.end();
                printf("%s: cannot write %s (is the disk full?)\n", kName, path);
                return kExitFile;
            }
            crc = kvxfer::crcUpdate(crc, reader.payload() + 2, n);
            ++expected;
            progress.add(n);
        } else if (reader.kind() == Kind::End) {
            const bool intact = length == 8 && kvxfer::getLong(reader.payload()) == progress.total() &&
                                kvxfer::getLong(reader.payload() + 4) == kvxfer::crcFinal(crc);
            verdict(intact ? Verdict::Intact : Verdict::Damaged);
            progress.show();
            progress.end();
            if (!intact) {
                printf("%s: %s arrived damaged\n", kName, path);
                return kExitDamaged;
            }
            printf("%s: %s received, %u bytes, intact\n", kName, path, progress.total());
            return kExitDone;
        }
    }
}

bool allocate(Buffers& b) {
    b.file = platform::heapAllocate(kvxfer::kDataMax);
    b.in = platform::heapAllocate(kInBytes);
    b.wire[0] = platform::heapAllocate(kvxfer::kWireMax);
    b.wire[1] = platform::heapAllocate(kvxfer::kWireMax);
    return !isNull(b.file) && !isNull(b.in) && !isNull(b.wire[0]) && !isNull(b.wire[1]);
}

void release(Buffers& b) {
    platform::heapFree(b.wire[1]);
    platform::heapFree(b.wire[0]);
    platform::heapFree(b.in);
    platform::heapFree(b.file);
}

}  // namespace

int framedTransfer(bool sending, int port, u32 baud, const char* path) {
    // The file is made only once the port answers: a transfer that cannot start harms no
    // file of that name.
    int file = sending ? platform::fileOpen(path) : -1;
    if (sending && file < 0) {
        printf("%s: cannot open %s\n", kName, path);
        return kExitFile;
    }
    // The driver's pool comes first from the heap, the buffers after it.
    SerialLine line(kName);
    int status = line.open({port, baud, true, kBlocks});
    if (status == kExitDone && !sending && (file = platform::fileCreate(path)) < 0) {
        printf("%s: cannot create %s\n", kName, path);
        status = kExitFile;
    }
    Buffers buffers{};
    if (status == kExitDone && !allocate(buffers)) {
        printf("%s: not enough memory\n", kName);
        status = kExitPort;
    } else if (status == kExitDone) {
        reader.reset();
        Link link(line, buffers);
        status = sending ? sendFile(link, file, buffers, path) : receiveFile(link, file, buffers, path);
    }
    line.close();
    release(buffers);
    if (file >= 0) platform::fileClose(file);
    // A file that did not arrive whole is not left looking like one.
    if (!sending && file >= 0 && status != kExitDone) platform::fileRemove(path);
    return status;
}
