// KVXFER on the simulated PC: its command line and the exit statuses it gives before the
// line is used; then its line channel on the driver, carrying the ZMODEM core to lrzsz's sz
// or rz on COM1's line (tests/transfer tries the core against lrzsz over pipes): a file each
// way, a transmit interrupt that never came, a tick in the middle of a clock read, a far end
// that never answers, stops, or holds the line.
#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/pc.h"
#include "programs/kvxfer/line_channel.h"
#include "programs/transfer/zmodem.h"
#include "sim/bios.h"
#include "tests/kvxfer/lrzsz_line.h"
#include "tests/support/program_run.h"
#include "tests/transfer/memory_files.h"

namespace {

constexpr u16 kCom1 = 0x3F8;
constexpr u32 kBaud = 115200;
constexpr std::size_t kFileSize = 20000;
using transfer::Outcome;

class Command : public test::ProgramRun {
protected:
    Command() : ProgramRun(static_cast<int (*)(int, char**)>(&programMain)) {}
    std::string path(const char* name) const { return folder.path + "/" + name; }
    // The names in the folder, temporary files among them.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        if (DIR* d = opendir(folder.path.c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.') found.push_back(e->d_name);
            closedir(d);
        }
        return found;
    }
    test::Folder folder;
};

}  // namespace

namespace transfer {
void PrintTo(Outcome o, std::ostream* os) { *os << "outcome " << int(o); }
}  // namespace transfer

struct UsageCase {
    const char* name;
    const char* args;
};

class Usage : public Command, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, BadArgumentsGiveTheUsageLineAndStatusOne) {
    EXPECT_EQ(run(GetParam().args), 1) << output;
    EXPECT_EQ(output.rfind("usage: KVXFER SEND port baud file...", 0), 0u) << output;
}

