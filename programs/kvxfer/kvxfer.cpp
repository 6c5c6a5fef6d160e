// KVXFER SEND|RECV port baud file...: moves files over a serial line with ZMODEM, YMODEM
// (/Y) or XMODEM (/X), to or from any program that speaks them (a Linux box's sz and rz,
// sb and rb, sx and rx, a terminal program, a BBS); the exit status says how it went.
#include <new>

#include "client/korvel.h"
#include "platform/files.h"
#include "programs/common/serial_line.h"
#include "programs/kvxfer/line_channel.h"
#include "programs/transfer/disk_files.h"
#include "programs/transfer/xmodem.h"
#include "programs/transfer/zmodem.h"

namespace {

constexpr const char* kName = "KVXFER";
constexpr int kExitStopped = 6;  // ended by the user (Ctrl-Break, Ctrl-C)
constexpr int kMostFiles = 16;

enum class Protocol : u8 { Zmodem, Ymodem, Xmodem };

struct Command {
    bool sending = false, resume = false, overwrite = false, escape = false;
    Protocol protocol = Protocol::Zmodem;
    bool bigBlocks = false, checksum = false;
    int port = -1;
    u32 baud = 0;
    const char* files[kMostFiles] = {};
    int fileCount = 0;
};

bool parse(int argc, char** argv, Command& c) {
    int word = 0;
    bool receiving = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A switch is a slash and one letter; anything longer is a path.
        if (a[0] == '/' && a[1] && !a[2]) {
            if (sameWord(a, "/R")) c.resume = true;
            else if (sameWord(a, "/O")) c.overwrite = true;
            else if (sameWord(a, "/E")) c.escape = true;
            else if (sameWord(a, "/Y")) c.protocol = Protocol::Ymodem;
            else if (sameWord(a, "/X")) c.protocol = Protocol::Xmodem;
            else if (sameWord(a, "/1")) c.bigBlocks = true;
            else if (sameWord(a, "/S")) c.checksum = true;
            else return false;
            continue;
        }
        switch (word++) {
            case 0:
                c.sending = sameWord(a, "SEND");
                receiving = sameWord(a, "RECV");
                if (!c.sending && !receiving) return false;
                break;
            case 1: c.port = parsePort(a); break;
            case 2: c.baud = parseNumber(a); break;
            default:
                if (c.fileCount == kMostFiles) return false;
                c.files[c.fileCount++] = a;
        }
    }
    if (c.port < 0 || c.baud == 0) return false;
    if (c.protocol != Protocol::Zmodem && (c.resume || c.escape)) return false;
    if (c.protocol != Protocol::Xmodem && (c.bigBlocks || c.checksum)) return false;
    // XMODEM carries no name: one file, named on both sides; the receiver picks the check.
    if (c.protocol == Protocol::Xmodem && (c.fileCount != 1 || (c.sending && c.checksum))) return false;
    return c.sending ? c.fileCount >= 1 : c.fileCount <= 1;
}

// Whether standard output is the console (INT 21h 4400h: a device, and the console's
// output), not a file: the progress line only goes to a screen.
bool outputIsScreen() {
    Regs r{};
    r.ax = 0x4400;
    r.bx = 1;
    r.flags = u16(platform::saveFlags() & ~kFlagCarry);
    platform::softwareInterrupt(0x21, r);
    return !(r.flags & kFlagCarry) && (r.dx & 0x80) && (r.dx & 0x02);
}

alignas(LineChannel) u8 channelSpace[sizeof(LineChannel)];
constexpr unsigned kProtocolSize = sizeof(transfer::Zmodem) > sizeof(transfer::Xmodem) ? sizeof(transfer::Zmodem)
                                                                                        : sizeof(transfer::Xmodem);
alignas(transfer::Zmodem) alignas(transfer::Xmodem) u8 protocolSpace[kProtocolSize];
transfer::LongSubpackets longSubpackets;

// What a DOS-made end (Ctrl-C seen by DOS, a critical error's Abort) must clean up.
struct Active {
    void* protocol = nullptr;
    void (*cancel)(void* protocol) = nullptr;
    DiskSink* sink = nullptr;
    LineChannel* channel = nullptr;
} active;

int endedFromOutside(int cause) {
    if (active.protocol) {
        active.cancel(active.protocol);
        active.channel->drain(kTicksPerSecond);
    }
    // Inside DOS (a critical error it cannot fail) no file call can be made: DOS closes the
    // file, and the temporary name tells what it is.
    if (active.sink && cause != kv_endInsideDos) active.sink->abandon();
    if (active.channel) active.channel->endProgressLine();
    if (cause == kv_endBreak) {
        printf("%s: ended by the user; the other end was told\n", kName);
        return kExitStopped;
    }
    if (cause != kv_endInsideDos) printf("%s: the disk failed and the transfer was abandoned\n", kName);
    return kExitFile;
}

template <class P>
int statusOf(transfer::Outcome o, LineChannel& channel, const P& z) {
    channel.endProgressLine();
    switch (o) {
        case transfer::Outcome::Done: return kExitDone;
        case transfer::Outcome::Silent: printf("%s: the other end does not answer\n", kName); return kExitPeer;
        case transfer::Outcome::Damaged:
            printf("%s: the line is too noisy: nothing got through after %u retries\n", kName, unsigned(z.retries()));
            return kExitDamaged;
        case transfer::Outcome::Aborted: printf("%s: the other end cancelled the transfer\n", kName); return kExitDamaged;
        case transfer::Outcome::Cancelled: printf("%s: ended by the user; the other end was told\n", kName); return kExitStopped;
        case transfer::Outcome::FileError: printf("%s: a file could not be read or written\n", kName); return kExitFile;
    }
    return kExitDamaged;
}

