#include "tests/fuzz/hostile_client.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "client/korvel.h"
#include "driver/core/pool.h"
#include "driver/serial/board.h"
#include "driver/serial/port_table.h"
#include "platform/host/pc.h"
#include "sim/bios.h"
#include "sim/keyboard.h"
#include "sim/peer.h"
#include "tests/fuzz/call_watch.h"
#include "tests/fuzz/data_ledger.h"
#include "tests/fuzz/machine_plan.h"
#include "tests/fuzz/memory_fence.h"
#include "tests/fuzz/pool_audit.h"
#include "tests/fuzz/seeded_random.h"
#include "tests/fuzz/service_codes.h"

namespace fuzz {

namespace {

// Client memory, above what the heap of a case reaches: block sends read from the first
// segment, block reads write into the second.
constexpr u16 kSendSegment = 0x9000;
constexpr u16 kReadSegment = 0x8000;

// Peers send at one of the speeds the line services give with a baud index of 0 (or 9600
// baud), 8N1, so that a client that sets its line to match gets clean frames.
constexpr u16 kPeerDivisors[] = {1, 2, 3, 6, 12};
constexpr u8 kLine8N1 = 0x03;

constexpr u8 kAllLines = sim::modem::kCts | sim::modem::kDsr | sim::modem::kDcd | sim::modem::kRi;
// No call of the driver lasts this long, plus its polling passes (a BIOS-style request makes up
// to three waits of waitCount passes, each pass at most this long even in stress mode), unless
// it waits on something the Parts let it wait for without limit.
constexpr sim::Time kHangAfter = 30 * sim::kSecond;
constexpr sim::Time kLongestPass = 2 * sim::kMillisecond;
constexpr sim::Time kLongestSend = 500 * sim::kMillisecond;

struct Fault {
    std::string what;
};

// What the tester remembers of one port between calls.
struct PortNotes {
    bool open = false;
    bool single = false;  // routed as a single port when it opened
    u16 base = 0;         // the UART its opening enabled
    u8 handshake = 0;
};

// What the tester remembers of one UART.
struct UartNotes {
    sim::Uart* uart = nullptr;
    std::unique_ptr<sim::Peer> peer;
    const UartSite* site = nullptr;
    bool present = true;
    sim::Time lastVanished = 0;  // 0: never
    u8 tracedIer = 0, tracedMcr = 0;
};

class HostileClient {
public:
    HostileClient(std::uint64_t seed, bool trace)
        : random_(seed), plan_(planMachine(random_)), pc_(plan_.description), watch_(pc_.machine()),
          fence_(pc_.memory()), trace_(trace), vanishing_(random_.oneIn(3)) {}

    ~HostileClient() {
        // A case that ended inside a call leaves the client's state half-way: the next case
        // loads a new driver into a new machine, and its client starts afresh.
        kv_entry_state = 0;
        kv_mem_state = -3;
    }

    CaseResult run(std::uint32_t calls) {
        CaseResult result;
        try {
            start();
            while (calls_ < calls) step();
            finish();
        } catch (const Fault& f) {
            result.fault = "call " + std::to_string(calls_) + ": " + f.what;
        }
        result.calls = calls_;
        result.bytesDelivered = ledger_.deliveredChecked();
        result.bytesSent = ledger_.sentChecked();
        return result;
    }

private:
    sim::Machine& machine() { return pc_.machine(); }
    PortRecord& record(u8 p) { return *portTable[p]; }

    [[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        throw Fault{text};
    }

    void trace(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!trace_) return;
        va_list args;
        va_start(args, format);
        std::fprintf(stderr, "  [%8.3f ms] ", double(machine().now()) / sim::kMillisecond);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fputc('\n', stderr);
    }

    // ---- the start and the end ----

    void start() {
        for (const UartSite& site : plan_.uarts) {
            UartNotes& n = uarts_.emplace_back();
            n.uart = &pc_.uart(site.base);
            n.site = &site;
            if (!random_.oneIn(6)) {
                n.peer = std::make_unique<sim::Peer>(machine().scheduler(), *n.uart, random_.pick(kPeerDivisors));
                n.peer->honourXonXoff(random_.percent(60), xon_, xoff_);
            }
            ledger_.watch(*n.uart, n.peer.get());
        }
        // The client's memory: bytes to send, never a flow character.
        u8* sendBytes = pc_.memory().host(u32(kSendSegment) << 4);
        for (u32 i = 0; i < 0x10000; i += 8) {
            std::uint64_t eight = random_.next();
            for (u32 k = 0; k < 8; ++k, eight >>= 8) sendBytes[i + k] = isFlowChar(u8(eight)) ? u8(eight | 0x80) : u8(eight);
        }
        vectorsBefore_ = vectors();
        maskBefore_ = machine().pic().registers().imr;
        for (UartNotes& u : uarts_) uartBefore_.push_back(u.uart->registers());

        const int entered = kv_entr(plan_.blocks);
        if (entered != 0) fail("kv_entr(%d) gave %d", plan_.blocks, entered);
        service_ = u8(kv_vector);
        layout_ = poolLayoutFor(kv_buffer, u16(plan_.blocks));

        fenceIn();
        describe();
        std::string sites;
        for (const UartSite& u : plan_.uarts) {
            sites += ' ';
            sites += std::to_string(u.base);
            if (u.board >= 0) sites += 'b';
        }
        trace("case: UARTs at%s, %zu boards, %d blocks, stress %d, service vector %02Xh", sites.c_str(),
              plan_.boards.size(), plan_.blocks, int(plan_.description.stress), service_);
        fence_.snapshot();
    }

    // What the driver, the BIOS and the client may write.
    void fenceIn() {
        for (u8 v = 0x08; v <= 0x0F; ++v) fence_.openVector(v);
        for (u8 v : {u8(0x14), u8(0x1B), u8(0x1C), service_}) fence_.openVector(v);
        fence_.open(linearOf(sim::bda::kLastIrq), 7);  // last IRQ, tick count, midnight, break flag
        fence_.open(linearOf(FarPtr{host::kSharedMemoryOffset, host::kDriverSegment}), platform::kSharedMemorySize);
        fence_.open(layout_.first, u32(layout_.blocks) * kBlockSize);
        fence_.readTarget(u32(kReadSegment) << 4, 0x10000);
        fence_.arm();
    }