// The protocol switches go only where they mean something: XMODEM moves one file named on
// both sides, its receiver picks the check, and only ZMODEM resumes or escapes.
INSTANTIATE_TEST_SUITE_P(Cases, Usage,
                         ::testing::Values(UsageCase{"None", ""}, UsageCase{"TooFew", "SEND 0 9600"},
                                           UsageCase{"TwoNamesToReceive", "RECV 0 9600 A B"},
                                           UsageCase{"NoDirection", "COPY 0 9600 F"},
                                           UsageCase{"PortPastTheTable", "SEND 34 9600 F"}, UsageCase{"PortCom5", "SEND COM5 9600 F"},
                                           UsageCase{"PortNotANumber", "RECV one 9600 F"}, UsageCase{"BaudNotANumber", "SEND 0 fast F"},
                                           UsageCase{"BaudZero", "SEND 0 0 F"}, UsageCase{"UnknownSwitch", "SEND 0 9600 F /K"},
                                           UsageCase{"XmodemTwoFiles", "SEND 0 9600 A B /X"},
                                           UsageCase{"XmodemReceiveUnnamed", "RECV 0 9600 /X"},
                                           UsageCase{"ChecksumOnASend", "SEND 0 9600 A /X /S"},
                                           UsageCase{"BigBlocksWithoutXmodem", "SEND 0 9600 A /1"},
                                           UsageCase{"ChecksumWithYmodem", "RECV 0 9600 /Y /S"},
                                           UsageCase{"YmodemResume", "RECV 0 9600 /Y /R"},
                                           UsageCase{"XmodemEscape", "SEND 0 9600 A /X /E"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Command, ARateTheDriverDoesNotOfferIsRefused) {
    folder.write("OUT.BIN", "x");
    EXPECT_EQ(run("SEND 0 14400 " + path("OUT.BIN")), 1) << output;
    EXPECT_EQ(output, "KVXFER: the driver offers no such rate\n");
}

TEST_F(Command, AFileThatCannotBeOpenedOrCreatedEndsWithStatusThree) {
    EXPECT_EQ(run("SEND 0 9600 " + path("NONE.BIN")), 3);
    EXPECT_EQ(output, "KVXFER: cannot open " + path("NONE.BIN") + "\n");
    EXPECT_EQ(run("RECV 0 9600 " + path("NODIR/IN.BIN")), 3);
    EXPECT_EQ(output, "KVXFER: cannot create " + path("NODIR/IN.BIN") + "\n");
}

TEST_F(Command, APortWithoutAUartEndsWithStatusTwoAndLeavesNoFile) {
    folder.write("OUT.BIN", "x");
    EXPECT_EQ(run("SEND COM2 9600 " + path("OUT.BIN")), 2) << output;
    EXPECT_EQ(output, "KVXFER: no UART answers at that port\n");
    EXPECT_EQ(run("RECV 1 9600 " + path("IN.BIN")), 2) << output;
    EXPECT_EQ(names(), std::vector<std::string>{"OUT.BIN"});
}

namespace {

// The timer's tick comes between any two instructions. Here it comes right after the program's
// first read of the BIOS clock once the clock's low byte is FFh: a clock read a byte at a time
// then shows the carry into its high byte half done, 255 ticks (14 s) off.
class TickMidClockRead {
public:
    explicit TickMidClockRead(sim::Machine& m) : m_(m) {
        // The carry comes 15 ticks (0.8 s) into the run, while the file goes.
        m.memory().writeWord(sim::bda::kTickCount, 0x00F0);
        // The machine keeps a pointer to this object, so it must stay in place while it watches;
        // that is why copying is deleted below.
        m.watchReads(&TickMidClockRead::onRead, this);
    }
    // Takes the hook off before the object goes, or the next memory read would call into a dead
    // one. The machine must outlive this object.
    ~TickMidClockRead() { m_.watchReads(nullptr, nullptr); }
    TickMidClockRead(const TickMidClockRead&) = delete;
    TickMidClockRead& operator=(const TickMidClockRead&) = delete;

    // Tests assert this, since a run in which the carry was never met would pass without proving
    // anything.
    bool came() const { return came_; }

private:
    static void onRead(void* self, FarPtr at) {
        auto* t = static_cast<TickMidClockRead*>(self);
        const u32 clock = linearOf(sim::bda::kTickCount);
        // Acts once, and only on a read of the clock's low word, at either of its two bytes.
        if (t->came_ || (linearOf(at) != clock && linearOf(at) != clock + 1)) return;
        if (lowByte(t->m_.memory().readWord(sim::bda::kTickCount)) != 0xFF) return;
        // Set before idling: code that runs during the idle time may read the clock too and come
        // back in here.
        t->came_ = true;
        // One period moves the clock from 00FFh to 0100h. A program that already holds the low
        // byte FFh and now reads the high byte 01h gets 01FFh, 255 too many.
        t->m_.idle(sim::TickSource::kPeriod);
    }

    sim::Machine& m_;
    bool came_ = false;
};

// KVXFER's line as a program on the simulated PC: COM1 opened as KVXFER opens it for ZMODEM,
// its line channel, and the ZMODEM core on it. KVXFER keeps the channel and the core in its
// own data, which the driver reaches by near address on DOS; the host keeps a program's data
// outside the simulated PC's memory, so here they live in a block of it.
class Line : public test::ProgramRun {
protected:
    Line() : ProgramRun(&Line::lineMain) {}

    // Runs `use` on the ZMODEM core over the line opened as KVXFER opens it to send or to
    // receive; its outcome is the exit status.
    int runZmodem(bool toSend, std::function<Outcome(transfer::Zmodem&)> use) {
        sending = toSend;
        current = [use = std::move(use), this](transfer::Zmodem& z) {
            const Outcome o = use(z);
            retries = z.retries();
            return o;
        };
        return run("");
    }
    Outcome send(const std::string& file) {
        return Outcome(runZmodem(true, [&](transfer::Zmodem& z) {
            test::MemorySource source{file};
            Outcome o = z.sendBegin();
            if (o == Outcome::Done) o = z.sendFile(source.source("OUT.BIN"));
            return o == Outcome::Done ? z.sendEnd() : o;
        }));
    }
    Outcome receive(test::MemorySink& sink) {
        return Outcome(runZmodem(false, [&](transfer::Zmodem& z) { return z.receive(sink.sink()); }));
    }
    // A file to rz, which must take it whole.
    void sendsIntact(const std::string& file) {
        test::LrzszLine rz(pc, kBaud, far.path, "rz -q -b -y");
        EXPECT_EQ(send(file), Outcome::Done);
        EXPECT_EQ(rz.finish(), 0) << "rz's exit status";
        EXPECT_TRUE(far.read("OUT.BIN") == file) << "rz has " << far.read("OUT.BIN").size() << " bytes";
        EXPECT_EQ(retries, 0u) << "a clean line needs nothing sent again";
    }
    // A file from sz, which must come whole under its name.
    void receivesIntact(const std::string& file) {
        far.write("IN.BIN", file);
        test::LrzszLine sz(pc, kBaud, far.path, "sz -q -b IN.BIN");
        test::MemorySink sink;
        EXPECT_EQ(receive(sink), Outcome::Done);
        EXPECT_EQ(sz.finish(), 0) << "sz's exit status";
        EXPECT_TRUE(sink.files["IN.BIN"] == file) << "the PC has " << sink.files["IN.BIN"].size() << " bytes";
        EXPECT_TRUE(sink.whole["IN.BIN"]);
        EXPECT_EQ(retries, 0u) << "a clean line needs nothing sent again";
    }

    test::Folder far;
    u16 retries = 0;  // the core's, at the end of the last run

private:
    // An object in a block of the simulated PC's heap, for as long as it lives.
    template <class T>
    class Placed {
    public:
        template <class... Args>
        explicit Placed(Args&&... args) : block_(platform::heapAllocate(u16(sizeof(T) + alignof(T)))) {
            if (isNull(block_)) throw std::runtime_error("no block for the line's objects");
            void* at = host::Pc::current()->memory().host(linearOf(block_));
            std::size_t room = sizeof(T) + alignof(T);
            object_ = new (std::align(alignof(T), sizeof(T), at, room)) T(std::forward<Args>(args)...);
        }
        ~Placed() {
            object_->~T();
            platform::heapFree(block_);
        }
        Placed(const Placed&) = delete;
        Placed& operator=(const Placed&) = delete;
        T& operator*() { return *object_; }
        T* operator->() { return object_; }

    private:
        FarPtr block_;
        T* object_;
    };

    static int lineMain(int, char**) {
        SerialLine line("KVXFER");
        const int status = line.open(transferLine(0, kBaud, true, sending));
        if (status != kExitDone) return 100 + status;
        Outcome o = Outcome::Silent;
        {
            Placed<LineChannel> channel(line, "KVXFER");
            if (channel->start()) {
                channel->showProgress(false);
                Placed<transfer::Zmodem> z(channel->channel());
                o = current(*z);
            }
            channel->stop();
        }
        line.close();
        return int(o);
    }
    static inline std::function<Outcome(transfer::Zmodem&)> current;
    static inline bool sending = false;
};

// rz, on a line whose UART loses one transmit interrupt: once `at` bytes have come, the far
// end reads the UART's IIR itself the first time one is pending, so the driver never sees it.
class RzOnAThievingLine : public test::LrzszLine {
public:
    RzOnAThievingLine(host::Pc& pc, const std::string& folder, std::size_t at)
        : LrzszLine(pc, kBaud, folder, "rz -q -b -y"), pc_(pc), at_(at) {}
    bool stolen() const { return at_ == 0; }

    void frameSent(const sim::Frame& f) override {
        LrzszLine::frameSent(f);
        if (at_ && received().size() >= at_ && (pc_.uart(kCom1).peekIir() & 0x0F) == 0x02) {
            pc_.machine().in(kCom1 + 2);
            at_ = 0;
        }
    }

private:
    host::Pc& pc_;
    std::size_t at_;
};

}  // namespace

TEST_F(Line, SendsAFileThatArrivesIntact) { sendsIntact(test::randomBytes(kFileSize, 1)); }

TEST_F(Line, ReceivesAFileThatArrivesIntact) { receivesIntact(test::randomBytes(kFileSize, 2)); }

TEST_F(Line, AFarEndThatNeverAnswersIsSilent) {
    sim::Peer silent(pc.machine().scheduler(), pc.uart(kCom1), 1);
    EXPECT_EQ(send("x"), Outcome::Silent);
    silent.clearReceived();
    test::MemorySink sink;
    EXPECT_EQ(receive(sink), Outcome::Silent);
    EXPECT_TRUE(sink.files.empty());
    // ZRINIT, a hex header: ZPAD ZPAD ZDLE 'B' and its type, 01.
    const std::string heard = silent.receivedText(), zrinit = "**\x18" "B01";
    int announced = 0;
    for (auto at = heard.find(zrinit); at != std::string::npos; at = heard.find(zrinit, at + 1)) ++announced;
    EXPECT_GE(announced, 5) << "the receiver announces itself again and again";
}

TEST_F(Line, ASenderThatStopsMidwayLeavesTheReceiverSilent) {
    far.write("IN.BIN", test::randomBytes(kFileSize, 4));
    test::LrzszLine sz(pc, kBaud, far.path, "sz -q -b IN.BIN");
    sz.cutAfter = kFileSize / 2;
    test::MemorySink sink;
    EXPECT_EQ(receive(sink), Outcome::Silent);
    ASSERT_TRUE(sz.cut()) << "the line was never cut";
    EXPECT_FALSE(sink.whole["IN.BIN"]);
}

// sz with a window waits for the PC's answer every 2 KB, and gives up after a minute without
// one: a receive that obeyed the stray XOFF would never answer again.
TEST_F(Line, AStrayXoffHoldsNoAnswerOfAReceive) {
    const std::string file = test::randomBytes(kFileSize, 14);
    far.write("IN.BIN", file);
    test::LrzszLine sz(pc, kBaud, far.path, "sz -q -b -w 2048 IN.BIN");
    sz.strayXoffAfter = kFileSize / 4;
    test::MemorySink sink;
    EXPECT_EQ(receive(sink), Outcome::Done);
    ASSERT_TRUE(sz.strayXoffSent()) << "the file ended before the XOFF";
    EXPECT_EQ(sz.finish(), 0) << "sz's exit status";
    EXPECT_TRUE(sink.files["IN.BIN"] == file) << "the PC has " << sink.files["IN.BIN"].size() << " bytes";
    EXPECT_EQ(retries, 0u) << "an XOFF is no fault in ZMODEM's data";
}

TEST_F(Line, AReceiverThatHoldsTheLineLeavesTheSenderSilent) {
    test::LrzszLine rz(pc, kBaud, far.path, "rz -q -b -y");
    rz.holdAfter = kFileSize / 2;
    EXPECT_EQ(send(test::randomBytes(kFileSize, 5)), Outcome::Silent);
    ASSERT_TRUE(rz.cut()) << "the line was never held";
}

TEST_F(Line, ASendWhoseTransmitInterruptNeverCameIsStartedAgain) {
    const std::string file = test::randomBytes(kFileSize, 9);
    RzOnAThievingLine rz(pc, far.path, 5000);
    EXPECT_EQ(send(file), Outcome::Done);
    EXPECT_EQ(rz.finish(), 0) << "rz's exit status";
    EXPECT_TRUE(rz.stolen()) << "no transmit interrupt was there to take";
    EXPECT_TRUE(far.read("OUT.BIN") == file);
}

TEST_F(Line, ATickBetweenTheReadsOfTheClocksTwoBytesStopsNoSend) {
    const TickMidClockRead tick(pc.machine());
    sendsIntact(test::randomBytes(kFileSize, 12));
    EXPECT_TRUE(tick.came()) << "the channel never read the clock at the carry";
}

TEST_F(Line, ATickBetweenTheReadsOfTheClocksTwoBytesStopsNoReceive) {
    const TickMidClockRead tick(pc.machine());
    receivesIntact(test::randomBytes(kFileSize, 13));
    EXPECT_TRUE(tick.came()) << "the channel never read the clock at the carry";
}