template <class P>
int send(const Command& c, P& z, LineChannel& channel) {
    transfer::Outcome o = z.sendBegin();
    for (int i = 0; i < c.fileCount && o == transfer::Outcome::Done; ++i) {
        DiskSource file;
        if (!file.open(c.files[i])) {
            channel.endProgressLine();
            printf("%s: cannot open %s\n", kName, c.files[i]);
            z.cancel();
            return kExitFile;
        }
        o = z.sendFile(file.source());
        const u32 length = file.source().length;
        file.close();
        if (o != transfer::Outcome::Done) break;
        channel.endProgressLine();
        if (z.skipped()) printf("%s: %s refused by the receiver\n", kName, c.files[i]);
        else printf("%s: %s sent, %u bytes, arrived intact\n", kName, c.files[i], length);
    }
    if (o == transfer::Outcome::Done) o = z.sendEnd();
    return statusOf(o, channel, z);
}

template <class P>
int receive(const Command& c, P& z, LineChannel& channel) {
    ReceiveRules rules;
    rules.name = c.fileCount ? c.files[0] : nullptr;
    rules.overwrite = c.overwrite || rules.name;
    rules.resume = c.resume;
    DiskSink sink(rules);
    active.sink = &sink;
    const int status = statusOf(z.receive(sink.sink()), channel, z);
    active.sink = nullptr;
    if (status == kExitDone && sink.filesSaved() == 0) {
        printf("%s: the sender sent no file\n", kName);
        return kExitPeer;
    }
    if (status == kExitDone) printf("%s: %u file%s received intact\n", kName, unsigned(sink.filesSaved()),
                                    sink.filesSaved() == 1 ? "" : "s");
    return status;
}

// The transfer under way with protocol `p`, ended cleanly also from outside.
template <class P>
int run(const Command& c, P& p, LineChannel& channel) {
    active = {&p, [](void* q) { static_cast<P*>(q)->cancel(); }, nullptr, &channel};
    kv_atend(&endedFromOutside);
    const int status = c.sending ? send(c, p, channel) : receive(c, p, channel);
    kv_atend(nullptr);
    active = {};
    return status;
}

}  // namespace

int programMain(int argc, char** argv) {
    Command c;
    if (!parse(argc, argv, c)) {
        printf("usage: KVXFER SEND port baud file... [/R] [/E] [/Y]\n"
               "       KVXFER RECV port baud [file] [/R] [/O] [/E] [/Y]\n"
               "       KVXFER SEND port baud file /X [/1]\n"
               "       KVXFER RECV port baud file /X [/S]\n"
               "  port: COM1 to COM4, or the driver's port number 0 to 33; baud: 110 to 115200\n"
               "  ZMODEM; /R: resume a partial file; /O: overwrite files of the same name;\n"
               "  /E: escape every control character; /Y: YMODEM batch (1 KB blocks);\n"
               "  /X: XMODEM, one file, with the CRC; /1: send 1 KB blocks; /S: ask for the\n"
               "  checksum, for senders without the CRC\n");
        return kExitUsage;
    }
    // Every file to send must be there, and the one name to receive under writable, before
    // the line is touched.
    if (!c.sending && c.fileCount) {
        ReceiveRules probe;
        probe.name = c.files[0];
        if (!DiskSink(probe).canWriteTarget()) {
            printf("%s: cannot create %s\n", kName, c.files[0]);
            return kExitFile;
        }
    }
    for (int i = 0; c.sending && i < c.fileCount; ++i) {
        const int h = platform::fileOpen(c.files[i]);
        if (h < 0) {
            printf("%s: cannot open %s\n", kName, c.files[i]);
            return kExitFile;
        }
        platform::fileClose(h);
    }
    SerialLine line(kName);
    int status = line.open(transferLine(c.port, c.baud, c.protocol == Protocol::Zmodem, c.sending));
    if (status != kExitDone) return status;
    // The channel's and the protocol's buffers, some 4 KB, live beside the program's data:
    // its stack is smaller.
    LineChannel& channel = *new (channelSpace) LineChannel(line, kName);
    if (channel.start()) {
        channel.showProgress(outputIsScreen());
        if (c.protocol == Protocol::Zmodem) {
            transfer::ZmodemOptions options;
            options.resume = c.resume;
            options.escapeControls = c.escape;
            options.longSubpackets = &longSubpackets;
            status = run(c, *new (protocolSpace) transfer::Zmodem(channel.channel(), options), channel);
        } else {
            transfer::XmodemOptions options;
            options.batch = c.protocol == Protocol::Ymodem;
            options.bigBlocks = c.bigBlocks;
            options.checksum = c.checksum;
            options.baud = c.baud;
            status = run(c, *new (protocolSpace) transfer::Xmodem(channel.channel(), options), channel);
        }
    } else {
        status = kExitPort;
    }
    channel.stop();
    line.close();
    return status;
}
