#include "programs/common/serial_line.h"

#include "contract/port_record.h"
#include "contract/results.h"

namespace {

constexpr FarPtr kBiosTickCount{0x006C, 0x0040};
// FIFOs on and emptied, receive interrupt at 8 bytes: room left for the handler's latency.
constexpr u16 kFifoTrigger8 = 0x0087;
constexpr u16 kLineStatus = 5;
constexpr u8 kHoldingEmpty = 0x20;
constexpr u8 kTransmitterEmpty = 0x40;
constexpr u8 kLineErrorBits = 0x1E;
constexpr u8 kFlowReceiveSide = 0x01, kFlowTransmitSide = 0x02;
constexpr u8 kBiosSerial = 0x14;
constexpr u16 kBiosStatus = 0x0300;
constexpr u16 kBlockBytes = 1020;

u16 call(u16 code, u16 port, u16 bx = 0, u16 cx = 0) {
    RegBlock r{code, bx, cx, port};
    kv_call(u8(kv_vector), r);
    return r.ax;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool sameWord(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

u32 parseNumber(const char* text) {
    u32 n = 0;
    int digits = 0;
    for (; *text; ++text, ++digits) {
        if (*text < '0' || *text > '9' || digits == 9) return 0;
        n = n * 10 + u32(*text - '0');
    }
    return n;
}

int parsePort(const char* text) {
    if (upper(text[0]) == 'C' && upper(text[1]) == 'O' && upper(text[2]) == 'M' && text[3] >= '1' &&
        text[3] <= '4' && text[4] == 0)
        return text[3] - '1';
    if (text[0] == 0) return -1;
    if (text[0] == '0') return text[1] == 0 ? 0 : -1;
    const u32 n = parseNumber(text);
    return n >= 1 && n <= 33 ? int(n) : -1;
}

// In one instruction: the tick may come between two byte reads, and one that carries into the
// high byte would put the count 255 ticks (14 s) off, a stall or a time-out that never was.
u16 biosTicks() { return platform::farReadWord(kBiosTickCount); }

int SerialLine::fail(int status, const char* reason) {
    printf("%s: %s\n", program_, reason);
    kv_exit();
    port_ = -1;
    return status;
}

int SerialLine::open(const LineSettings& s) {
    const int loaded = kv_entr(s.blocks);
    if (loaded < 0) {
        printf("%s: the driver cannot be loaded (kv_entr error %d)\n", program_, loaded);
        kv_exit();
        return kExitPort;
    }
    port_ = s.port;
    if (kv_line(port_, s.baud, s.lineBits) != 0) return fail(kExitUsage, "the driver offers no such rate");
    const int probe = kv_status(port_);
    if (probe < 0) return fail(kExitPort, "no such port");
    if (probe > 0) return fail(kExitPort, "no UART answers at that port");
    const u8 opened = lowByte(call(kvcode::PortOpen, u16(port_), 0, s.handshake));
    if (opened == kNoBlock) return fail(kExitPort, "the driver has no buffer block for the port");
    if (opened != kDone) return fail(kExitPort, "the driver refused to open the port");
    kv_recaddr(port_, &record_.off, &record_.seg);
    base_ = platform::farReadWord(fieldAt(record_, offsetof(PortRecord, base)));
    // Opening does not touch the line: set it again now that the driver serves the port.
    kv_line(port_, s.baud, s.lineBits);
    call(kvcode::FifoOn, u16(port_), 0, kFifoTrigger8);
    xonXoff_ = s.xonXoff;
    obeyPeerXoff_ = s.obeyPeerXoff;
    // XOFF with half the pool still free, XON when three quarters are.
    const int usable = (loaded > 0 ? loaded : s.blocks) - 1;
    highWater_ = u16(usable * kBlockBytes / 2);
    lowWater_ = u16(usable * kBlockBytes / 4);
    enableFlow();
    return kExitDone;
}

void SerialLine::enableFlow() {
    const u8 sides = u8(kFlowReceiveSide | (obeyPeerXoff_ ? kFlowTransmitSide : 0));
    if (xonXoff_) call(kvcode::FlowEnable, u16(sides << 8 | port_), lowWater_, highWater_);
}

void SerialLine::obeyPeerXoff(bool on) {
    obeyPeerXoff_ = on;
    enableFlow();
}

bool SerialLine::restartSend() {
    if (!(kv_inb(u16(base_ + kLineStatus)) & kHoldingEmpty)) return false;
    call(kvcode::SendResume, u16(port_));
    enableFlow();
    return true;
}

u16 SerialLine::flowState() const {
    return platform::farReadWord(fieldAt(record_, offsetof(PortRecord, flow)));
}

u32 SerialLine::bytesLost() const {
    // Two words the handler may change between them: read with it kept out.
    const platform::InterruptsOff off;
    const FarPtr at = fieldAt(record_, offsetof(PortRecord, rxLost));
    return platform::farReadWord(at) | u32(platform::farReadWord(at + 2)) << 16;
}

bool SerialLine::sendDone() const { return call(kvcode::SendCount, u16(port_)) == 0; }

u8 SerialLine::lineErrors() const {
    // INT 14h's status of an open port holds every error captured since the port opened.
    Regs r{};
    r.ax = kBiosStatus;
    r.dx = u16(port_);
    r.flags = platform::saveFlags();
    platform::softwareInterrupt(kBiosSerial, r);
    return r.ah() & kLineErrorBits;
}

void SerialLine::close(u16 ticks) {
    if (port_ < 0) return;
    const u16 start = biosTicks();
    while (u16(biosTicks() - start) < ticks && !(sendDone() && (kv_inb(u16(base_ + kLineStatus)) & kTransmitterEmpty)))
        platform::relax();
    kv_exit();
    port_ = -1;
}