    // The boards as the hardware has them, and the UART address of every port that has one.
    void describe() {
        for (usize b = 0; b < plan_.boards.size(); ++b) {
            const BoardPlan& board = plan_.boards[b];
            kv_bdstatus(int(b), board.statusPort);
            kv_bdtype(int(b), board.type);
            kv_bdvector(int(b), irqVector(board.irq));
            kv_bdmask(int(b), irqMask(board.irq));
            kv_bdfirst(int(b), u16(2 * board.firstPort));
            kv_bdpoll(int(b), u16(board.bases.size()));
        }
        for (u8 p = 2; p < kPortCount; ++p)
            if (plan_.portBase[p] != 0) kv_setbase(p, plan_.portBase[p]);
        // Short polling waits, so that a BIOS-style request that finds nothing ends soon.
        call(Regs{.ax = code::kSetWaitCount, .cx = u16(random_.between(1, 200))});
    }

    void finish() {
        trace("kv_exit");
        watch_.watch(hangLimit(), [this](int stage) { release(stage); }, [this] { fail("kv_exit did not return"); });
        kv_exit();
        watch_.stop();
        expectMachineAsBefore("after kv_exit", true);
        if (!fence_.breach().empty()) fail("%s", fence_.breach().c_str());
        if (!fence_.closedZonesKept()) fail("%s", fence_.breach().c_str());
    }

    std::array<FarPtr, 256> vectors() {
        std::array<FarPtr, 256> v;
        for (int i = 0; i < 256; ++i) v[i] = pc_.vector(u8(i));
        return v;
    }

    // Every vector (the service vector aside while the client holds it), the 8259 mask and
    // each UART's interrupt enable and output lines as they were before the driver started.
    void expectMachineAsBefore(const char* when, bool serviceVectorToo) {
        const auto now = vectors();
        for (int i = 0; i < 256; ++i) {
            if (!serviceVectorToo && i == service_) continue;
            if (!(now[i] == vectorsBefore_[i]))
                fail("%s vector %02Xh holds %04X:%04X, not %04X:%04X", when, i, now[i].seg, now[i].off,
                     vectorsBefore_[i].seg, vectorsBefore_[i].off);
        }
        const u8 mask = machine().pic().registers().imr;
        if (mask != maskBefore_) fail("%s the 8259 mask is %02Xh, not %02Xh", when, mask, maskBefore_);
        constexpr u8 kClientLines = sim::Uart::kMcrDtr | sim::Uart::kMcrRts;
        for (usize i = 0; i < uarts_.size(); ++i) {
            if (uarts_[i].lastVanished != 0) continue;  // what the driver wrote to it may have gone nowhere
            const sim::Uart::Registers& r = uarts_[i].uart->registers();
            if (r.ier != uartBefore_[i].ier || (r.mcr & ~kClientLines) != (uartBefore_[i].mcr & ~kClientLines))
                fail("%s the UART at %03Xh has IER %02Xh and MCR %02Xh, not %02Xh and %02Xh", when,
                     uarts_[i].uart->base(), r.ier, r.mcr, uartBefore_[i].ier, uartBefore_[i].mcr);
        }
    }

    // ---- one step ----

    void step() {
        const u32 r = random_.below(100);
        if (r < 36) return randomService();
        if (r < 39) return openSomePort();
        if (r < 46) return readSomePort();
        if (r < 60) return int14Request();
        if (r < 63) return editRecord();
        if (r < 64 && random_.oneIn(4)) return restart();
        if (r < 80) return peerEvent();
        if (r < 81) return vanishing_ && random_.oneIn(3) ? vanishOrReturn() : idle();
        if (r < 84) return blocks();
        if (r < 90) return matchLine();
        if (r < 91) return breakKey();
        idle();
    }

    // Ctrl-Break on the keyboard, now or during a call to come.
    void breakKey() {
        const sim::Time when = machine().now() + random_.below(2000) * sim::kMicrosecond;
        machine().keyboard().pressAt(when, sim::Keyboard::kBreakScanCode);
        trace("Ctrl-Break at %.3f ms", double(when) / sim::kMillisecond);
        idle();
    }

    void idle() {
        const sim::Time t = random_.below(3000) * sim::kMicrosecond;
        trace("idle %llu us", static_cast<unsigned long long>(t / sim::kMicrosecond));
        machine().idle(t);
        afterEvents();
    }

    // ---- registers ----

    // Ports the client knows of, and all the numbers that are none.
    u16 portArg() {
        const u32 r = random_.below(100);
        u16 p;
        if (r < 70) {
            const u16 known = lastKnownPort();
            p = u16(random_.below(known + 2u));
        } else if (r < 82) {
            p = u16(random_.below(kPortCount));
        } else if (r < 90) {
            p = u16(random_.between(34, 40));
        } else {
            constexpr u16 kOutside[] = {0x00FF, 0x0100, 0xFFFF, 0x0022, 0x8000};
            p = random_.pick(kOutside);
        }
        if (random_.oneIn(30)) p = u16(p | random_.byte() << 8);
        return p;
    }
    u16 lastKnownPort() const {
        u16 last = 1;
        for (u8 p = 0; p < kPortCount; ++p)
            if (plan_.portBase[p] != 0) last = p;
        return last;
    }
    u16 countArg() {
        constexpr u16 kCounts[] = {0, 1, 2, 3, 16, 17, 1020, 1021, 0xFFFE, 0xFFFF};
        const u32 r = random_.below(100);
        if (r < 40) return random_.pick(kCounts);
        if (r < 80) return u16(random_.below(64));
        if (r < 95) return u16(random_.below(2100));
        return random_.word();
    }
    u16 anyWord() {
        constexpr u16 kEdges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
        return random_.percent(40) ? random_.pick(kEdges) : random_.word();
    }
    u16 openPortOr(u16 fallback) {
        u8 open[kPortCount];
        u8 n = 0;
        for (u8 p = 0; p < kPortCount; ++p)
            if (notes_[p].open) open[n++] = p;
        return n == 0 ? fallback : open[random_.below(n)];
    }

