#include "programs/kvterm/line_transfer.h"

#include <new>

#include "client/korvel.h"
#include "platform/files.h"
#include "programs/transfer/zmodem.h"

namespace kvterm {

namespace {

// A send waits at most so long for the other end's XOFF to let it go.
constexpr u16 kMostHeldTicks = 10 * kTicksPerSecond;
constexpr u16 kSendRoom = 1024;

struct Link {
    SerialLine* line;
    const TransferEvents* events;
    int file;
    TransferResult result;
    char text[81];
};

// In static data: the core's buffers (about 2 KB) would not fit on the program's stack, and
// nothing here may need a constructor before the program runs.
Link current;
u8 sendBuffer[kSendRoom];
alignas(transfer::Zmodem) u8 zmodemRoom[sizeof(transfer::Zmodem)];

u16 read(void*, u8* to, u16 most) { return u16(kv_read(current.line->port(), platform::farAddressOf(to), most)); }

bool write(void*, const u8* from, u16 n) {
    while (n) {
        const u16 chunk = n < kSendRoom ? n : kSendRoom;
        const u16 start = biosTicks();
        while (!current.line->sendDone()) {
            if (u16(biosTicks() - start) > kMostHeldTicks) return false;
            platform::relax();
        }
        for (u16 i = 0; i < chunk; ++i) sendBuffer[i] = from[i];
        while (kv_send(current.line->port(), platform::farAddressOf(sendBuffer), chunk) != 0) {
            if (u16(biosTicks() - start) > kMostHeldTicks) return false;
            platform::relax();
        }
        from += chunk;
        n = u16(n - chunk);
    }
    return true;
}

u16 ticks(void*) {
    platform::relax();
    return biosTicks();
}

bool stopAsked(void*) { return current.events->stopAsked(current.events->context); }

void append(char*& at, const char* end, const char* s) {
    for (; *s && at < end; ++s) *at++ = *s;
}

void appendNumber(char*& at, const char* end, u32 n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (count && at < end) *at++ = digits[--count];
}

void progress(void*, const transfer::Progress& p) {
    char* at = current.text;
    const char* end = current.text + sizeof current.text - 1;
    append(at, end, "ZMODEM ");
    append(at, end, current.result.name);
    append(at, end, " ");
    appendNumber(at, end, p.bytes);
    if (p.length) {
        append(at, end, " of ");
        appendNumber(at, end, p.length);
    }
    append(at, end, " bytes");
    *at = 0;
    current.events->show(current.events->context, current.text);
}

i32 openFile(void*, const transfer::Offer& offer) {
    dosName(offer.name, current.result.name);
    current.result.bytes = 0;
    current.file = platform::fileCreate(current.result.name);
    return current.file < 0 ? transfer::kFail : 0;
}

bool writeFile(void*, const u8* bytes, u16 n) {
    if (platform::fileWrite(current.file, platform::farAddressOf(bytes), n) != int(n)) return false;
    current.result.bytes += n;
    return true;
}

// A file that did not come whole is not left looking like one.
bool closeFile(void*, bool whole) {
    platform::fileClose(current.file);
    current.file = -1;
    if (!whole) platform::fileRemove(current.result.name);
    return true;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool dosChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

}  // namespace

void dosName(const char* offered, char name[13]) {
    const char* base = offered;
    for (const char* p = offered; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    const char* dot = nullptr;
    for (const char* p = base; *p; ++p)
        if (*p == '.') dot = p;
    int used = 0;
    for (const char* p = base; *p && p != dot && used < 8; ++p)
        if (dosChar(upper(*p))) name[used++] = upper(*p);
    if (used == 0)
        for (const char* s = "ZMODEM"; *s; ++s) name[used++] = *s;
    if (dot) {
        const int stem = used;
        name[used++] = '.';
        for (const char* p = dot + 1; *p && used < stem + 4; ++p)
            if (dosChar(upper(*p))) name[used++] = upper(*p);
        if (used == stem + 1) --used;
    }
    name[used] = 0;
}

namespace {

transfer::Zmodem& start(SerialLine& line, const TransferEvents& events) {
    current.line = &line;
    current.events = &events;
    current.file = -1;
    current.result = TransferResult{transfer::Outcome::Done, {}, 0};
    const transfer::Channel channel{nullptr, read, write, ticks, stopAsked, progress};
    return *new (zmodemRoom) transfer::Zmodem(channel);
}

int readFile(void*, u32 offset, u8* to, u16 most) {
    if (platform::fileSeek(current.file, offset) != i32(offset)) return -1;
    const int n = platform::fileRead(current.file, platform::farAddressOf(to), most);
    if (n > 0 && offset + u32(n) > current.result.bytes) current.result.bytes = offset + u32(n);
    return n;
}

}  // namespace

TransferResult upload(SerialLine& line, const char* path, const TransferEvents& events) {
    transfer::Zmodem& zmodem = start(line, events);
    dosName(path, current.result.name);
    current.file = platform::fileOpen(path);
    if (current.file < 0) {
        current.result.outcome = transfer::Outcome::FileError;
        return current.result;
    }
    const i32 length = platform::fileSeek(current.file, 0, true);
    const transfer::FileSource source{nullptr, current.result.name, length < 0 ? 0 : u32(length), 0, readFile};
    transfer::Outcome o = zmodem.sendBegin();
    if (o == transfer::Outcome::Done) o = zmodem.sendFile(source);
    if (o == transfer::Outcome::Done) o = zmodem.sendEnd();
    platform::fileClose(current.file);
    current.file = -1;
    current.result.outcome = o;
    return current.result;
}

TransferResult download(SerialLine& line, const TransferEvents& events) {
    transfer::Zmodem& zmodem = start(line, events);
    const transfer::FileSink sink{nullptr, openFile, writeFile, closeFile};
    current.result.outcome = zmodem.receive(sink);
    if (current.file >= 0) closeFile(nullptr, false);
    return current.result;
}

}  // namespace kvterm
