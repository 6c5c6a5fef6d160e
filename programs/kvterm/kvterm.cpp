// KVTERM port baud [/LINE:8N1] [/FLOW:XON|CTS|NONE] [/LOG:file] [/IDLE:seconds]
// [/SCREEN:file]: a VT102 terminal with ANSI colours on a serial line, on the driver. What
// the line brings is parsed into the screen model as fast as it comes and drawn into video
// memory once a burst is taken; keys go out as a VT100 sends them; the status line keeps the
// line's state. Alt-X or Ctrl-Break ends it, with everything given back.
#include "client/korvel.h"
#include "contract/port_record.h"
#include "platform/files.h"
#include "programs/common/serial_line.h"
#include "programs/kvterm/line_transfer.h"
#include "programs/kvterm/keys.h"
#include "programs/kvterm/options.h"
#include "programs/kvterm/renderer.h"
#include "programs/kvterm/vt_parser.h"
#include "programs/kvterm/zmodem_start.h"

namespace {

using namespace kvterm;

constexpr const char* kName = "KVTERM";
constexpr const char* kDefaultLog = "KVTERM.LOG";
constexpr int kBlocks = 16;
// A burst is parsed up to this many bytes before the screen is drawn again: at 115200 baud
// about a third of a second, so a flood of redraws is shown, not just its end.
constexpr u16 kChunk = 1024;
constexpr u16 kMostChunksUndrawn = 4;
constexpr u16 kSendRoom = 128;
constexpr u16 kMessageTicks = 3 * kTicksPerSecond;
constexpr u16 kBreakTicks = 5;    // about 275 ms of spacing
constexpr u16 kHangUpTicks = 18;  // DTR down for a second

constexpr FarPtr kBiosVideoMode{0x0049, 0x0040};
constexpr u8 kMonochromeMode = 7;
constexpr u8 kBiosVideo = 0x10, kBiosKeyboard = 0x16;
constexpr u16 kCursorHidden = 0x2000;

u16 service(u16 code, int port = 0, u16 bx = 0, u16 cx = 0) {
    RegBlock r{code, bx, cx, u16(port)};
    kv_call(u8(kv_vector), r);
    return r.ax;
}

Regs bios(u8 vector, u16 ax, u16 bx = 0, u16 cx = 0, u16 dx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.flags = platform::saveFlags();
    platform::softwareInterrupt(vector, r);
    return r;
}

void waitTicks(u16 ticks) {
    const u16 start = biosTicks();
    while (u16(biosTicks() - start) < ticks) platform::relax();
}

// The keyboard through the BIOS's enhanced calls: the grey keys apart from the keypad's.
bool keyWaiting() { return !(bios(kBiosKeyboard, 0x1100).flags & kFlagZero); }
u16 readKey() { return bios(kBiosKeyboard, 0x1000).ax; }

// Kept in static data (it holds the screen, about 8 KB): constant-initialised, then started.
class Session {
public:
    void start(const Options& o, SerialLine& line) {
        options_ = &o;
        line_ = &line;
        video_ = platform::farReadByte(kBiosVideoMode) == kMonochromeMode ? kMonochromeText : kColourText;
        cursorShape_ = bios(kBiosVideo, 0x0300).cx;
        status_.port = o.port;
        status_.baud = o.baud;
        status_.lineBits = o.lineBits;
        status_.flow = o.flow;
    }

    // Runs until the exit key, Ctrl-Break or the idle time; what ended it, for the last line.
    const char* run();
    void finish();
    bool startLog(const char* path);

private:
    void take(const u8* bytes, u16 n);
    void draw();
    void drawStatus();
    void key(u16 key);
    void queue(const u8* bytes, u16 n);
    void sendQueued();
    void say(const char* message);
    void toggleLog();
    void zmodemOffered();
    void sendFile();
    void sayResult(const TransferResult& r, const char* done);
    static void showTransfer(void* session, const char* text);
    static bool transferStopAsked(void* session);
    void writeScreen();