    // ---- service calls ----

    void randomService() {
        Regs r{};
        r.bx = anyWord();
        r.cx = countArg();
        r.dx = portArg();
        r.si = anyWord();
        r.di = anyWord();
        const u32 pick = random_.below(100);
        if (pick < 80) {
            r.ax = random_.pick(kServiceCodes);
        } else if (pick < 90) {
            r.ax = random_.pick(kUnknownCodes);
        } else {
            do r.ax = random_.word();
            while (isServiceCode(r.ax));
        }
        shape(r);
        // Restarts close every port: a few a case, or the ports would hardly carry data.
        if (r.ax == code::kDriverStop) return random_.oneIn(4) ? restart() : idle();
        if ((r.ax == code::kBlockGive || r.ax == code::kBlockFree) && held_.empty()) r.ax = code::kBlockTake;
        if (r.ax == code::kBlockGive || r.ax == code::kBlockFree) return giveBlock(r.ax);
        call(r);
    }

    // Gives the registers of each code the shape a hostile but not self-destructive client
    // gives them: its own memory for block transfers, speeds its peers can meet, few
    // polling passes mostly.
    void shape(Regs& r) {
        switch (r.ax) {
        case code::kPortOpen:
        case code::kPortClose:
            if (random_.percent(50)) r.dx = u16(random_.below(lastKnownPort() + 1u));
            if (r.ax == code::kPortOpen) r.cx = handshakeArg();
            break;
        case code::kSendBlock:
            r.dx = random_.percent(70) ? openPortOr(r.dx) : r.dx;
            r.si = kSendSegment;
            break;
        case code::kReadBlock:
            r.dx = random_.percent(70) ? openPortOr(r.dx) : r.dx;
            r.si = kReadSegment;
            break;
        case code::kSetWaitCount:
            r.cx = random_.oneIn(100) ? (random_.percent(50) ? 0 : 0xFFFF) : u16(random_.between(1, 300));
            break;
        case code::kSetFlowChar: r.cx = u16(random_.word() & 0xFF00) | random_.pick(kFlowChars); break;
        case code::kLineInit19200:
        case code::kLineInit38400:
        case code::kLineInit57600:
        case code::kLineInit115200:
            if (random_.percent(60)) r.cx = kLine8N1;
            break;
        case code::kFifoOn: {
            constexpr u16 kFcrs[] = {0xC7, 0x07, 0x01, 0x47, 0x87, 0x06, 0x08, 0x00};
            r.cx = random_.percent(80) ? random_.pick(kFcrs) : random_.word();
            break;
        }
        case code::kSetBoardMcr: r.cx = random_.percent(70) ? 0x0008 : random_.word(); break;
        case code::kDriverStart:
            break;  // the driver is running: a second start must do nothing
        case code::kMainTimerSet:
        case code::kPortTimerSet:
            if (random_.percent(80)) r.cx = u16(random_.below(4));
            break;
        default:
            if (r.ax >= code::kSetBoardStatusPort && r.ax <= code::kSetBoardPollCount) boardArgs(r);
            break;
        }
    }

    bool overUart(u16 port) const {
        for (const UartNotes& u : uarts_)
            if (u16(port - u.uart->base()) < 8) return true;
        return false;
    }
    static bool isSystemPort(u16 port) { return (port >= 0x1F && port <= 0x22) || (port >= 0x5F && port <= 0x65); }

    u16 handshakeArg() {
        constexpr u8 kHandshakes[] = {0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0x80, 0xB0};
        return random_.percent(90) ? random_.pick(kHandshakes) : random_.byte();
    }

    // Board settings: mostly what the hardware has, else anything.
    void boardArgs(Regs& r) {
        const bool planned = random_.percent(60) && !plan_.boards.empty();
        const u8 b = u8(random_.below(u32(plan_.boards.size())));
        r.dx = random_.percent(80) ? b : random_.word();
        // A status port over the 8259, the keyboard controller or a UART would have the driver
        // write 8Fh there at the client's word: that is the client's fault, not one to look for.
        if (r.ax == code::kSetBoardStatusPort && (isSystemPort(r.cx) || overUart(r.cx))) r.cx = 0x300;
        if (!planned) return;
        const BoardPlan& board = plan_.boards[b];
        switch (r.ax) {
        case code::kSetBoardStatusPort: r.cx = board.statusPort; break;
        case code::kSetBoardVector: r.cx = irqVector(board.irq); break;
        case code::kSetBoardPicMask: r.cx = irqMask(board.irq); break;
        case code::kSetBoardType: r.cx = board.type; break;
        case code::kSetBoardFirstPort: r.cx = u16(2 * board.firstPort); break;
        case code::kSetBoardPollCount: r.cx = u16(board.bases.size()); break;
        }
    }

    // The service interrupt with every register set, and the checks of every call.
    Regs call(Regs r) {
        const u16 code = r.ax;
        r.bp = random_.word();
        r.ds = random_.word();
        r.es = random_.word();
        const u8 p = r.dl();
        beforeCall(code, p, r);
        const u16 flags = callerFlags();
        const Regs in = r;
        trace("svc %04X bx %04X cx %04X dx %04X si %04X di %04X fl %04X", r.ax, r.bx, r.cx, r.dx, r.si, r.di, flags);
        if (code == code::kReadBlock) fence_.beginRead(FarPtr{r.bx, r.si}, r.cx);
        watchCall(p);
        platform::softwareInterrupt(service_, r);
        watch_.stop();
        ++calls_;
        trace("    -> ax %04X bx %04X cx %04X dx %04X si %04X di %04X", r.ax, r.bx, r.cx, r.dx, r.si, r.di);
        expectFrame(in, r, flags);
        if (!isServiceCode(code) || code == code::kNoOp) expectAllKept(in, r);
        afterCall(code, p, in, r);
        fence_.endCall();
        afterEvents();
        return r;
    }

