// The command tail split as DOS programs split it, on the host as in the DOS runtime.
#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/pc.h"

namespace {

// Runs the splitter on one tail and returns the words after the program name. Two rules are
// checked on every call: values[0] is the program name and values[count] is null. args is static
// and keeps the last call's contents, so the words are copied into strings before another call
// overwrites them.
std::vector<std::string> split(const char* tail, u16 length) {
    static platform::Arguments args;
    platform::splitCommandTail("C:\\KVXFER.COM", tail, length, args);
    std::vector<std::string> got;
    for (int i = 1; i < args.count; ++i) got.push_back(args.values[i]);
    EXPECT_STREQ(args.values[0], "C:\\KVXFER.COM");
    EXPECT_EQ(args.values[args.count], nullptr);
    return got;
}

std::vector<std::string> split(const char* tail) { return split(tail, u16(std::strlen(tail))); }

using Words = std::vector<std::string>;

TEST(CommandTail, SplitsAsDosProgramsDo) {
    struct Case {
        const char* tail;
        Words words;
    };
    // Backslashes are special only before a quote: two and a quote give one backslash and the
    // quote closes the word, three give one backslash and a literal quote, while those in
    // C:\DOS\FILE.TXT stay as they are.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {" SEND 0 115200 FILE.BIN", {"SEND", "0", "115200", "FILE.BIN"}},
        {"\tA\t\tB  ", {"A", "B"}},
        {" \"MY FILE.BIN\" X", {"MY FILE.BIN", "X"}},
        {" A\"B C\"D", {"AB CD"}},
        {" \"\" X", {"", "X"}},
        {" \"open", {"open"}},
        {" C:\\DOS\\FILE.TXT", {"C:\\DOS\\FILE.TXT"}},
        {" a\\\"b", {"a\"b"}},
        {" \"a\\\\\" b", {"a\\", "b"}},
        {" a\\\\\\\"b", {"a\\\"b"}},
        {" tail\\", {"tail\\"}},
        {" /X /x", {"/X", "/x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.tail), c.words) << "tail [" << c.tail << "]";
}

TEST(CommandTail, EndsAtTheCarriageReturnOrTheLength) {
    // Length 9 takes in the whole text, so it is the carriage return that ends the split; in the
    // next check length 4 covers just " A B".
    EXPECT_EQ(split(" A B\r C D", 9), (Words{"A", "B"}));
    EXPECT_EQ(split(" A B C D", 4), (Words{"A", "B"}));
}

TEST(CommandTail, TheLongestTailFits) {
    // 64 one-letter words in 127 characters: the most a tail can hold.
    std::string tail;
    // 1 + 63 * 2 = 127 characters.
    for (int i = 0; i < 64; ++i) tail += i == 0 ? "x" : " x";
    ASSERT_EQ(tail.size(), platform::kCommandTailMax);
    Words got = split(tail.c_str());
    EXPECT_EQ(got.size(), 64u);
    // A length byte beyond 127 is not believed.
    std::string longer = tail + " yyyy";
    // 132 characters cut at 127 lose exactly " yyyy", so no 65th word appears.
    EXPECT_EQ(split(longer.c_str(), u16(longer.size())).size(), 64u);
    std::string quoted = "\"" + std::string(126, 'q');
    Words one = split(quoted.c_str());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], std::string(126, 'q'));
}

int seenCount;
std::string seenWords;
int echoArguments(int argc, char** argv) {
    seenCount = argc;
    seenWords.clear();
    // The brackets keep an empty word visible, such as argv[0] in the test below.
    for (int i = 0; i < argc; ++i) seenWords += std::string("[") + argv[i] + "]";
    return argc;
}

TEST(CommandTail, TheHostPcHandsTheTailToTheProgram) {
    host::ProgramImage image{};
    image.main = &echoArguments;
    host::Pc pc(sim::MachineDescription::standard(), image);
    std::string out;
    EXPECT_EQ(pc.runProgram(out, " RECV 1 \"9600\""), 3 + 1);
    EXPECT_EQ(seenWords, "[][RECV][1][9600]");
}

}  // namespace
