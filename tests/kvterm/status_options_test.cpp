// KVTERM's command line, its status line, and the PC attributes its cells are drawn with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/transfer/disk_files.h"
#include "programs/kvterm/options.h"
#include "programs/kvterm/renderer.h"
#include "programs/kvterm/zmodem_start.h"

namespace {

using namespace kvterm;

bool parse(std::vector<const char*> args, Options& o, std::string& why) {
    args.insert(args.begin(), "KVTERM");
    // Starting from an empty text rather than null keeps the copy into why defined when no reason
    // is set.
    const char* reason = "";
    const bool ok = parseOptions(int(args.size()), args.data(), o, reason);
    why = reason;
    return ok;
}

TEST(Options, TakeWhatTheUsageSays) {
    Options o;
    std::string why;
    ASSERT_TRUE(parse({"com2", "57600", "/line:7E2", "/FLOW:CTS", "/LOG:A.LOG", "/IDLE:5", "/SCREEN:S.BIN"}, o, why)) << why;
    EXPECT_EQ(o.port, 1);
    EXPECT_EQ(o.baud, 57600u);
    // 02h for 7 bits, 04h for the second stop bit and 18h for even parity add up to 1Eh.
    EXPECT_EQ(o.lineBits, 0x1E);  // 7 bits, even parity, 2 stop bits
    EXPECT_EQ(o.flow, Flow::Cts);
    EXPECT_STREQ(o.logPath, "A.LOG");
    EXPECT_EQ(o.idleSeconds, 5u);
    EXPECT_STREQ(o.screenPath, "S.BIN");
    // A fresh object, so the values checked below are the defaults and not what the first command
    // line left.
    Options d;
    ASSERT_TRUE(parse({"0", "9600"}, d, why));
    EXPECT_EQ(d.lineBits, 0x03);
    EXPECT_EQ(d.flow, Flow::XonXoff);
    EXPECT_EQ(d.logPath, nullptr);
}

TEST(Options, RefuseWhatTheyCannotRun) {
    // Each list breaks one rule and is otherwise acceptable, so its refusal can be put down to
    // that rule.
    const std::vector<std::vector<const char*>> refused = {
        {"COM1"}, {"COM5", "9600"}, {"COM1", "fast"}, {"COM1", "9600", "/LINE:9N1"}, {"COM1", "9600", "/FLOW:RTS"},
        {"COM1", "9600", "/LOG:"}, {"COM1", "9600", "/IDLE:0"}, {"COM1", "9600", "/IDLE:9999"}, {"COM1", "9600", "/X"}};
    for (const auto& args : refused) {
        Options o;
        std::string why;
        EXPECT_FALSE(parse(args, o, why)) << args.back();
        EXPECT_FALSE(why.empty()) << args.back();
    }
}

TEST(StatusLine, ShowsTheLineAndTheKeys) {
    Status s;
    s.port = 0;
    s.baud = 115200;
    s.flow = Flow::XonXoff;
    // 1 x 3600 + 2 x 60 + 3, shown as 01:02:03.
    s.seconds = 3723;
    char text[kColumns + 1];
    formatStatus(s, text);
    EXPECT_EQ(std::string(text), "COM1 115200 8N1 XON  ok   01:02:03     Alt-X exit L log B brk S send H hup C clr");
    s.port = 12;
    s.lineBits = 0x1A;
    s.held = true;
    // Bits 1 to 4 are set, which in a UART's line status are overrun, parity, framing and break:
    // O, P, F and B.
    s.errors = 0x1E;
    s.logging = true;
    s.message = "log paused";
    formatStatus(s, text);
    // The message takes the place of the key hints. It ends at 51 characters, and 29 spaces fill
    // the row to 80.
    EXPECT_EQ(std::string(text), std::string("PORT12 115200 7E1 HELD OPFB 01:02:03 LOG log paused").append(29, ' '));
}

// ANSI has red in bit 0 and blue in bit 2, the PC the other way round: foreground 4 becomes 1 and
// background 3 becomes 6, giving 61h.
TEST(Renderer, AttributesFollowThePcRule) {
    const struct {
        Style style;
        // This reversal cancels the cell's own, so a reversed cell on a reversed screen is back at
        // 07h.
        bool screenReverse;
        u8 attribute;
    } cases[] = {
        {{}, false, 0x07},                                 // light grey on black
        {{1, kDefaultColour, 0}, false, 0x04},             // ANSI red is the PC's colour 4
        {{4, 3, 0}, false, 0x61},                          // blue on yellow (brown)
        {{kDefaultColour, kDefaultColour, kBold}, false, 0x0F},
        {{kDefaultColour, kDefaultColour, kUnderline}, false, 0x03},  // underline as cyan
        {{2, kDefaultColour, kUnderline}, false, 0x02},   // a colour of its own stays
        {{kDefaultColour, kDefaultColour, kReverse}, false, 0x70},
        {{kDefaultColour, kDefaultColour, kReverse}, true, 0x07},
        {{}, true, 0x70},
        {{kDefaultColour, kDefaultColour, kBlink | kBold}, false, 0x8F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pcAttribute(c.style, c.screenReverse), c.attribute)
            << int(c.style.foreground) << "/" << int(c.style.background) << "/" << int(c.style.rendition);
}

TEST(ZmodemStart, SeesTheSendersFirstHeaderOnly) {
    const struct {
        // The literals are split after \x18 because a hex escape takes in every hex digit that
        // follows, and B and 0 are such digits.
        std::string line;
        bool seen;
    } cases[] = {{"rz\r**\x18" "B00000000000000\r\x8a", true},
                 {"***\x18" "B00", true},
                 {"**\x18" "B01", false},
                 {"** B00", false},
                 {"*\x18" "B00", false}};
    for (const auto& c : cases) {
        ZmodemStart z;
        bool seen = false;
        // feed stands left of the || so that it runs for every byte; the first case goes on after
        // its match, which must not be lost.
        for (unsigned char b : c.line) seen = z.feed(b) || seen;
        EXPECT_EQ(seen, c.seen) << c.line;
    }
}

TEST(Download, GivesTheSendersFilesDosNames) {
    const struct {
        // The last dot divides name from extension and earlier ones are dropped: archive.tar.gz
        // gives ARCHIVETAR, cut to eight as ARCHIVET, and GZ.
        const char* offered;
        const char* name;
    } cases[] = {{"data.bin", "DATA.BIN"},          {"/home/u/Report Final.txt", "REPORTFI.TXT"},
                 {"archive.tar.gz", "ARCHIVET.GZ"}, {"noext", "NOEXT"},
                 {"...", "NONAME"},                 {"C:\\DOS\\x.longext", "X.LON"},
                 {"a+b=c.t*t", "A_B_C.T_T"},        {"", "NONAME"}};
    for (const auto& c : cases) {
        char name[13];
        dosName(c.offered, name);
        EXPECT_STREQ(name, c.name) << c.offered;
    }
}

}  // namespace