    u16 callerFlags() {
        u16 f = kFlagInterrupt;
        if (random_.oneIn(8)) f = 0;
        if (random_.percent(50)) f |= kFlagCarry;
        if (random_.percent(50)) f |= kFlagZero;
        machine().cpu().setFlags(f);
        return machine().cpu().flags();
    }

    void expectFrame(const Regs& in, const Regs& out, u16 flags) {
        if (machine().cpu().flags() != flags) fail("flags %04X came back as %04X", flags, machine().cpu().flags());
        if (out.bp != in.bp || out.ds != in.ds || out.es != in.es)
            fail("BP DS ES %04X %04X %04X came back as %04X %04X %04X", in.bp, in.ds, in.es, out.bp, out.ds, out.es);
        // The program runs on with interrupts enabled.
        machine().cpu().setFlags(kFlagInterrupt);
    }

    void expectAllKept(const Regs& in, const Regs& out) {
        if (out.ax != in.ax || out.bx != in.bx || out.cx != in.cx || out.dx != in.dx || out.si != in.si ||
            out.di != in.di)
            fail("code %04X changed a register: ax %04X bx %04X cx %04X dx %04X si %04X di %04X", in.ax, out.ax,
                 out.bx, out.cx, out.dx, out.si, out.di);
    }

    // A send that would wait long behind the one under way is cancelled first, as a client
    // that cannot wait does; a wait on a countdown is started only on a short one.
    void beforeCall(u16 code, u8 p, Regs& r) {
        // What arrives while an opening or a flush runs (a flush's XON may wait long for the
        // transmitter) may be in the chain it leaves: the port follows its UART from the start.
        if (code == code::kPortOpen && r.dx < kPortCount) receivedBeforeCall_ = ledger_.receivedBy(record(p).base);
        if (code == code::kRxFlush && p < kPortCount) receivedBeforeCall_ = ledger_.receivedBy(notes_[p].base);
        if ((code == code::kSendBlock) && p < kPortCount) cancelLongSend(p);
        if (code == code::kMainTimerWait) shortenCountdown(code::kMainTimerRead, code::kMainTimerSet, r.dx);
        if (code == code::kPortTimerWait) shortenCountdown(code::kPortTimerRead, code::kPortTimerSet, r.dx);
    }

    void cancelLongSend(u8 p) {
        const u16 left = record(p).txLeft;
        const sim::Uart* u = uartAt(record(p).base);
        const sim::Time perByte = u ? u->characterTime() : sim::kMillisecond;
        // A send the hardware or the client's own settings hold would keep the next one waiting
        // without end.
        if (left != 0 && (sim::Time(left) * perByte > kLongestSend || heldLegitimately(p)))
            call(Regs{.ax = code::kSendCancel, .dx = p});
    }

    void shortenCountdown(u16 read, u16 set, u16 dx) {
        const Regs now = call(Regs{.ax = read, .dx = dx});
        if (now.cx > 3) call(Regs{.ax = set, .cx = u16(random_.below(4)), .dx = dx});
    }

    sim::Uart* uartAt(u16 base) {
        for (UartNotes& u : uarts_)
            if (u.uart->base() == base) return u.uart;
        return nullptr;
    }
    UartNotes* notesOf(u16 base) {
        for (UartNotes& u : uarts_)
            if (u.uart->base() == base) return &u;
        return nullptr;
    }

    void afterCall(u16 code, u8 p, const Regs& in, const Regs& out) {
        const bool port = p < kPortCount && in.dh() == 0;
        switch (code) {
        case code::kPortOpen:
            if (port && out.al() == 0) opened(p, in.cl());
            break;
        case code::kPortClose:
            if (port && out.al() == 0) {
                notes_[p].open = false;
                // The close turned off the UART its opening enabled, under any other port on it.
                shareUart(p);
            }
            break;
        case code::kRxFlush:
            if (p < kPortCount && notes_[p].open && !disturbed_[p])
                ledger_.follow(p, notes_[p].base, receivedBeforeCall_);
            break;
        case code::kSendBlock:
            if (p < kPortCount && out.ax == 0 && in.cx != 0xFFFF) askedBlock(p, in);
            break;
        case code::kReadBlock: readBlockDone(p, in, out); break;
        case code::kSetFlowChar:
            (in.dl() == 0 ? xon_ : xoff_) = in.cl();
            for (UartNotes& u : uarts_)
                if (u.peer) u.peer->honourXonXoff(true, xon_, xoff_);
            break;
        case code::kBlockTake: taken(out); break;
        default:
            // A board described other than the hardware while its interrupt is installed may
            // leave its line high for good: its handler cannot tell which UART to quiet.
            if ((code >= code::kSetBoardStatusPort && code <= code::kSetBoardPollCount) || code == code::kSetBoardMcr)
                for (u8 b = 0; b < kBoardCount; ++b) boardsDisturbed_ = boardsDisturbed_ || boardSettings[b].active;
            break;
        }
    }

    void opened(u8 p, u8 handshake) {
        PortNotes& n = notes_[p];
        n.open = true;
        n.single = 2u * p < boardSettings[kBoardA].firstPortX2 && 2u * p < boardSettings[kBoardB].firstPortX2;
        n.base = record(p).base;
        n.handshake = handshake;
        disturbed_[p] = false;
        lineShared_[p] = false;
        shareUart(p);
        ledger_.follow(p, n.base, receivedBeforeCall_);
    }

    // Port p's opening or closing set up the UART it routed: any other open port on that UART
    // is disturbed, and so is p when it opened over one.
    void shareUart(u8 p) {
        for (u8 q = 0; q < kPortCount; ++q) {
            if (q == p || !notes_[q].open || notes_[q].base != notes_[p].base) continue;
            disturbed_[q] = true;
            if (notes_[p].open) disturbed_[p] = true;
            ledger_.distrust(notes_[p].base);
            ledger_.loseLine(notes_[p].base);
        }
    }

