// KVTERM's screen model against pyte, a terminal emulator nobody here wrote: the same bytes
// fed to both must leave the same cells (character, colours, renditions), cursor and answers.
// The bytes: vttest's screens and real programs' output captured on Linux (streams/, made by
// capture-streams), and seeded random streams of every sequence the terminal knows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "programs/kvterm/vt_parser.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

const fs::path kHere = fs::path(__FILE__).parent_path();

// As the cell shows: the screen's reverse video turns its reverse rendition round.
std::string cellToken(const kvterm::Cell& c, bool screenReverse) {
    char token[16];
    const unsigned rendition = c.style.rendition ^ (screenReverse ? kvterm::kReverse : 0);
    std::snprintf(token, sizeof token, "%02x%x%x%x", c.ch, c.style.foreground, c.style.background, rendition);
    return token;
}

// The model's screen in the reference's form (reference_screen.py says what it is).
std::vector<std::string> modelScreen(const Bytes& stream) {
    kvterm::Screen screen;
    kvterm::Parser parser;
    std::string answers;
    for (unsigned char b : stream) {
        parser.feed(b, screen);
        answers.append(reinterpret_cast<const char*>(screen.answer()), std::size_t(screen.answerLength()));
        screen.answerSent();
    }
    std::vector<std::string> lines;
    lines.push_back("cursor " + std::to_string(screen.cursorRow()) + " " + std::to_string(screen.cursorColumn()) + " " +
                    (screen.cursorVisible() ? "1" : "0"));
    for (int r = 0; r < kvterm::kRows; ++r) {
        std::string row;
        for (int c = 0; c < kvterm::kColumns; ++c) row += (c ? " " : "") + cellToken(screen.cell(r, c), screen.screenReverse());
        lines.push_back(row);
    }
    std::string hex;
    for (unsigned char b : answers) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    lines.push_back("answer " + hex);
    return lines;
}

// pyte's screens for the files, one run of the reference for all of them.
std::map<std::string, std::vector<std::string>> referenceScreens(const std::vector<fs::path>& files) {
    std::string command = "/usr/bin/python3 " + (kHere / "reference_screen.py").string();
    for (const auto& f : files) command += " " + f.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) ADD_FAILURE() << "cannot run " << command;
    std::map<std::string, std::vector<std::string>> screens;
    std::string current;
    std::string line;
    for (int ch; pipe && (ch = std::fgetc(pipe)) != EOF;) {
        if (ch != '\n') {
            line += char(ch);
            continue;
        }
        if (line.rfind("screen ", 0) == 0) current = line.substr(7);
        else screens[current].push_back(line);
        line.clear();
    }
    const int status = pipe ? pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << "reference_screen.py: the reference (pyte, Debian's python3-pyte) did not run";
    return screens;
}

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Where the model's screen first differs from pyte's, said in cells; "" when they agree.
std::string difference(const std::vector<std::string>& model, const std::vector<std::string>& reference) {
    if (reference.size() != model.size()) return "the reference gave " + std::to_string(reference.size()) + " lines";
    std::ostringstream out;
    if (model[0] != reference[0]) out << "cursor (row column visible): model " << model[0] << ", pyte " << reference[0] << "\n";
    for (int r = 0; r < kvterm::kRows; ++r) {
        if (model[1 + r] == reference[1 + r]) continue;
        for (int c = 0; c < kvterm::kColumns; ++c) {
            const std::string m = model[1 + r].substr(std::size_t(c) * 6, 5), p = reference[1 + r].substr(std::size_t(c) * 6, 5);
            if (m != p) {
                out << "row " << r << " column " << c << " (character, fg, bg, rendition): model " << m << ", pyte " << p << "\n";
                break;
            }
        }
    }
    if (model.back() != reference.back()) out << "answers: model " << model.back() << ", pyte " << reference.back() << "\n";
    return out.str();
}

void expectSameAsReference(const std::vector<fs::path>& files) {
    ASSERT_FALSE(files.empty());
    const auto reference = referenceScreens(files);
    for (const auto& f : files) {
        const auto it = reference.find(f.string());
        ASSERT_NE(it, reference.end()) << f << ": the reference printed no screen for it";
        EXPECT_EQ(difference(modelScreen(readFile(f)), it->second), "") << f;
    }
}

// A random stream of what the terminal knows: text, C0 controls, escape and control
// sequences with parameters in and out of range; and of what it drops.
class RandomStream {
public:
    explicit RandomStream(unsigned seed) : random_(seed) {}

