#include "programs/kvterm/line_transfer.h"

#include <new>

#include "client/korvel.h"
#include "programs/common/decimal_text.h"
#include "programs/transfer/disk_files.h"
#include "programs/transfer/zmodem.h"

namespace kvterm {

namespace {

// A send waits at most so long for the other end's XOFF to let it go.
constexpr u16 kMostHeldTicks = 10 * kTicksPerSecond;
constexpr u16 kSendRoom = 1024;

struct Link {
    SerialLine* line;
    const TransferEvents* events;
    transfer::FileSink sink;  // the disk's, for a download
    DiskSink* disk;
    transfer::FileSource source;  // the disk's, for an upload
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

void copyName(const char* from, char to[13]) {
    int n = 0;
    for (; from[n] && n < 12; ++n) to[n] = from[n];
    to[n] = 0;
}

void appendNumber(char*& at, const char* end, u32 n) {
    char text[kDecimalTextSize];
    formatDecimal(n, text);
    append(at, end, text);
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
    current.result.bytes = 0;
    const i32 from = current.sink.open(current.sink.context, offer);
    copyName(current.disk->savedAs(), current.result.name);
    return from;
}

bool writeFile(void*, const u8* bytes, u16 n) {
    if (!current.sink.write(current.sink.context, bytes, n)) return false;
    current.result.bytes += n;
    return true;
}

bool closeFile(void*, bool whole) { return current.sink.close(current.sink.context, whole); }

int readFile(void*, u32 offset, u8* to, u16 most) {
    const int n = current.source.read(current.source.context, offset, to, most);
    if (n > 0 && offset + u32(n) > current.result.bytes) current.result.bytes = offset + u32(n);
    return n;
}

transfer::Zmodem& start(SerialLine& line, const TransferEvents& events) {
    current.line = &line;
    current.events = &events;
    current.result = TransferResult{transfer::Outcome::Done, {}, 0};
    const transfer::Channel channel{nullptr, read, write, ticks, stopAsked, progress};
    return *new (zmodemRoom) transfer::Zmodem(channel);
}

}  // namespace

TransferResult upload(SerialLine& line, const char* path, const TransferEvents& events) {
    transfer::Zmodem& zmodem = start(line, events);
    dosName(path, current.result.name);
    DiskSource file;
    if (!file.open(path)) {
        current.result.outcome = transfer::Outcome::FileError;
        return current.result;
    }
    current.source = file.source();
    const transfer::FileSource source{nullptr, current.result.name, current.source.length, current.source.modified,
                                      readFile};
    transfer::Outcome o = zmodem.sendBegin();
    if (o == transfer::Outcome::Done) o = zmodem.sendFile(source);
    if (o == transfer::Outcome::Done) o = zmodem.sendEnd();
    file.close();
    current.result.outcome = o;
    return current.result;
}

// Each file into the current directory as KVXFER's RECV saves it: a temporary name until it
// came whole, then its DOS name, a free NAME~N when that one is taken.
// The answers do not wait for an XON meanwhile: a sender owes none, and an XOFF that noise
// made would hold them for good, the sender waiting for an answer that cannot come.
TransferResult download(SerialLine& line, const TransferEvents& events) {
    const bool obeyed = line.obeysPeerXoff();
    line.obeyPeerXoff(false);
    transfer::Zmodem& zmodem = start(line, events);
    DiskSink disk{ReceiveRules{}};
    current.sink = disk.sink();
    current.disk = &disk;
    const transfer::FileSink sink{nullptr, openFile, writeFile, closeFile};
    current.result.outcome = zmodem.receive(sink);
    disk.abandon();
    current.disk = nullptr;
    line.obeyPeerXoff(obeyed);
    return current.result;
}

}  // namespace kvterm