    void askedBlock(u8 p, const Regs& in) {
        std::vector<u8> bytes(in.cx);
        for (u16 i = 0; i < in.cx; ++i) bytes[i] = pc_.memory().readByte(FarPtr{u16(in.bx + i), kSendSegment});
        ledger_.asked(record(p).base, bytes);
    }

    void readBlockDone(u8 p, const Regs& in, const Regs& out) {
        if (!fence_.endRead(out.ax)) fail("%s", fence_.breach().c_str());
        if (out.dx != out.ax || out.cx != u16(in.cx - out.ax) || out.bx != in.bx || out.ax > in.cx)
            fail("ReadBlock of %u bytes reported ax %04X cx %04X dx %04X bx %04X", in.cx, out.ax, out.cx, out.dx,
                 out.bx);
        if (p >= kPortCount) {
            if (out.ax != 0) fail("ReadBlock of port %u gave %u bytes", p, out.ax);
            return;
        }
        std::string why;
        for (u16 i = 0; i < out.ax; ++i)
            if (!ledger_.delivered(p, pc_.memory().readByte(FarPtr{u16(in.bx + i), kReadSegment}), why))
                fail("ReadBlock, byte %u: %s", i, why.c_str());
    }

    // A client at work: a port with a UART opened (mostly without handshake) and its line set
    // to its peer's speed, while fewer than three are open.
    void openSomePort() {
        u8 open = 0;
        for (const PortNotes& n : notes_) open = u8(open + n.open);
        u8 candidates[kPortCount];
        u8 n = 0;
        for (u8 p = 0; p < kPortCount; ++p)
            if (!notes_[p].open && uartAt(record(p).base)) candidates[n++] = p;
        if (open >= 3 || n == 0) return idle();
        const u8 p = candidates[random_.below(n)];
        const Regs r = call(Regs{.ax = code::kPortOpen, .cx = random_.percent(80) ? u16(0) : handshakeArg(), .dx = p});
        if (r.al() == 0) matchLine(p);
    }

    // The client reads what an open port holds, a random part of it or more.
    void readSomePort() {
        const u16 p = openPortOr(kPortCount);
        if (p == kPortCount) return idle();
        const u32 held = record(u8(p)).rxBytes;
        const u16 count = u16(random_.below(held < 0x1000 ? u32(held) + 8 : 0x1000));
        const u16 at = random_.percent(90) ? u16(random_.below(0x8000)) : u16(0xFFF0 + random_.below(16));
        call(Regs{.ax = code::kReadBlock, .bx = at, .cx = count, .dx = p, .si = kReadSegment});
    }

    // ---- INT 14h ----

    void int14Request() {
        const u16 port = random_.percent(80) ? openPortOr(portArg()) : portArg();
        const u8 ah = random_.percent(92) ? u8(random_.below(4)) : random_.byte();
        u8 al = random_.byte();
        if (ah == 0 && random_.percent(50)) al = 0xE3;  // 9600 baud 8N1
        if (ah == 1)
            while (isFlowChar(al)) al = random_.byte();
        const u8 p = lowByte(port);
        const bool open = p < kPortCount && notes_[p].open;
        // The BIOS's own waits last a second each on a port without its lines: rare.
        if (!open && (ah == 1 || ah == 2) && !random_.oneIn(10)) return idle();
        int14(makeWord(ah, al), port);
    }

    // INT 14h as a program written for the BIOS issues it, with every register set.
    void int14(u16 ax, u16 dx) {
        const u8 p = lowByte(dx);
        const u8 ah = highByte(ax);
        // The driver serves its open ports that have a UART; the BIOS all others.
        const bool open = p < kPortCount && notes_[p].open && record(p).base != 0;
        if (open && ah == 1) {
            cancelLongSend(p);
            // Its character would wait for a transmit interrupt that cannot come.
            if (heldLegitimately(p)) return idle();
        }
        Regs r{.ax = ax, .bx = random_.word(), .cx = random_.word(), .dx = dx, .si = random_.word(),
               .di = random_.word(), .bp = random_.word(), .ds = random_.word(), .es = random_.word()};
        const u16 bios = p < 4 ? pc_.memory().readWord(FarPtr{u16(sim::bda::kComBase.off + 2 * p), 0x40}) : 0;
        // The BIOS numbers its ports by the UARTs it found: its COM1 may be the driver's COM2.
        // Whatever it does to the UART of an open port (it drops OUT2) is the client's doing.
        // (Its line set-up, with interrupts enabled, even lets the port's handler read a divisor
        // byte for data.)
        if (!open && bios != 0 && ah <= 3)
            for (u8 q = 0; q < kPortCount; ++q)
                if (notes_[q].open && notes_[q].base == bios) {
                    disturbed_[q] = true;
                    ledger_.lose(q);
                    ledger_.loseLine(bios);
                }
        const u16 flags = callerFlags();
        const Regs in = r;
        trace("int14 ax %04X dx %04X%s", r.ax, r.dx, open ? " (open)" : "");
        watchCall(p);
        platform::softwareInterrupt(0x14, r);
        watch_.stop();
        ++calls_;
        trace("    -> ax %04X", r.ax);
        expectFrame(in, r, flags);
        if (r.bx != in.bx || r.cx != in.cx || r.dx != in.dx || r.si != in.si || r.di != in.di)
            fail("INT 14h %04X changed a register other than AX", in.ax);
        if (ah > 3 && r.ax != in.ax) fail("INT 14h %04X came back with AX %04X", in.ax, r.ax);
        const bool timedOut = (r.ah() & 0x80) != 0;
        if (open && ah == 2 && !timedOut) {
            std::string why;
            if (!ledger_.delivered(p, r.al(), why)) fail("INT 14h receive: %s", why.c_str());
        }
        // Bit 7 of a line status is also the FIFO's error bit: a character that seems to have
        // timed out may have gone, so it counts as asked.
        if (ah == 1) {
            ledger_.asked(open ? record(p).base : bios, {lowByte(ax)});
        }
        afterEvents();
    }

