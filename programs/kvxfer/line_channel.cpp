#include "programs/kvxfer/line_channel.h"

#include "contract/port_record.h"

namespace {

constexpr u16 kStallTicks = 10 * kTicksPerSecond;  // the line took no byte for so long: it is dead
constexpr u16 kRestartTicks = kTicksPerSecond;     // a transmitter stopped this long is started again
constexpr u16 kProgressTicks = kTicksPerSecond / 2;
constexpr u8 kCtrlC = 0x03;
constexpr u8 kKeyboard = 0x16;
constexpr u16 kKeyPeek = 0x0100, kKeyTake = 0x0000;
constexpr int kBlocks = 16;  // the driver's buffer blocks for the line

u16 service(u16 code, int port) {
    RegBlock r{code, 0, 0, u16(port)};
    kv_call(u8(kv_vector), r);
    return r.ax;
}

// The next key, if it is Ctrl-C: taken from the BIOS's buffer without DOS, which would end
// the program itself at its next call.
bool ctrlCPressed() {
    Regs r{};
    r.ax = kKeyPeek;
    r.flags = platform::saveFlags();
    platform::softwareInterrupt(kKeyboard, r);
    if ((r.flags & kFlagZero) || r.al() != kCtrlC) return false;
    r.ax = kKeyTake;
    platform::softwareInterrupt(kKeyboard, r);
    return true;
}

}  // namespace

LineSettings transferLine(int port, u32 baud, bool zmodem, bool sending) {
    LineSettings s{port, baud, zmodem, kBlocks};
    s.obeyPeerXoff = sending;
    return s;
}

bool LineChannel::start() {
    if (lowByte(service(kvcode::BreakHookInstall, 0)) != 0) {
        printf("%s: the driver's break hook is not available\n", program_);
        return false;
    }
    return true;
}

void LineChannel::stop() { drain(2 * kTicksPerSecond); }

u16 LineChannel::flowBits() const {
    FarPtr at;
    kv_recaddr(line_.port(), &at.off, &at.seg);
    return platform::farReadWord(fieldAt(at, offsetof(PortRecord, flow)));
}

u16 LineChannel::sendCount() const { return service(kvcode::SendCount, line_.port()); }

// Bounded by progress, not by the whole: a slow line takes its time, a dead one is found.
bool LineChannel::drain(u16 ticks) {
    u16 left = sendCount(), start = biosTicks(), still = start;
    while (left != 0) {
        platform::relax();
        const u16 now = sendCount();
        if (now != left) {
            left = now;
            start = still = biosTicks();
        } else if (u16(biosTicks() - start) >= ticks) {
            service(kvcode::SendCancel, line_.port());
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

bool LineChannel::sendChunk(const u8* from, u16 n) {
    u8* near = wire_[next_];
    next_ ^= 1;
    if (!drain(kStallTicks)) return false;
    for (u16 i = 0; i < n; ++i) near[i] = from[i];
    const FarPtr wire = platform::farAddressOf(near);
    // Refused while the peer's XOFF holds the port: tried again until it lets go.
    for (u16 start = biosTicks(); kv_send(line_.port(), wire, n) != 0; platform::relax())
        if (u16(biosTicks() - start) >= kStallTicks) return false;
    return true;
}

bool LineChannel::write(void* c, const u8* from, u16 n) {
    while (n) {
        const u16 part = n < kChunk ? n : kChunk;
        if (!of(c).sendChunk(from, part)) return false;
        from += part;
        n = u16(n - part);
    }
    return true;
}

// Straight into the caller's buffer, which lies in the program's own segment.
u16 LineChannel::read(void* c, u8* to, u16 most) {
    platform::relax();
    return u16(kv_read(of(c).line_.port(), platform::farAddressOf(to), most));
}

bool LineChannel::stopAsked(void*) { return service(kvcode::BreakRead, 0) == 1 || ctrlCPressed(); }

void LineChannel::endProgressLine() {
    if (lineOpen_) printf("\n");
    lineOpen_ = false;
}

// file, bytes of length, rate since the file's first word, retries; twice a second at most.
void LineChannel::progress(void* c, const transfer::Progress& p) {
    LineChannel& l = of(c);
    const u16 now = biosTicks();
    if (p.name != l.shownName_) {
        l.endProgressLine();
        l.shownName_ = p.name;
        l.startedAt_ = p.bytes;
        l.startTicks_ = now;
    } else if (u16(now - l.shownAt_) < kProgressTicks && p.bytes != p.length) {
        return;
    }
    l.shownAt_ = now;
    const u16 spent = u16(now - l.startTicks_);
    const u32 rate = spent ? (p.bytes - l.startedAt_) * kTicksPerSecond / spent : 0;
    printf("\r%s: %s %u of %u bytes, %u bytes/s, %u retries ", l.program_, p.name, p.bytes, p.length, rate,
           unsigned(p.retries));
    l.lineOpen_ = true;
}
