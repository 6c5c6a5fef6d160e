// KVECHO on the simulated PC with a peer on COM1's line: what comes back, the status line,
// and the two ways it ends, with every vector and the interrupt mask as before.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/pc.h"
#include "sim/peer.h"
#include "tests/support/program_run.h"
#include "tests/support/varied_bytes.h"

namespace {

// Runs KVECHO's programMain on a simulated PC and checks its exit status, its printed text and the
// bytes that a peer on COM1 gets back. Where an echo is wanted, the peer is built and its bytes
// are queued before run(), because run() hands back the status of a program that has already
// ended. That end comes from the idle time given with /I or from a Ctrl-Break which the peer
// itself presses.
constexpr u16 kCom1 = 0x3F8;

// A peer that presses Ctrl-Break on the PC's keyboard once it has `pressAfter` bytes back.
class EchoPeer : public sim::Peer {
public:
    // Holds a reference to the PC, which must therefore outlive the peer; the tests make the peer
    // a local and take the PC from the fixture. The divisor must match the baud rate passed to
    // run(): 1 is 115200, 12 is 9600.
    EchoPeer(host::Pc& pc, u16 divisor) : Peer(pc.machine().scheduler(), pc.uart(kCom1), divisor), pc_(pc) {}
    std::size_t pressAfter = 0;

    void frameSent(const sim::Frame& f) override {
        Peer::frameSent(f);
        // The base class takes the frame in first, so the size includes this byte. Equality gives
        // one press as the count passes pressAfter, and 0 leaves the keyboard alone.
        if (pressAfter && received().size() == pressAfter) pc_.machine().keyboard().press(sim::Keyboard::kBreakScanCode);
    }

private:
    host::Pc& pc_;
};

class Echo : public test::ProgramRun {
protected:
    Echo() : ProgramRun(static_cast<int (*)(int, char**)>(&programMain)) {}
};

struct UsageCase {
    const char* name;
    const char* args;
};

// Echo already brings in the test base class, so the parameter comes through WithParamInterface;
// TestWithParam would add a second one.
class Usage : public Echo, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, BadArgumentsGiveTheUsageLineAndStatusOne) {
    EXPECT_EQ(run(GetParam().args), 1) << output;
    // rfind from position 0 can match only at the start, so this is a prefix test and further text
    // may follow the usage line.
    EXPECT_EQ(output.rfind("usage: KVECHO port baud [/X] [/I:seconds]\n", 0), 0u) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage,
                         ::testing::Values(UsageCase{"None", ""}, UsageCase{"NoBaud", "0"},
                                           UsageCase{"UnknownOption", "0 9600 /Q"}, UsageCase{"IdleNotANumber", "0 9600 /I:abc"},
                                           UsageCase{"IdleAboveAnHour", "0 9600 /I:3601"}, UsageCase{"TooMany", "0 9600 /X /I:5 /X"},
                                           UsageCase{"PortPastTheTable", "34 9600"}, UsageCase{"BaudNotANumber", "COM1 fast"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Echo, APortWithoutAUartEndsWithStatusTwo) {
    EXPECT_EQ(run("COM2 9600"), 2) << output;
    EXPECT_EQ(output, "KVECHO: no UART answers at that port\n");
    // A well-formed rate that the driver lacks also ends with status 1, but with its own message
    // instead of the usage line.
    EXPECT_EQ(run("0 14400"), 1) << output;
    EXPECT_EQ(output, "KVECHO: the driver offers no such rate\n");
}

TEST_F(Echo, EchoesABlockAndEndsAfterTheIdleTime) {
    EchoPeer peer(pc, 1);
    const std::string block = test::variedBytes(5000, 1);
    peer.sendAt(200 * sim::kMillisecond, block);
    const sim::Time start = pc.machine().now();
    EXPECT_EQ(run("0 115200 /I:2"), 0) << output;
    EXPECT_TRUE(peer.receivedText() == block) << peer.receivedText().size() << " bytes came back";
    EXPECT_EQ(output, "KVECHO: echoing; Ctrl-Break ends\nKVECHO: 5000 in, 5000 out, line errors: none\nKVECHO: no byte for 2 s\n");
    // The block takes about half a second; two idle seconds follow it.
    const double seconds = double(pc.machine().now() - start) / double(sim::kSecond);
    // 5000 bytes of 10 bits at 115200 baud take 0.43 s; with the 0.2 s before sending and the 2 s
    // idle time that makes about 2.63 s.
    EXPECT_GT(seconds, 2.5);
    EXPECT_LT(seconds, 3.5);
}

TEST_F(Echo, EchoesAFloodInOrderUnderXonXoff) {
    EchoPeer peer(pc, 1);
    peer.honourXonXoff(true);
    std::string block = test::variedBytes(100000, 2);
    // Replacing the two characters keeps the length at 100000. As the block then holds neither,
    // the comparison below also fails if a flow character turns up in the echo.
    for (char& c : block)
        if (c == 0x11 || c == 0x13) c = 0x12;  // XON and XOFF are commands under /X
    peer.sendAt(200 * sim::kMillisecond, block);
    EXPECT_EQ(run("COM1 115200 /X /I:1"), 0) << output;
    EXPECT_TRUE(peer.receivedText() == block) << peer.receivedText().size() << " bytes came back";
}

TEST_F(Echo, EndsOnCtrlBreakWithoutAnIdleTime) {
    EchoPeer peer(pc, 12);
    peer.sendAt(200 * sim::kMillisecond, "abcd");
    peer.pressAfter = 4;
    EXPECT_EQ(run("0 9600 /I:0"), 0) << output;
    EXPECT_EQ(peer.receivedText(), "abcd");
    EXPECT_EQ(output, "KVECHO: echoing; Ctrl-Break ends\nKVECHO: 4 in, 4 out, line errors: none\nKVECHO: Ctrl-Break\n");
    EXPECT_EQ(pc.machine().bios().counters().int1B, 0u) << "the press went no further than the driver";
}

TEST_F(Echo, ShowsTheLineErrorsItSaw) {
    EchoPeer peer(pc, 12);
    peer.sendAt(200 * sim::kMillisecond, "abc");
    peer.send('d', sim::LineError::Framing);
    // The byte with the framing error is echoed too: it is needed to reach four, and the counts
    // below include it.
    peer.pressAfter = 4;
    EXPECT_EQ(run("0 9600 /I:0"), 0) << output;
    EXPECT_EQ(output, "KVECHO: echoing; Ctrl-Break ends\nKVECHO: 4 in, 4 out, line errors: framing\nKVECHO: Ctrl-Break\n");
}

}  // namespace