    // ---- the client's hand on the port table ----

    void editRecord() {
        const u8 p = u8(random_.between(2, kPortCount - 1));
        PortRecord& rec = record(p);
        const u32 what = random_.below(100);
        if (what < 40) {
            const u16 old = rec.base;
            const u16 base = newBase();
            trace("port %u base %03X -> %03X", p, old, base);
            rec.base = base;
            if (notes_[p].open) {
                ledger_.lose(p);
                ledger_.loseLine(old);
                ledger_.loseLine(base);
                disturbed_[p] = true;
            }
            for (u8 q = 0; q < kPortCount; ++q) {
                if (q == p || record(q).base != base) continue;
                ledger_.loseLine(base);
                ledger_.distrust(base);
                // Whatever the other record's services do to the UART (its close turns the
                // UART's interrupts off) is done to this open port too.
                if (notes_[q].open) disturbed_[q] = true;
            }
        } else if (what < 75) {
            const u8 irq = u8(random_.between(2, 7));
            const bool valid = random_.percent(75);
            rec.vector = valid ? irqVector(irq) : random_.byte();
            rec.picMask = valid ? irqMask(irq) : random_.byte();
            trace("port %u vector %02X mask %02X", p, rec.vector, rec.picMask);
        } else if (what < 90) {
            rec.rxAbort = random_.percent(50) ? 0 : random_.word();
            trace("port %u rxAbort %04X", p, rec.rxAbort);
        } else if (!notes_[p].open || random_.oneIn(4)) {
            // A client's value: the port counts as closed, open or not; the driver must still
            // give back what an opening took, at the next opening or at the end.
            rec.state = 2;
            if (notes_[p].open) {
                notes_[p].open = false;
                ledger_.lose(p);
            }
            trace("port %u state 2", p);
        }
    }

    u16 newBase() {
        const u32 r = random_.below(100);
        if (r < 60 && !uarts_.empty()) {
            // Mostly one no other record names: a UART two records share is served by neither well.
            const u16 base = uarts_[random_.below(u32(uarts_.size()))].uart->base();
            bool named = false;
            for (u8 q = 0; q < kPortCount; ++q) named = named || record(q).base == base;
            if (!named || random_.oneIn(4)) return base;
        }
        if (r < 75) return 0;
        constexpr u16 kNowhere[] = {0x300, 0x3F0, 0xFFF8, 0x0008, 0x0100};
        return random_.pick(kNowhere);
    }

    // ---- restarts ----

    void restart() {
        call(Regs{.ax = code::kDriverStop});
        expectMachineAsBefore("after DriverStop", false);
        if (random_.oneIn(4)) call(Regs{.ax = code::kDriverStop});  // a second stop does nothing
        for (u32 block : held_) fence_.giveBack(block, kBlockSize);
        held_.clear();  // the new pool is built whole over them
        for (PortNotes& n : notes_) n = PortNotes{};
        const FarPtr buffer = kv_buffer;
        call(Regs{.ax = code::kDriverStart, .bx = buffer.off, .cx = u16(plan_.blocks), .dx = buffer.seg});
        call(Regs{.ax = code::kSetWaitCount, .cx = u16(random_.between(1, 200))});
    }

    // ---- blocks the client takes itself ----

    void blocks() {
        if (held_.size() * 2 < u32(plan_.blocks) && random_.percent(55)) return takeBlock();
        if (!held_.empty()) giveBlock(random_.percent(50) ? code::kBlockGive : code::kBlockFree);
    }

    void takeBlock() { call(Regs{.ax = code::kBlockTake, .bx = random_.word(), .cx = random_.word(), .dx = random_.word()}); }

    void taken(const Regs& out) {
        if (out.al() != 0) return;
        const u32 block = linearOf(FarPtr{out.bx, out.dx});
        held_.push_back(block);
        fence_.lend(block, kBlockSize);
    }

    void giveBlock(u16 code) {
        const usize i = random_.below(u32(held_.size()));
        const u32 block = held_[i];
        held_.erase(held_.begin() + long(i));
        fence_.giveBack(block, kBlockSize);
        const FarPtr at{u16(block & 15), u16(block >> 4)};
        call(Regs{.ax = code, .bx = at.off, .dx = at.seg});
    }

    // ---- the lines ----

    void peerEvent() {
        // Mostly the peer of an open port, whose bytes the client can get.
        UartNotes* withPeer[64];
        u32 n = 0;
        const bool toOpen = random_.percent(70);
        for (UartNotes& u : uarts_) {
            bool open = false;
            for (const PortNotes& port : notes_) open = open || (port.open && port.base == u.uart->base());
            if (u.peer && n < 64 && (open || !toOpen)) withPeer[n++] = &u;
        }
        if (n == 0)
            for (UartNotes& u : uarts_)
                if (u.peer && n < 64) withPeer[n++] = &u;
        if (n == 0) return idle();
        UartNotes& u = *withPeer[random_.below(n)];
        sim::Peer& peer = *u.peer;
        const u32 r = random_.below(100);
        if (r < 60) {
            if (peer.queued() > 64) return;
            const u32 count = random_.between(1, 24);
            for (u32 i = 0; i < count; ++i) {
                u8 b = random_.byte();
                if (random_.oneIn(6)) b = random_.percent(50) ? xon_ : xoff_;
                sim::LineError e = sim::LineError::None;
                const u32 f = random_.below(100);
                if (f < 3) e = sim::LineError::Parity;
                else if (f < 6) e = sim::LineError::Framing;
                else if (f < 8) e = sim::LineError::Overrun;
                else if (f < 10) e = sim::LineError::Break;
                peer.send(b, e);
            }
            trace("peer of %03X sends %u bytes", u.uart->base(), count);
        } else if (r < 85) {
            const u8 lines = random_.percent(60) ? kAllLines : u8(random_.byte() & 0xF0);
            peer.setLines(lines);
            trace("peer of %03X lines %02X", u.uart->base(), lines);
        } else if (r < 95) {
            const u16 divisor = random_.pick(kPeerDivisors);
            peer.setLine(divisor, kLine8N1);
            trace("peer of %03X divisor %u", u.uart->base(), unsigned(divisor));
        } else {
            const bool obey = random_.percent(50);
            peer.honourXonXoff(obey, xon_, xoff_);
            peer.honourRts(random_.oneIn(5));
            trace("peer of %03X obeys XON/XOFF %d", u.uart->base(), int(obey));
        }
        afterEvents();
    }