    Bytes make(std::size_t length) {
        Bytes out;
        while (out.size() < length) item(out);
        return out;
    }

private:
    int pick(int n) { return int(random_() % unsigned(n)); }
    std::string number() {
        const int kind = pick(10);
        return std::to_string(kind < 6 ? pick(10) : kind < 9 ? pick(30) : pick(200));
    }
    std::string params(int most) {
        std::string p;
        const int n = pick(most + 1);
        for (int i = 0; i < n; ++i) p += (i ? ";" : "") + (pick(8) ? number() : "");
        return p;
    }
    std::string rendition() {
        static const int kCodes[] = {0, 1, 4, 5, 7, 22, 24, 25, 27, 39, 49, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42,
                                     43, 44, 45, 46, 47, 90, 93, 97};
        std::string p;
        const int n = pick(4);
        for (int i = 0; i < n; ++i) p += (i ? ";" : "") + std::to_string(kCodes[pick(int(std::size(kCodes)))]);
        return p;
    }

    void item(Bytes& out) {
        static const char* kEscapes[] = {"7", "8", "D", "E", "M", "H", "#8", "(0", "(B", "(A", ")0", ")B", ")A", "=", ">", "Z"};
        static const char kFinals[] = "ABCDEFGdHfJKXLM@Pgrnc";
        static const int kModes[] = {4, 20};
        static const int kPrivateModes[] = {1, 6, 7, 25};
        const int kind = pick(100);
        if (kind < 35) {
            const int n = 1 + pick(pick(4) ? 12 : 100);
            for (int i = 0; i < n; ++i) out += char(pick(20) ? 0x20 + pick(0x5F) : 0x80 + pick(0x80));
        } else if (kind < 47) {
            static const char kControls[] = {8, 9, 10, 11, 12, 13, 14, 15, 0, 7, 0x7F};
            out += kControls[pick(int(sizeof kControls))];
        } else if (kind < 55) {
            out += "\x1b";
            out += kEscapes[pick(int(std::size(kEscapes)))];
        } else if (kind < 80) {
            out += "\x1b[" + params(2) + kFinals[pick(int(sizeof kFinals - 1))];
        } else if (kind < 88) {
            out += "\x1b[" + rendition() + "m";
        } else if (kind < 91) {
            out += "\x1b[" + std::to_string(kModes[pick(2)]) + (pick(2) ? "h" : "l");
        } else if (kind < 95) {
            out += "\x1b[?" + std::to_string(kPrivateModes[pick(4)]) + (pick(2) ? "h" : "l");
        } else if (kind < 97) {
            // What the terminal does not know, to be dropped whole: strings, sequences with
            // intermediates or another private marker, G2 and G3, the 132-column mode.
            static const char* kUnknown[] = {"\x1b]0;a title\x07", "\x1b]2;title\x1b\\", "\x1bP1;2qdata\x1b\\",
                                             "\x1b_app\x1b\\", "\x1b[>c", "\x1b[0%m", "\x1b[?4m", "\x1b*B",
                                             "\x1b+0", "\x1b[>1;2m", "\x1b[?3h", "\x1b[?3l", "\x1b[?5h", "\x1b[?5l"};
            out += kUnknown[pick(int(std::size(kUnknown)))];
        } else if (kind < 98) {
            out += "\x1b(1\x1b)2\x0e";
        } else {
            // A margin with the cursor far off it, then text that scrolls it.
            out += "\x1b[" + std::to_string(1 + pick(12)) + ";" + std::to_string(12 + pick(13)) + "r\x1b[" +
                   std::to_string(1 + pick(24)) + ";1H\n\n\n";
        }
    }

    std::mt19937 random_;
};


fs::path scratch() {
    const fs::path dir = fs::temp_directory_path() /
                         ("kvterm-reference-" + std::to_string(getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

TEST(ScreenAgainstPyte, SeededRandomStreams) {
    const fs::path dir = scratch();
    std::vector<fs::path> files;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        files.push_back(dir / ("random-" + std::to_string(seed) + ".bin"));
        std::ofstream(files.back(), std::ios::binary) << RandomStream(seed).make(seed % 10 == 0 ? 20000 : 2000);
    }
    expectSameAsReference(files);
    if (!HasFailure()) fs::remove_all(dir);
}

// Every screen of every capture: the output up to each length its .cuts file names.
TEST(ScreenAgainstPyte, CapturedPrograms) {
    const fs::path dir = scratch();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kHere / "streams")) {
        if (e.path().extension() != ".bin") continue;
        const Bytes output = readFile(e.path());
        std::ifstream cuts(fs::path(e.path()).replace_extension(".cuts"));
        int screen = 0;
        for (std::size_t cut; cuts >> cut; ++screen) {
            ASSERT_LE(cut, output.size()) << e.path();
            char name[16];
            std::snprintf(name, sizeof name, "-%02d.bin", screen);
            files.push_back(dir / (e.path().stem().string() + name));
            std::ofstream(files.back(), std::ios::binary) << output.substr(0, cut);
        }
        EXPECT_GT(screen, 0) << e.path() << ": no screens in its .cuts";
    }
    std::sort(files.begin(), files.end());
    expectSameAsReference(files);
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
