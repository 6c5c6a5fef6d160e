// KVXFER's own framing (/K) on the simulated PC, against a peer on COM1's line that plays the
// other end: files moved each way and compared byte for byte, and every way a transfer can
// go wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/host/pc.h"
#include "sim/bios.h"
#include "sim/peer.h"
#include "tests/support/program_run.h"
#include "tests/support/transfer_end.h"

namespace {

constexpr u16 kCom1 = 0x3F8;

u16 divisorOf(u32 baud) { return u16(115200 / baud); }

// The other end of the line: it answers the program's Ready with a stream of frames, and
// the program's frames with a Verdict, as a KVXFER at the far end would.
class FarEnd : public sim::Peer {
public:
    FarEnd(host::Pc& pc, u32 baud) : Peer(pc.machine().scheduler(), pc.uart(kCom1), divisorOf(baud)), pc_(pc) {
        honourXonXoff(true);
    }
    // Sent once the program is ready to receive.
    std::string streamOnReady;
    // Once this many bytes have come, the far end reads the UART's IIR itself the first time a
    // transmit interrupt is pending: it is taken from the driver, as a UART that never raised it.
    std::size_t stealInterruptAt = 0;
    bool answersReady = true;
    bool answersFile = true;
    transfer::Watcher watcher;

    void frameSent(const sim::Frame& f) override {
        Peer::frameSent(f);
        if (stealInterruptAt && received().size() >= stealInterruptAt && (pc_.uart(kCom1).peekIir() & 0x0F) == 0x02) {
            pc_.machine().in(kCom1 + 2);
            stealInterruptAt = 0;
        }
        const auto verdict = watcher.take(f.data);
        if (verdict && answersFile) send(transfer::verdictFrame(*verdict));
        if (answersReady && !streamSent_ && watcher.readyFrames() > 0) {
            streamSent_ = true;
            send(streamOnReady);
        }
    }

private:
    host::Pc& pc_;
    bool streamSent_ = false;
};

// The timer's tick comes between any two instructions. Here it comes right after the program's
// first read of the BIOS clock once the clock's low byte is FFh: a clock read a byte at a time
// then shows the carry into its high byte half done, 255 ticks (14 s) off.
class TickMidClockRead {
public:
    explicit TickMidClockRead(sim::Machine& m) : m_(m) {
        // The carry comes 15 ticks (0.8 s) into the run, while the file goes.
        m.memory().writeWord(sim::bda::kTickCount, 0x00F0);
        m.watchReads(&TickMidClockRead::onRead, this);
    }
    ~TickMidClockRead() { m_.watchReads(nullptr, nullptr); }
    TickMidClockRead(const TickMidClockRead&) = delete;
    TickMidClockRead& operator=(const TickMidClockRead&) = delete;

    bool came() const { return came_; }

private:
    static void onRead(void* self, FarPtr at) {
        auto* t = static_cast<TickMidClockRead*>(self);
        const u32 clock = linearOf(sim::bda::kTickCount);
        if (t->came_ || (linearOf(at) != clock && linearOf(at) != clock + 1)) return;
        if (lowByte(t->m_.memory().readWord(sim::bda::kTickCount)) != 0xFF) return;
        t->came_ = true;
        t->m_.idle(sim::TickSource::kPeriod);
    }

    sim::Machine& m_;
    bool came_ = false;
};

class Transfer : public test::ProgramRun {
protected:
    Transfer() : ProgramRun(static_cast<int (*)(int, char**)>(&programMain)) {
        char dir[] = "/tmp/kvxfer.XXXXXX";
        if (!mkdtemp(dir)) ADD_FAILURE() << "no temporary folder";
        folder = dir;
    }
    ~Transfer() override { std::system(("rm -rf " + folder).c_str()); }

    // KVXFER with its own framing (/K), which the far end here speaks.
    int run(const std::string& args) { return ProgramRun::run(args + " /K"); }
    std::string path(const char* name) const { return folder + "/" + name; }
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const char* name) const { return std::ifstream(path(name)).good(); }

    // The file's bytes per second over the run as a share of what the line carries (ten bits
    // a byte), printed as a figure.
    void showRate(const char* what, std::size_t bytes, u32 baud, sim::Time start) {
        const double seconds = double(pc.machine().now() - start) / double(sim::kSecond);
        std::printf("figure: KVXFER %s %zu bytes at %u baud in %.1f s simulated: %.0f%% of the line rate\n", what, bytes,
                    unsigned(baud), seconds, 100.0 * double(bytes) * 10 / seconds / baud);
    }
    // Where the receiving program announces itself; the far end sends after that.
    void farEndReady(FarEnd& end) { end.sendAt(100 * sim::kMillisecond, transfer::frameOf(kvxfer::Kind::Ready, "")); }