    const Options* options_ = nullptr;
    SerialLine* line_ = nullptr;
    Screen screen_;
    Parser parser_;
    ZmodemStart zmodem_;
    FarPtr video_ = kColourText;
    u16 cursorShape_ = 0;
    Status status_;
    u8 received_[kChunk] = {};
    u8 sending_[kSendRoom] = {};  // the block SendBlock has, unchanged until it is sent
    u8 queued_[kSendRoom] = {};   // what waits for the next block
    u16 sendingCount_ = 0, queuedCount_ = 0;
    u8 cursorAt_[2] = {};
    char result_[kColumns + 1] = {};
    int log_ = -1;
    bool logging_ = false;
    u16 messageSince_ = 0;
    bool exitAsked_ = false;
};

void Session::say(const char* message) {
    status_.message = message;
    messageSince_ = biosTicks();
    drawStatus();
}

void Session::queue(const u8* bytes, u16 n) {
    for (u16 i = 0; i < n && queuedCount_ < kSendRoom; ++i) queued_[queuedCount_++] = bytes[i];
}

void Session::sendQueued() {
    if (sendingCount_ && !line_->sendDone()) return;
    sendingCount_ = 0;
    if (queuedCount_ == 0) return;
    for (u16 i = 0; i < queuedCount_; ++i) sending_[i] = queued_[i];
    // Refused while the other end's XOFF or CTS holds the line: tried again next pass.
    if (kv_send(line_->port(), platform::farAddressOf(sending_), queuedCount_) != 0) return;
    sendingCount_ = queuedCount_;
    queuedCount_ = 0;
}

// A ZMODEM sender's start: the line is the download's until it ends, then the terminal's
// again, with what came of it on the status line.
void Session::zmodemOffered() {
    say("ZMODEM download: starting");
    const TransferEvents events{this, showTransfer, transferStopAsked};
    sayResult(download(*line_, events), " received");
}

// Alt-S: the file's name asked on the status line (Enter sends, Esc gives up), then sent.
void Session::sendFile() {
    char name[64];
    u16 used = 0;
    for (;;) {
        char* at = result_;
        for (const char* p = "ZMODEM send, the file (Enter sends, Esc gives up): "; *p; ++p) *at++ = *p;
        for (u16 i = 0; i < used && at < result_ + kColumns; ++i) *at++ = name[i];
        *at = 0;
        say(result_);
        while (!keyWaiting()) platform::relax();
        const u8 ch = lowByte(readKey());
        if (ch == 0x1B) {
            say("ZMODEM send: given up");
            return;
        }
        if (ch == 0x0D && used) break;
        if (ch == 0x08 && used) --used;
        else if (ch > 0x20 && ch < 0x7F && used < sizeof name - 1) name[used++] = char(ch);
    }
    name[used] = 0;
    const TransferEvents events{this, showTransfer, transferStopAsked};
    sayResult(upload(*line_, name, events), " sent");
}

void Session::sayResult(const TransferResult& r, const char* done) {
    char* at = result_;
    const char* end = result_ + sizeof result_ - 1;
    const auto put = [&](const char* s) {
        for (; *s && at < end; ++s) *at++ = *s;
    };
    put("ZMODEM ");
    put(r.name[0] ? r.name : "transfer");
    switch (r.outcome) {
    case transfer::Outcome::Done: put(done); break;
    case transfer::Outcome::Silent: put(": the other end stopped"); break;
    case transfer::Outcome::Damaged: put(": the line is too bad"); break;
    case transfer::Outcome::Aborted: put(": the other end cancelled"); break;
    case transfer::Outcome::Cancelled: put(": cancelled"); break;
    case transfer::Outcome::FileError: put(": the file cannot be read or written"); break;
    }
    *at = 0;
    say(result_);
}

void Session::showTransfer(void* session, const char* text) { static_cast<Session*>(session)->say(text); }

// Alt-X or Ctrl-Break stop a transfer; other keys wait.
bool Session::transferStopAsked(void*) {
    if (service(kvcode::BreakRead) == 1) return true;
    while (keyWaiting())
        if (translateKey(readKey(), {}).command == Command::Exit) return true;
    return false;
}

void Session::take(const u8* bytes, u16 n) {
    if (logging_ && platform::fileWrite(log_, platform::farAddressOf(bytes), n) != int(n)) {
        logging_ = false;
        say("the log cannot be written: logging stopped");
    }
    for (u16 i = 0; i < n; ++i) {
        parser_.feed(bytes[i], screen_);
        // The rest of what came belongs to the download: its receiver starts afresh.
        if (zmodem_.feed(bytes[i])) {
            zmodemOffered();
            break;
        }
    }
    if (screen_.answerLength()) {
        queue(screen_.answer(), u16(screen_.answerLength()));
        screen_.answerSent();
    }
}

void Session::draw() {
    drawRows(screen_, screen_.takeChangedRows(), video_);
    bios(kBiosVideo, 0x0200, 0, 0, makeWord(u8(screen_.cursorRow()), u8(screen_.cursorColumn())));
    bios(kBiosVideo, 0x0100, 0, screen_.cursorVisible() ? cursorShape_ : kCursorHidden);
}

void Session::drawStatus() {
    const u16 flow = line_->flowState();
    status_.xoffSent = flow & xoffSent;
    status_.held = flow & txHeld;
    status_.errors = line_->lineErrors();
    status_.logging = logging_;
    char text[kColumns + 1];
    formatStatus(status_, text);
    drawStatusLine(text, video_);
}

bool Session::startLog(const char* path) {
    log_ = platform::fileCreate(path);
    logging_ = log_ >= 0;
    return logging_;
}

void Session::toggleLog() {
    if (logging_) {
        logging_ = false;
        say("log paused");
    } else if (log_ >= 0) {
        logging_ = true;
        say("log resumed");
    } else {
        say(startLog(options_->logPath ? options_->logPath : kDefaultLog) ? "logging" : "the log cannot be created");
    }
}

void Session::key(u16 k) {
    const KeyAction a = translateKey(k, KeyModes{screen_.cursorKeysApplication(), false});
    switch (a.command) {
    case Command::None: queue(a.bytes, a.length); break;
    case Command::Exit: exitAsked_ = true; break;
    case Command::Log: toggleLog(); break;
    case Command::Break:
        say("sending a break");
        service(kvcode::BreakOn, line_->port());
        waitTicks(kBreakTicks);
        service(kvcode::BreakOff, line_->port());
        say("break sent");
        break;
    case Command::HangUp:
        say("hanging up: DTR off");
        service(kvcode::DtrOff, line_->port());
        waitTicks(kHangUpTicks);
        service(kvcode::DtrOn, line_->port());
        say("hung up; DTR on again");
        break;
    case Command::SendFile: sendFile(); break;
    case Command::Clear:
        screen_.eraseInDisplay(2);
        screen_.cursorPosition(1, 1);
        break;
    }
}

const char* Session::run() {
    drawStatus();
    draw();
    const u16 start = biosTicks();
    u16 shown = start, lastActivity = start;
    u32 seconds = 0;
    u16 undrawn = 0;
    for (;; platform::relax()) {
        if (service(kvcode::BreakRead) == 1) return "Ctrl-Break";
        const u16 n = u16(kv_read(line_->port(), platform::farAddressOf(received_), kChunk));
        if (n) {
            take(received_, n);
            lastActivity = biosTicks();
        }
        // Drawn once the burst is taken, or now and then in a flood that never stops.
        if ((n < kChunk || ++undrawn >= kMostChunksUndrawn) && screen_.changedRows()) {
            draw();
            undrawn = 0;
        }
        while (keyWaiting()) {
            key(readKey());
            lastActivity = biosTicks();
            if (exitAsked_) return "Alt-X";
        }
        sendQueued();
        const u16 now = biosTicks();
        if (u16(now - shown) >= kTicksPerSecond) {
            // The tick count turns at midnight: a second is counted per 18 ticks passed.
            seconds += u16(now - shown) / kTicksPerSecond;
            shown = u16(shown + u16(now - shown) / kTicksPerSecond * kTicksPerSecond);
            status_.seconds = seconds;
            if (status_.message && u16(now - messageSince_) >= kMessageTicks) status_.message = nullptr;
            drawStatus();
        }
        if (options_->idleSeconds && u16(now - lastActivity) >= options_->idleSeconds * kTicksPerSecond &&
            queuedCount_ == 0 && line_->sendDone())
            return "idle";
    }
}

// The screen as the PC shows it, 25 rows of character and attribute bytes, then the row and
// the column of the cursor as the BIOS has them.
void Session::writeScreen() {
    const u16 cursor = bios(kBiosVideo, 0x0300).dx;
    cursorAt_[0] = highByte(cursor);
    cursorAt_[1] = lowByte(cursor);
    const int file = platform::fileCreate(options_->screenPath);
    const int videoBytes = (kRows + 1) * kRowBytes;
    if (file < 0 || platform::fileWrite(file, video_, u16(videoBytes)) != videoBytes ||
        platform::fileWrite(file, platform::farAddressOf(cursorAt_), 2) != 2)
        printf("%s: the screen cannot be written to %s\n", kName, options_->screenPath);
    if (file >= 0) platform::fileClose(file);
}

void Session::finish() {
    draw();
    drawStatus();
    if (options_->screenPath) writeScreen();
    if (log_ >= 0) platform::fileClose(log_);
    // The screen left blank, the cursor home and as it was.
    for (u16 i = 0; i < (kRows + 1) * kColumns; ++i) platform::farWriteWord(video_ + u16(i * 2), 0x0720);
    bios(kBiosVideo, 0x0200, 0, 0, 0);
    bios(kBiosVideo, 0x0100, 0, cursorShape_);
}

Session session;

}  // namespace