    // The client sets an open port's line to its peer's speed, 8N1.
    void matchLine() { matchLine(u8(openPortOr(random_.below(2)))); }
    void matchLine(u8 p) {
        const UartNotes* u = notesOf(record(p).base);
        if (!u || !u->peer) return randomService();
        const u16 divisor = divisorOfPeer(*u->peer);
        u16 code = code::kLineInit115200;
        if (divisor == 2) code = code::kLineInit57600;
        if (divisor == 3) code = code::kLineInit38400;
        if (divisor == 6) code = code::kLineInit19200;
        if (divisor == 12) return int14(makeWord(0x00, 0xE3), p);
        call(Regs{.ax = code, .cx = kLine8N1, .dx = p});
    }

    static u16 divisorOfPeer(const sim::Peer& peer) {
        for (u16 d : kPeerDivisors)
            if (sim::characterTime(d, kLine8N1) == peer.characterTime()) return d;
        return 12;
    }

    void vanishOrReturn() {
        if (uarts_.empty()) return idle();
        UartNotes& u = uarts_[random_.below(u32(uarts_.size()))];
        u.present = !u.present;
        if (!u.present) {
            u.lastVanished = machine().now();
            ledger_.distrust(u.uart->base());
        }
        machine().io().setPresent(*u.uart, u.present);
        trace("UART %03X %s", u.uart->base(), u.present ? "comes back" : "vanishes");
        afterEvents();
    }

    // ---- after anything happened ----

    void afterEvents() {
        if (!fence_.breach().empty()) fail("%s", fence_.breach().c_str());
        if (trace_) traceUartChanges();
        for (u8 p = 0; p < kPortCount; ++p) {
            if (!notes_[p].open || lineShared_[p]) continue;
            const UartNotes* u = notesOf(notes_[p].base);
            lineShared_[p] = u && irqLineHeldByAnother(*u);
        }
        audit();
        std::string why;
        if (!ledger_.linesKept(why)) fail("%s", why.c_str());
        if (++looks_ % 256 == 0 && !fence_.closedZonesKept()) fail("%s", fence_.breach().c_str());
    }

    // In a trace, each change of a UART's interrupt enable and modem control.
    void traceUartChanges() {
        for (UartNotes& u : uarts_) {
            const sim::Uart::Registers& r = u.uart->registers();
            if (r.ier != u.tracedIer || r.mcr != u.tracedMcr)
                trace("UART %03X IER %02X MCR %02X", u.uart->base(), r.ier, r.mcr);
            u.tracedIer = r.ier;
            u.tracedMcr = r.mcr;
        }
    }

    void audit() {
        const std::string fault = auditPool(pc_.memory(), layout_, held_);
        if (!fault.empty()) fail("pool: %s", fault.c_str());
    }

    // ---- waits without limit ----

    // Arms the watch for the call about to run. Every wait of the driver has its bound (the
    // transmitter's or a countdown's standstill, waitCount passes): a call that outlasts them
    // all is a fault, whatever holds the port.
    void watchCall(u8 p) {
        const sim::Time limit = hangLimit();
        watch_.watch(limit, [this](int stage) { release(stage); },
                       [this, p, limit] {
                           fail("a call on port %u did not return within %llu s: %s", p,
                                static_cast<unsigned long long>(limit / sim::kSecond), portState(p).c_str());
                       });
    }

    // The port, its UART and the 8259 as a hang leaves them.
    std::string portState(u8 p) {
        if (p >= kPortCount) return "no port";
        const PortRecord& rec = record(p);
        const sim::Pic::Registers& pic = machine().pic().registers();
        char text[200];
        int n = std::snprintf(text, sizeof text, "state %u txLeft %u flow %02X handshake %02X; 8259 IMR %02X IRR %02X ISR %02X",
                              rec.state, rec.txLeft, rec.flow, rec.handshake, pic.imr, pic.irr, pic.isr);
        if (const sim::Uart* u = uartAt(rec.base)) {
            const sim::Uart::Registers& r = u->registers();
            std::snprintf(text + n, sizeof text - n, "; UART %03X IER %02X IIR %02X LSR %02X MCR %02X MSR %02X irq %d",
                          rec.base, r.ier, u->peekIir(), u->peekLsr(), r.mcr, r.msr, int(u->irqOutput()));
        }
        std::string state = text;
        if (const UartNotes* own = notesOf(rec.base); own && own->site->board >= 0) {
            for (const UartNotes& u : uarts_) {
                if (u.site->board != own->site->board || &u == own) continue;
                const sim::Uart::Registers& r = u.uart->registers();
                std::snprintf(text, sizeof text, "; board UART %03X IER %02X IIR %02X LSR %02X MCR %02X", u.uart->base(), r.ier,
                              u.uart->peekIir(), u.uart->peekLsr(), r.mcr);
                state += text;
            }
            for (u8 q = 0; q < kPortCount; ++q) {
                if (!uartAt(record(q).base) || notesOf(record(q).base)->site->board != own->site->board) continue;
                std::snprintf(text, sizeof text, "; port %u base %03X state %u", q, record(q).base, record(q).state);
                state += text;
            }
        }
        for (u8 b = 0; b < kBoardCount; ++b) {
            std::snprintf(text, sizeof text, "; board %c type %X first %u poll %u status %X vector %X mask %X active %u", 'A' + b,
                          boardSettings[b].type, boardSettings[b].firstPortX2, boardSettings[b].pollCount,
                          boardRecord[b].statusPort, boardRecord[b].vector, boardRecord[b].picMask, boardSettings[b].active);
            state += text;
            if (b < plan_.boards.size()) {
                const BoardPlan& pb = plan_.boards[b];
                std::snprintf(text, sizeof text, " (planned type %X first %u ports %zu status %X irq %u; line %d)", pb.type,
                              2 * pb.firstPort, pb.bases.size(), pb.statusPort, pb.irq, int(machine().board(b)->irqOutput()));
                state += text;
            }
        }
        return state;
    }