    std::string folder;
};

constexpr std::size_t k256K = 256 * 1024;

}  // namespace

class IntactTransfer : public Transfer, public ::testing::WithParamInterface<u32> {};

TEST_P(IntactTransfer, SendsAFileThatArrivesIntact) {
    const u32 baud = GetParam();
    const std::string file = transfer::variedFile(k256K, 1);
    write("OUT.BIN", file);
    FarEnd end(pc, baud);
    farEndReady(end);
    const sim::Time start = pc.machine().now();
    EXPECT_EQ(run("SEND 0 " + std::to_string(baud) + " " + path("OUT.BIN")), 0) << output;
    showRate("sent", file.size(), baud, start);
    EXPECT_TRUE(end.watcher.file() == file) << "the far end got " << end.watcher.file().size() << " bytes";
    EXPECT_NE(output.find("262144 bytes, arrived intact"), std::string::npos) << output;
}

TEST_P(IntactTransfer, ReceivesAFileThatArrivesIntact) {
    const u32 baud = GetParam();
    const std::string file = transfer::variedFile(k256K, 2);
    FarEnd end(pc, baud);
    end.streamOnReady = transfer::senderStream(file);
    const sim::Time start = pc.machine().now();
    EXPECT_EQ(run("RECV COM1 " + std::to_string(baud) + " " + path("IN.BIN")), 0) << output;
    showRate("received", file.size(), baud, start);
    EXPECT_TRUE(read("IN.BIN") == file) << "the file has " << read("IN.BIN").size() << " bytes";
    EXPECT_EQ(end.watcher.verdict(), kvxfer::Verdict::Intact);
    EXPECT_NE(output.find("262144 bytes, intact"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Rates, IntactTransfer, ::testing::Values(115200u, 9600u),
                         [](const auto& info) { return std::to_string(info.param); });

// An empty file is a file too.
TEST_F(Transfer, AnEmptyFileGoesBothWays) {
    write("EMPTY.BIN", "");
    {
        FarEnd end(pc, 115200);
        farEndReady(end);
        EXPECT_EQ(run("SEND 0 115200 " + path("EMPTY.BIN")), 0) << output;
        EXPECT_EQ(end.watcher.file(), "");
    }
    FarEnd end(pc, 115200);
    end.streamOnReady = transfer::senderStream("");
    EXPECT_EQ(run("RECV 0 115200 " + path("IN.BIN")), 0) << output;
    EXPECT_TRUE(exists("IN.BIN"));
    EXPECT_EQ(read("IN.BIN"), "");
}

struct UsageCase {
    const char* name;
    const char* args;
};

class Usage : public Transfer, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, BadArgumentsGiveTheUsageLineAndStatusOne) {
    EXPECT_EQ(run(GetParam().args), 1) << output;
    EXPECT_EQ(output.rfind("usage: KVXFER SEND port baud file...", 0), 0u) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage,
                         ::testing::Values(UsageCase{"None", ""}, UsageCase{"TooFew", "SEND 0 9600"},
                                           UsageCase{"TooMany", "SEND 0 9600 A B"}, UsageCase{"NoDirection", "COPY 0 9600 F"},
                                           UsageCase{"PortPastTheTable", "SEND 34 9600 F"}, UsageCase{"PortCom5", "SEND COM5 9600 F"},
                                           UsageCase{"PortNotANumber", "RECV one 9600 F"}, UsageCase{"BaudNotANumber", "SEND 0 fast F"},
                                           UsageCase{"BaudZero", "SEND 0 0 F"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The protocol switches go only where they mean something: XMODEM moves one file named
// on both sides, its receiver picks the check, and only ZMODEM resumes, escapes or frames.
class ProtocolUsage : public Transfer, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ProtocolUsage, SwitchesThatDoNotFitGiveTheUsageLine) {
    EXPECT_EQ(ProgramRun::run(GetParam().args), 1) << output;
    EXPECT_EQ(output.rfind("usage: KVXFER SEND port baud file...", 0), 0u) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolUsage,
                         ::testing::Values(UsageCase{"XmodemTwoFiles", "SEND 0 9600 A B /X"},
                                           UsageCase{"XmodemReceiveUnnamed", "RECV 0 9600 /X"},
                                           UsageCase{"ChecksumOnASend", "SEND 0 9600 A /X /S"},
                                           UsageCase{"BigBlocksWithoutXmodem", "SEND 0 9600 A /1"},
                                           UsageCase{"ChecksumWithYmodem", "RECV 0 9600 /Y /S"},
                                           UsageCase{"YmodemResume", "RECV 0 9600 /Y /R"},
                                           UsageCase{"XmodemEscape", "SEND 0 9600 A /X /E"},
                                           UsageCase{"YmodemFramed", "SEND 0 9600 A /Y /K"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transfer, ARateTheDriverDoesNotOfferIsRefused) {
    write("OUT.BIN", "x");
    EXPECT_EQ(run("SEND 0 14400 " + path("OUT.BIN")), 1) << output;
    EXPECT_EQ(output, "KVXFER: the driver offers no such rate\n");
}

TEST_F(Transfer, AFileThatCannotBeOpenedOrCreatedEndsWithStatusThree) {
    EXPECT_EQ(run("SEND 0 9600 " + path("NONE.BIN")), 3);
    EXPECT_EQ(output, "KVXFER: cannot open " + path("NONE.BIN") + "\n");
    EXPECT_EQ(run("RECV 0 9600 " + path("NODIR/IN.BIN")), 3);
    EXPECT_EQ(output, "KVXFER: cannot create " + path("NODIR/IN.BIN") + "\n");
}

TEST_F(Transfer, APortWithoutAUartEndsWithStatusTwo) {
    write("OUT.BIN", "x");
    EXPECT_EQ(run("SEND COM2 9600 " + path("OUT.BIN")), 2) << output;
    EXPECT_EQ(output, "KVXFER: no UART answers at that port\n");
    EXPECT_EQ(run("RECV 1 9600 " + path("IN.BIN")), 2) << output;
    EXPECT_FALSE(exists("IN.BIN"));
}

TEST_F(Transfer, AFarEndThatNeverAnswersEndsWithStatusFour) {
    write("OUT.BIN", transfer::variedFile(3000, 3));
    FarEnd end(pc, 115200);
    end.answersReady = false;
    EXPECT_EQ(run("SEND 0 115200 " + path("OUT.BIN")), 4) << output;
    EXPECT_EQ(output, "KVXFER: no receiver answers on the port\n");
    EXPECT_EQ(run("RECV 0 115200 " + path("IN.BIN")), 4) << output;
    EXPECT_EQ(output, "KVXFER: no sender answers on the port\n");
    EXPECT_GE(end.watcher.readyFrames(), 5) << "the receiver announces itself again and again";
    EXPECT_FALSE(exists("IN.BIN")) << "no file is left that did not arrive";
}

TEST_F(Transfer, ASenderThatStopsMidwayEndsTheReceiverWithStatusFour) {
    const std::string stream = transfer::senderStream(transfer::variedFile(20000, 4));
    FarEnd end(pc, 115200);
    end.streamOnReady = stream.substr(0, stream.size() / 2);
    EXPECT_EQ(run("RECV 0 115200 " + path("IN.BIN")), 4) << output;
    EXPECT_NE(output.find("KVXFER: the sender stopped after "), std::string::npos) << output;
    EXPECT_FALSE(exists("IN.BIN"));
}

TEST_F(Transfer, AReceiverThatHoldsTheLineEndsTheSenderWithStatusFour) {
    write("OUT.BIN", transfer::variedFile(20000, 5));
    FarEnd end(pc, 115200);
    // Ready, then XOFF for good.
    end.sendAt(100 * sim::kMillisecond, transfer::frameOf(kvxfer::Kind::Ready, "") + "\x13");
    EXPECT_EQ(run("SEND 0 115200 " + path("OUT.BIN")), 4) << output;
    EXPECT_NE(output.find("KVXFER: the receiver stopped taking data after "), std::string::npos) << output;
    EXPECT_NE(output.find("(it holds the line with XOFF)"), std::string::npos) << output;
}

TEST_F(Transfer, ASendWhoseTransmitInterruptNeverCameIsStartedAgain) {
    const std::string file = transfer::variedFile(20000, 9);
    write("OUT.BIN", file);
    FarEnd end(pc, 115200);
    farEndReady(end);
    end.stealInterruptAt = 5000;
    EXPECT_EQ(run("SEND 0 115200 " + path("OUT.BIN")), 0) << output;
    EXPECT_EQ(end.stealInterruptAt, 0u) << "no transmit interrupt was there to take";
    EXPECT_TRUE(end.watcher.file() == file);
}

TEST_F(Transfer, ATickBetweenTheReadsOfTheClocksTwoBytesStopsNoSend) {
    const std::string file = transfer::variedFile(20000, 12);
    write("OUT.BIN", file);
    FarEnd end(pc, 115200);
    farEndReady(end);
    const TickMidClockRead tick(pc.machine());
    EXPECT_EQ(run("SEND 0 115200 " + path("OUT.BIN")), 0) << output;
    ASSERT_TRUE(tick.came()) << "the program never read the clock at the carry";
    EXPECT_TRUE(end.watcher.file() == file);
}

TEST_F(Transfer, ATickBetweenTheReadsOfTheClocksTwoBytesStopsNoReceive) {
    const std::string file = transfer::variedFile(20000, 13);
    FarEnd end(pc, 115200);
    end.streamOnReady = transfer::senderStream(file);
    const TickMidClockRead tick(pc.machine());
    EXPECT_EQ(run("RECV 0 115200 " + path("IN.BIN")), 0) << output;
    ASSERT_TRUE(tick.came()) << "the program never read the clock at the carry";
    EXPECT_TRUE(read("IN.BIN") == file);
}

TEST_F(Transfer, AReceiverThatGivesNoVerdictEndsTheSenderWithStatusFour) {
    write("OUT.BIN", transfer::variedFile(5000, 6));
    FarEnd end(pc, 115200);
    end.answersFile = false;
    farEndReady(end);
    EXPECT_EQ(run("SEND 0 115200 " + path("OUT.BIN")), 4) << output;
    EXPECT_NE(output.find("KVXFER: no verdict from the receiver"), std::string::npos) << output;
}

struct DamageCase {
    const char* name;
    std::string (*damage)(std::string stream);
};

// Each fault lies well inside the stream: in a frame's data, its length, its CRC, or a
// frame lost whole.
const DamageCase kDamages[] = {
    {"ByteFlipped", [](std::string s) { s[s.size() / 2] ^= 0x01; return s; }},
    {"ByteLost", [](std::string s) { return s.erase(s.size() / 2, 1); }},
    {"ByteAdded", [](std::string s) { return s.insert(s.size() / 2, 1, 'A'); }},
    {"FrameLost", [](std::string s) {
         // From a frame's opening flag to its closing one.
         const auto from = s.find("\x7E\x7E", s.size() / 3) + 1;
         const auto to = s.find('\x7E', from + 1);
         return s.erase(from, to - from + 1);
     }},
};

class Damage : public Transfer, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damage, IsFoundAndTheFileIsNotKept) {
    FarEnd end(pc, 115200);
    end.streamOnReady = GetParam().damage(transfer::senderStream(transfer::variedFile(20000, 7)));
    EXPECT_EQ(run("RECV 0 115200 " + path("IN.BIN")), 5) << output;
    EXPECT_NE(output.find("KVXFER: a frame was lost or damaged after "), std::string::npos) << output;
    EXPECT_EQ(end.watcher.verdict(), kvxfer::Verdict::Damaged);
    EXPECT_FALSE(exists("IN.BIN"));
}

INSTANTIATE_TEST_SUITE_P(Faults, Damage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transfer, AFileThatCannotBeWrittenEndsTheReceiverWithStatusThreeAndTellsTheSender) {
    // A file name that leads to a device where every write finds the disk full.
    ASSERT_EQ(symlink("/dev/full", path("FULL.BIN").c_str()), 0) << "the fixture needs /dev/full";
    FarEnd end(pc, 115200);
    end.streamOnReady = transfer::senderStream(transfer::variedFile(5000, 10));
    EXPECT_EQ(run("RECV 0 115200 " + path("FULL.BIN")), 3) << output;
    EXPECT_EQ(output, "KVXFER: cannot write " + path("FULL.BIN") + " (is the disk full?)\n");
    EXPECT_EQ(end.watcher.verdict(), kvxfer::Verdict::CannotWrite);
}

TEST_F(Transfer, TheReceiversCannotWriteVerdictEndsTheSenderWithStatusFour) {
    write("OUT.BIN", transfer::variedFile(20000, 11));
    FarEnd end(pc, 115200);
    end.answersFile = false;
    farEndReady(end);
    end.sendAt(500 * sim::kMillisecond, transfer::verdictFrame(kvxfer::Verdict::CannotWrite));
    EXPECT_EQ(run("SEND 0 115200 " + path("OUT.BIN")), 4) << output;
    EXPECT_NE(output.find("KVXFER: the receiver cannot write the file\n"), std::string::npos) << output;
}

TEST_F(Transfer, TheReceiversDamagedVerdictEndsTheSenderWithStatusFive) {
    write("OUT.BIN", transfer::variedFile(20000, 8));
    FarEnd end(pc, 115200);
    end.answersFile = false;
    farEndReady(end);
    end.sendAt(500 * sim::kMillisecond, transfer::verdictFrame(kvxfer::Verdict::Damaged));
    EXPECT_EQ(run("SEND 0 115200 " + path("OUT.BIN")), 5) << output;
    EXPECT_NE(output.find(" arrived damaged"), std::string::npos) << output;
}