int programMain(int argc, char** argv) {
    Options options;
    const char* why = nullptr;
    if (!parseOptions(argc, argv, options, why)) {
        printf("%s: %s\n"
               "usage: KVTERM port baud [/LINE:8N1] [/FLOW:XON|CTS|NONE] [/LOG:file] [/IDLE:seconds] [/SCREEN:file]\n"
               "  port: COM1 to COM4, or the driver's port number 0 to 33; baud: 110 to 115200\n",
               kName, why);
        return kExitUsage;
    }
    SerialLine line(kName);
    const u8 handshake = options.flow == Flow::Cts ? handshakeCts : 0;
    const int opened = line.open({options.port, options.baud, options.flow == Flow::XonXoff, kBlocks, options.lineBits, handshake});
    if (opened != kExitDone) return opened;
    // The other end sees a terminal ready, whatever the flow control.
    service(kvcode::DtrOn, options.port);
    service(kvcode::RtsOn, options.port);
    if (lowByte(service(kvcode::BreakHookInstall)) != 0) {
        printf("%s: the driver's break hook is not available\n", kName);
        line.close();
        return kExitPort;
    }
    session.start(options, line);
    if (options.logPath && !session.startLog(options.logPath)) {
        printf("%s: the log %s cannot be created\n", kName, options.logPath);
        line.close();
        return kExitFile;
    }
    const char* end = session.run();
    session.finish();
    const u8 errors = line.lineErrors();
    const u32 lost = line.bytesLost();
    line.close();
    printf("%s: ended by %s; line errors:%s%s%s%s%s", kName, end, errors ? "" : " none", errors & 0x02 ? " overrun" : "",
           errors & 0x04 ? " parity" : "", errors & 0x08 ? " framing" : "", errors & 0x10 ? " break" : "");
    // An overrun without this count is the UART's own: a byte it had no room for.
    if (lost) printf("; %u bytes dropped with the buffer full", lost);
    printf("\n");
    return kExitDone;
}