    static sim::Time hangLimit() {
        const sim::Time passes = waitCount == 0 ? 0x10000 : waitCount;
        return kHangAfter + 3 * passes * kLongestPass;
    }

    // What may release a held transmitter: every UART back, every modem line up, XON.
    void release(int stage) {
        if (stage == 0) trace("rescue: UARTs back, lines up, XON");
        for (UartNotes& u : uarts_) {
            if (!u.present) {
                u.present = true;
                machine().io().setPresent(*u.uart, true);
            }
            if (!u.peer) continue;
            u.peer->setLines(stage % 2 == 0 ? kAllLines : 0);
            if (stage % 2 == 0) u.peer->send(xon_);
        }
    }

    // A held transmitter is no fault when the client or the hardware holds it: a handshake
    // no line can meet, a UART that vanished or is shared or moved, a board described other
    // than the hardware, a peer that cannot hear XON, a line in loopback, a port routed where
    // its UART's IRQ does not lead.
    bool heldLegitimately(u8 p) {
        const PortNotes& n = notes_[p];
        const PortRecord& rec = record(p);
        UartNotes* u = notesOf(rec.base);
        auto held = [this](const char* why) {
            heldBy_ = why;
            return true;
        };
        if (!n.open || rec.state != kPortOpen) return held("the port is not open");
        if (!u) return held("no UART at its base");
        if (disturbed_[p] || rec.base != n.base) return held("its base changed, or the BIOS served its UART, while it was open");
        if (u->lastVanished != 0) return held("its UART vanished during the case");
        if (n.handshake & ~(sim::modem::kCts | sim::modem::kDsr | sim::modem::kDcd))
            return held("a handshake on RI or delta bits");
        if (u->uart->registers().mcr & sim::Uart::kMcrLoop) return held("its UART is in loopback");
        int sharing = 0;
        for (u8 q = 0; q < kPortCount; ++q)
            if (record(q).base == rec.base) ++sharing;
        if (sharing > 1) return held("another record has its UART");
        if ((rec.flow & txHeld) && (!u->peer || u->uart->registers().dl != divisorOfPeer(*u->peer) ||
                                    (u->uart->registers().lcr & 0x3F) != kLine8N1))
            return held("the peer's XOFF, and its XON cannot get through");
        if (lineShared_[p] || irqLineHeldByAnother(*u)) return held("another device drove its IRQ line while it was open");
        if (n.single) {
            const int wired = u->site->board < 0 ? u->site->irq : -1;
            if (wired < 0 || rec.vector != irqVector(u8(wired)) || p > 1) return held("routed where its IRQ does not lead");
            return false;
        }
        if (u->site->board < 0 || boardsDisturbed_ || (boardMcr & 0xFF) != 0x08)
            return held("board settings changed while a board was installed");
        const BoardPlan& board = plan_.boards[usize(u->site->board)];
        const u8 b = 2u * p < boardSettings[kBoardB].firstPortX2 ? kBoardA : kBoardB;
        if (b != u->site->board || boardSettings[b].type != board.type ||
            boardSettings[b].firstPortX2 != 2u * board.firstPort || boardRecord[b].statusPort != board.statusPort ||
            boardRecord[b].vector != irqVector(board.irq) || boardSettings[b].pollCount != board.bases.size())
            return held("its board is described other than the hardware");
        // The board's handler serves the first port it finds pending: one that moved to where
        // no UART answers keeps it busy until its bound, and the others wait for an edge.
        for (u8 q = board.firstPort; q < board.firstPort + board.bases.size(); ++q) {
            const UartNotes* sibling = notesOf(plan_.portBase[q]);
            if (record(q).base != plan_.portBase[q] || disturbed_[q] || (sibling && sibling->lastVanished != 0))
                return held("another port of its board moved or vanished");
        }
        return false;
    }

    // An edge-triggered 8259 sees no new request on a line that another device keeps high.
    bool irqLineHeldByAnother(const UartNotes& u) {
        for (const UartNotes& other : uarts_)
            if (&other != &u && other.site->board < 0 && other.site->irq == u.site->irq && other.uart->irqOutput())
                return true;
        for (usize b = 0; b < plan_.boards.size(); ++b)
            if (int(b) != u.site->board && plan_.boards[b].irq == u.site->irq && machine().board(b)->irqOutput())
                return true;
        return false;
    }

    SeededRandom random_;
    MachinePlan plan_;
    host::Pc pc_;
    CallWatch watch_;
    MemoryFence fence_;
    DataLedger ledger_;
    std::vector<UartNotes> uarts_;
    bool trace_;
    bool vanishing_;  // whether UARTs vanish in this case

    u8 service_ = 0;
    PoolLayout layout_{};
    std::array<FarPtr, 256> vectorsBefore_{};
    u8 maskBefore_ = 0;
    std::vector<sim::Uart::Registers> uartBefore_;
    std::vector<u32> held_;
    PortNotes notes_[kPortCount];
    bool disturbed_[kPortCount] = {};
    bool lineShared_[kPortCount] = {};  // another device drove its UART's IRQ line while it was open
    bool boardsDisturbed_ = false;
    usize receivedBeforeCall_ = 0;
    u8 xon_ = sim::Peer::kXon;
    u8 xoff_ = sim::Peer::kXoff;
    std::string heldBy_;
    std::uint64_t calls_ = 0;
    std::uint64_t looks_ = 0;
};

}  // namespace

CaseResult runCase(std::uint64_t seed, std::uint32_t calls, bool trace) {
    HostileClient client(seed, trace);
    return client.run(calls);
}

}  // namespace fuzz
