// KVRUN's command line: what each option sets, and what it refuses with which reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/kvrun/options.h"

namespace {

// Feeds argument lists to KVRUN's parseOptions and checks the resulting RunOptions or the reason
// for refusal. The tests go through parse(), which puts the program's name in front and gathers
// the result, the options and the reason in one value. Between them they cover the defaults, the
// accepted spellings, the point where KVRUN's own options stop and the child's arguments begin,
// and the limits of the numeric options and of the tail.
struct Parsed {
    bool ok;
    RunOptions options;
    std::string why;
};

// Takes the list by value because it inserts the argv[0] entry itself; an empty list thus becomes
// an argument count of 1. The reason is copied into a string if one was set, and otherwise stays
// empty. The arguments are passed as bare pointers, so their text must live through the call.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "KVRUN.COM");
    Parsed p{};
    const char* why = nullptr;
    p.ok = parseOptions(int(args.size()), args.data(), p.options, why);
    if (why) p.why = why;
    return p;
}

TEST(KvrunOptions, DefaultsWithTheProgramAlone) {
    const Parsed p = parse({"TERM.EXE"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.port, 0);
    EXPECT_EQ(p.options.rate, 9600u);
    EXPECT_EQ(p.options.lineBits, 0x03);  // 8N1
    EXPECT_EQ(p.options.flow, FlowControl::None);
    EXPECT_EQ(p.options.poolBlocks, 16);
    EXPECT_FALSE(p.options.childInitChangesLine);
    EXPECT_TRUE(p.options.fifo);
    // These are C strings: EXPECT_STREQ compares their text, where EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(p.options.program, "TERM.EXE");
    EXPECT_STREQ(p.options.tail, "");
}

TEST(KvrunOptions, EveryOptionSetsItsField) {
    // Upper and lower case are mixed on purpose, for option names and values alike. The last
    // argument has a space inside, which must reach the tail unchanged and without quotes.
    const Parsed p = parse({"/COM:2", "/baud:115200", "/LINE:7e2", "/FLOW:xon", "/POOL:60", "/fifo:off", "/init", "TERM", "a", "b c"});
    ASSERT_TRUE(p.ok) << p.why;
    EXPECT_EQ(p.options.port, 1);
    EXPECT_EQ(p.options.rate, 115200u);
    // Laid out as the UART's line control register: 0x02 for 7 bits, 0x04 for two stop bits and
    // 0x18 for even parity add up to 0x1E.
    EXPECT_EQ(p.options.lineBits, 0x1E);  // 7 bits, even parity, two stop bits
    EXPECT_EQ(p.options.flow, FlowControl::XonXoff);
    EXPECT_EQ(p.options.poolBlocks, 60);
    EXPECT_FALSE(p.options.fifo);
    EXPECT_TRUE(p.options.childInitChangesLine);
    EXPECT_STREQ(p.options.program, "TERM");
    // One space apart, led by one, as DOS hands a tail over.
    EXPECT_STREQ(p.options.tail, " a b c");
}

TEST(KvrunOptions, LineAndFlowForms) {
    struct Case {
        const char* option;
        u8 lineBits;
        FlowControl flow;
    } cases[] = {
        {"/LINE:5N1", 0x00, FlowControl::None}, {"/LINE:6O1", 0x09, FlowControl::None},
        {"/LINE:8N2", 0x07, FlowControl::None}, {"/FLOW:CTS", 0x03, FlowControl::Cts},
        {"/FLOW:NONE", 0x03, FlowControl::None},
    };
    for (const Case& c : cases) {
        // A program name is always added, since options alone are refused. What a case does not
        // set must keep its default, so the /FLOW cases still expect 8N1, 0x03.
        const Parsed p = parse({c.option, "P"});
        ASSERT_TRUE(p.ok) << c.option;
        EXPECT_EQ(p.options.lineBits, c.lineBits) << c.option;
        EXPECT_EQ(p.options.flow, c.flow) << c.option;
    }
}

TEST(KvrunOptions, OptionsAfterTheProgramAreTheProgramsOwn) {
    // Parsing of options stops at COMMAND, the first argument without a slash. Were /C still read
    // as KVRUN's own, it would be refused as unknown.
    const Parsed p = parse({"/BAUD:19200", "COMMAND", "/C", "COPY", "COM1", "IN.TXT"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.rate, 19200u);
    EXPECT_STREQ(p.options.program, "COMMAND");
    EXPECT_STREQ(p.options.tail, " /C COPY COM1 IN.TXT");
}

// Numeric limits are tried one step outside: 0 and 3 for /COM, 0 and 61 for /POOL. 96OO is spelt
// with letters, 8N11 has one character too many, and /INITX shows that an option's name must match
// whole, not just by its beginning.
TEST(KvrunOptions, RefusalsSayWhy) {
    struct Case {
        std::vector<const char*> args;
        const char* why;
    } cases[] = {
        {{}, "no program named"},
        {{"/BAUD:9600"}, "no program named"},
        {{"/COM:3", "P"}, "/COM: takes 1 or 2"},
        {{"/COM:0", "P"}, "/COM: takes 1 or 2"},
        {{"/BAUD:230400", "P"}, "/BAUD: takes a rate the driver offers"},
        {{"/BAUD:96OO", "P"}, "/BAUD: takes a rate the driver offers"},
        {{"/LINE:9N1", "P"}, "/LINE: takes word length, parity and stop bits, as 8N1"},
        {{"/LINE:8M1", "P"}, "/LINE: takes word length, parity and stop bits, as 8N1"},
        {{"/LINE:8N3", "P"}, "/LINE: takes word length, parity and stop bits, as 8N1"},
        {{"/LINE:8N11", "P"}, "/LINE: takes word length, parity and stop bits, as 8N1"},
        {{"/FLOW:RTS", "P"}, "/FLOW: takes NONE, XON or CTS"},
        {{"/POOL:0", "P"}, "/POOL: takes 1 to 60 blocks"},
        {{"/POOL:61", "P"}, "/POOL: takes 1 to 60 blocks"},
        {{"/FIFO:1", "P"}, "/FIFO: takes ON or OFF"},
        {{"/INITX", "P"}, "unknown option"},
        {{"/X", "P"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.why;
        EXPECT_EQ(p.why, c.why);
    }
}

TEST(KvrunOptions, ATailLongerThanDosTakesIsRefused) {
    const std::string word(60, 'A');
    // Each argument costs its length plus one leading space: 61 + 61 = 122. BCD adds 4 and reaches
    // 126, the most accepted; BCDE makes 127. DOS keeps 127 bytes for the tail, and the closing
    // carriage return needs one of them.
    EXPECT_TRUE(parse({"P", word.c_str(), word.c_str()}).ok);  // 122 characters
    const Parsed p = parse({"P", word.c_str(), word.c_str(), "BCD"});  // 126
    EXPECT_TRUE(p.ok);
    const Parsed tooLong = parse({"P", word.c_str(), word.c_str(), "BCDE"});  // 127
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.why, "the program's arguments are too long");
}

}  // namespace
