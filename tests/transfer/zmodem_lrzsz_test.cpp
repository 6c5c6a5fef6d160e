// The ZMODEM core against lrzsz's sz and rz, over pipes: every kind of file both ways,
// compared byte for byte with names and lengths, a batch, a line that damages bytes, a
// resumed file, a refused one, and a stop from either side.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "programs/transfer/zmodem.h"
#include "tests/transfer/lrzsz_peer.h"
#include "tests/transfer/memory_files.h"

namespace {

using test::Folder;
using test::MemorySink;
using test::MemorySource;
using test::randomBytes;
using transfer::Outcome;

// Every byte value, and the ones ZMODEM escapes in runs.
std::string everyByte() {
    // Builds 660 bytes: the 256 values in order, then ten runs of 40, then four closing bytes. The
    // runs put the same escape many times in a row, which the single pass over the values cannot
    // do.
    std::string s;
    for (int i = 0; i < 256; ++i) s += char(i);
    for (u8 b : {0x11, 0x13, 0x18, 0x7D, 0x7E, 0x8D, 0x91, 0x93, 0x0D, 0x40}) s += std::string(40, char(b));
    // Carriage return right after `@`, plain and with the high bit set: ZMODEM senders may escape
    // a CR only in that place, so the pair needs a case of its own. The runs above end with `@`
    // too, but never follow it with a CR.
    s += "@\r@\x8d";
    return s;
}

// The name serves as file name, shell argument and lookup key, so it must need no shell quoting.
struct Case {
    const char* name;
    std::string bytes;
};
// Built once and kept for the life of the program, so the parameters and the tests see the same
// bytes. The sizes sit around the 1024-byte subpacket: 1024 fills one exactly, 1025 leaves a
// single byte over, and the empty file has no data at all.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"EMPTY.BIN", ""},
        {"ONE.BIN", "x"},
        {"B128.BIN", randomBytes(128, 1)},
        {"B1024.BIN", randomBytes(1024, 2)},
        {"B1025.BIN", randomBytes(1025, 3)},
        {"EVERY.BIN", everyByte()},
        {"R256K.BIN", randomBytes(256 * 1024, 4)},
    };
    return c;
}

// Runs a whole sending session: begin, each file in order, end. `names[i]` belongs to
// `sources[i]`, so there must be at least as many names as sources. The first outcome other than
// Done stops the loop and is returned as it is, without calling sendEnd. A file the receiver skips
// still counts as Done, so the batch goes on.
Outcome sendAll(transfer::Zmodem& z, std::vector<MemorySource>& sources, const std::vector<const char*>& names) {
    Outcome o = z.sendBegin();
    for (std::size_t i = 0; i < sources.size() && o == Outcome::Done; ++i) o = z.sendFile(sources[i].source(names[i]));
    return o == Outcome::Done ? z.sendEnd() : o;
}

class EachFile : public ::testing::TestWithParam<Case> {};

TEST_P(EachFile, ComesFromSz) {
    Folder f;
    f.write(GetParam().name, GetParam().bytes);
    // `exec` puts sz in the shell's place, so the status checked below is that of sz itself.
    test::LrzszPeer sz(f.path, std::string("exec sz -q -b ") + GetParam().name);
    MemorySink files;
    transfer::Zmodem z(sz.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Done);
    EXPECT_EQ(sz.finish(), 0);
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes rather than up to 256 KB of
    // binary data.
    EXPECT_TRUE(files.files[GetParam().name] == GetParam().bytes)
        << "got " << files.files[GetParam().name].size() << " bytes of " << GetParam().bytes.size();
    EXPECT_EQ(files.lengths[GetParam().name], GetParam().bytes.size());
    EXPECT_TRUE(files.whole[GetParam().name]);
    // The line is undamaged here, so even one retry would mean that the two sides disagree about
    // the protocol.
    EXPECT_EQ(z.retries(), 0);
}

TEST_P(EachFile, GoesToRz) {
    Folder f;
    test::LrzszPeer rz(f.path, "exec rz -q -b -y");
    // The outer braces are the vector, the inner ones its single source.
    std::vector<MemorySource> sources{{GetParam().bytes}};
    transfer::Zmodem z(rz.channel());
    EXPECT_EQ(sendAll(z, sources, {GetParam().name}), Outcome::Done);
    // rz has to be finished before its file is read back, or the last bytes might not be on disk
    // yet.
    EXPECT_EQ(rz.finish(), 0);
    EXPECT_TRUE(f.read(GetParam().name) == GetParam().bytes) << "rz wrote " << f.read(GetParam().name).size() << " bytes";
    EXPECT_EQ(z.retries(), 0);
}

// Test names may hold only letters, digits and underscores, so the extension is cut at the dot:
// `B128.BIN` becomes `B128`.
INSTANTIATE_TEST_SUITE_P(Files, EachFile, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

TEST(Batch, ThreeFilesComeFromSzWithTheirNamesAndLengths) {
    Folder f;
    // One name has no extension, and the first file ends in CR LF, which would show any newline
    // conversion.
    const std::vector<std::pair<std::string, std::string>> batch = {
        {"FIRST.TXT", "first file\r\n"}, {"SECOND.BIN", randomBytes(5000, 9)}, {"THIRD", everyByte()}};
    for (const auto& [name, bytes] : batch) f.write(name, bytes);
    test::LrzszPeer sz(f.path, "exec sz -q -b FIRST.TXT SECOND.BIN THIRD");
    MemorySink files;
    transfer::Zmodem z(sz.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Done);
    EXPECT_EQ(sz.finish(), 0);
    // Stops the test on a wrong count. The loop below looks up only the expected names, so it
    // would not notice an extra file.
    ASSERT_EQ(files.files.size(), 3u);
    for (const auto& [name, bytes] : batch) {
        EXPECT_TRUE(files.files[name] == bytes) << name;
        EXPECT_EQ(files.lengths[name], bytes.size()) << name;
    }
}

TEST(Batch, ThreeFilesGoToRz) {
    Folder f;
    test::LrzszPeer rz(f.path, "exec rz -q -b -y");
    std::vector<MemorySource> sources{{"first\n"}, {randomBytes(5000, 10)}, {everyByte()}};
    transfer::Zmodem z(rz.channel());
    EXPECT_EQ(sendAll(z, sources, {"A.TXT", "B.BIN", "C.BIN"}), Outcome::Done);
    EXPECT_EQ(rz.finish(), 0);
    EXPECT_TRUE(f.read("A.TXT") == sources[0].bytes);
    EXPECT_TRUE(f.read("B.BIN") == sources[1].bytes);
    EXPECT_TRUE(f.read("C.BIN") == sources[2].bytes);
}

// Escaping every control character, asked by either side.
TEST(Escaping, ControlsEscapedOnRequestBothWays) {
    Folder f;
    f.write("EVERY.BIN", everyByte());
    {
        test::LrzszPeer sz(f.path, "exec sz -q -b -e EVERY.BIN");
        MemorySink files;
        transfer::Zmodem z(sz.channel());
        EXPECT_EQ(z.receive(files.sink()), Outcome::Done);
        EXPECT_TRUE(files.files["EVERY.BIN"] == everyByte());
    }
    // A second folder, so that the file read back at the end is the one rz wrote and not the
    // original that sz was given.
    Folder g;
    test::LrzszPeer rz(g.path, "exec rz -q -b -y");
    std::vector<MemorySource> sources{{everyByte()}};
    transfer::ZmodemOptions o;
    o.escapeControls = true;
    transfer::Zmodem z(rz.channel(), o);
    EXPECT_EQ(sendAll(z, sources, {"EVERY.BIN"}), Outcome::Done);
    EXPECT_EQ(rz.finish(), 0);
    EXPECT_TRUE(g.read("EVERY.BIN") == everyByte());
}

// Bit flips, dropped and inserted bytes on the data's way, and on the answers' way too:
// the file arrives whole, after retries.
class NoisyLine : public ::testing::TestWithParam<bool> {};

TEST_P(NoisyLine, FileArrivesWholeFromSz) {
    Folder f;
    const std::string file = randomBytes(128 * 1024, 11);
    f.write("NOISY.BIN", file);
    // With the parameter false the answers get a rate of 0, and the check on their faults below
    // then asks for none.
    test::Noise data(8000, 1), answers(GetParam() ? 60 : 0, 2);
    // The first Noise works on what comes from the peer, the second on what goes to it. sz sends
    // the data, so `data` is first; with rz the two change places.
    test::LrzszPeer sz(f.path, "exec sz -q -b NOISY.BIN", &data, &answers);
    MemorySink files;
    transfer::Zmodem z(sz.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Done);
    sz.finish();
    EXPECT_TRUE(files.files["NOISY.BIN"] == file) << files.files["NOISY.BIN"].size() << " bytes";
    // A floor on the damage done: without it, a line that happened to stay intact would pass and
    // prove nothing.
    EXPECT_GE(data.faults, 8u);
    EXPECT_GE(answers.faults, GetParam() ? 3u : 0u);
    EXPECT_GT(z.retries(), 0);
    std::printf("figure: from sz, %u faults in the data, %u in the answers, %u retries\n", data.faults, answers.faults,
                unsigned(z.retries()));
}

TEST_P(NoisyLine, FileArrivesWholeAtRz) {
    Folder f;
    test::Noise data(8000, 3), answers(GetParam() ? 60 : 0, 4);
    test::LrzszPeer rz(f.path, "exec rz -q -b -y", &answers, &data);
    std::vector<MemorySource> sources{{randomBytes(128 * 1024, 12)}};
    transfer::Zmodem z(rz.channel());
    const Outcome o = sendAll(z, sources, {"NOISY.BIN"});
    EXPECT_EQ(o, Outcome::Done) << int(o);
    // The exit status is not compared on a damaged line; the call still has to come before the
    // file is read.
    rz.finish();
    EXPECT_TRUE(f.read("NOISY.BIN") == sources[0].bytes) << f.read("NOISY.BIN").size() << " bytes";
    EXPECT_GE(data.faults, 8u);
    EXPECT_GE(answers.faults, GetParam() ? 3u : 0u);
    std::printf("figure: to rz, %u faults in the data, %u in the answers, %u retries\n", data.faults, answers.faults,
                unsigned(z.retries()));
}

INSTANTIATE_TEST_SUITE_P(Lines, NoisyLine, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnswersDamagedToo" : "DataDamaged"; });

// Noise before the first header is passed over, as any receiver does.
TEST(Garbage, BeforeTheFirstHeaderIsSkipped) {
    Folder f;
    f.write("G.BIN", "garbage test");
    // The doubled backslashes leave the octal escapes to the shell's printf. It sends two false
    // starts: `*` and CAN followed by no known header type, then `**`, CAN and `B`, which open a
    // hex header, with `zz` where hex digits belong.
    test::LrzszPeer sz(f.path, "printf '\\052\\030junk\\052\\052\\030B0zz\\r\\n'; exec sz -q -b G.BIN");
    MemorySink files;
    transfer::Zmodem z(sz.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Done);
    EXPECT_EQ(sz.finish(), 0);
    EXPECT_EQ(files.files["G.BIN"], "garbage test");
}

// sz -r offers to carry on: only what is missing comes.
TEST(Resume, OnlyTheMissingPartComesFromSz) {
    Folder f;
    const std::string file = randomBytes(100000, 13);
    f.write("HALF.BIN", file);
    test::LrzszPeer sz(f.path, "exec sz -q -b -r HALF.BIN");
    MemorySink files;
    // The sink already holds the first 50000 of 100000 bytes.
    files.partial["HALF.BIN"] = file.substr(0, 50000);
    transfer::Zmodem z(sz.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Done);
    EXPECT_EQ(sz.finish(), 0);
    EXPECT_TRUE(files.resumeSeen);
    EXPECT_TRUE(files.files["HALF.BIN"] == file);
    // 50000 bytes are missing, which leaves 10000 for escapes, headers and checksums. A transfer
    // from the start would pass 100000.
    EXPECT_LT(sz.bytesIn, 60000u) << "more than the missing half came";
}

TEST(Resume, RzCarriesOnAPartialFile) {
    Folder f;
    const std::string file = randomBytes(100000, 14);
    f.write("HALF.BIN", file.substr(0, 50000));
    test::LrzszPeer rz(f.path, "exec rz -q -b -r");
    std::vector<MemorySource> sources{{file}};
    transfer::ZmodemOptions o;
    o.resume = true;
    transfer::Zmodem z(rz.channel(), o);
    EXPECT_EQ(sendAll(z, sources, {"HALF.BIN"}), Outcome::Done);
    EXPECT_EQ(rz.finish(), 0);
    EXPECT_TRUE(f.read("HALF.BIN") == file);
    EXPECT_LT(rz.bytesOut, 60000u) << "more than the missing half went";
}

TEST(Skip, AFileTheReceiverRefusesIsSkipped) {
    Folder f;
    f.write("NO.BIN", randomBytes(20000, 15));
    test::LrzszPeer sz(f.path, "exec sz -q -b NO.BIN");
    MemorySink files;
    files.refuse = true;
    transfer::Zmodem z(sz.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Done);
    sz.finish();
    EXPECT_TRUE(files.files.empty());
    // The file has 20000 bytes, so the refusal must take effect before much of its data has come.
    EXPECT_LT(sz.bytesIn, 2000u);
}

TEST(Skip, RzRefusingAFileItHasIsTold) {
    Folder f;
    f.write("HAVE.BIN", "already here");
    test::LrzszPeer rz(f.path, "exec rz -q -b -p");  // -p: protect existing files
    std::vector<MemorySource> sources{{randomBytes(20000, 16)}, {"new"}};
    transfer::Zmodem z(rz.channel());
    // The calls are made one by one, not through sendAll, because `skipped()` has to be read after
    // each file. The second file shows that the flag does not stay set.
    ASSERT_EQ(z.sendBegin(), Outcome::Done);
    EXPECT_EQ(z.sendFile(sources[0].source("HAVE.BIN")), Outcome::Done);
    EXPECT_TRUE(z.skipped());
    EXPECT_EQ(z.sendFile(sources[1].source("NEW.BIN")), Outcome::Done);
    EXPECT_FALSE(z.skipped());
    EXPECT_EQ(z.sendEnd(), Outcome::Done);
    rz.finish();
    EXPECT_EQ(f.read("HAVE.BIN"), "already here");
    EXPECT_EQ(f.read("NEW.BIN"), "new");
}

// The user stops it: CANs go out, and the peer says it was cancelled and gives up at once.
TEST(Stop, TheUserStopsAReceiveAndSzIsTold) {
    Folder f;
    f.write("BIG.BIN", randomBytes(200000, 17));
    test::LrzszPeer sz(f.path, "exec sz -v -b BIG.BIN");
    // Set after construction because the lambda reads the peer's own counter. 20000 of 200000
    // bytes puts the stop well inside the file.
    sz.stopWhen = [&] { return sz.bytesIn > 20000; };
    MemorySink files;
    transfer::Zmodem z(sz.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Cancelled);
    EXPECT_FALSE(files.whole["BIG.BIN"]);
    EXPECT_TRUE(sz.told());
}

TEST(Stop, TheUserStopsASendAndRzIsTold) {
    Folder f;
    test::LrzszPeer rz(f.path, "exec rz -v -b -y");
    rz.stopWhen = [&] { return rz.bytesOut > 20000; };
    std::vector<MemorySource> sources{{randomBytes(200000, 18)}};
    transfer::Zmodem z(rz.channel());
    EXPECT_EQ(sendAll(z, sources, {"BIG.BIN"}), Outcome::Cancelled);
    EXPECT_TRUE(rz.told());
}

TEST(Stop, SzCancellingEndsAReceiveAsAborted) {
    Folder f;
    f.write("BIG.BIN", randomBytes(200000, 19));
    // sz is stopped from outside half way: it sends its CANs as it goes.
    test::LrzszPeer sz(f.path, "sz -q -b BIG.BIN & p=$!; sleep 0.3; kill -INT $p; wait $p");
    MemorySink files;
    transfer::Zmodem z(sz.channel());
    const Outcome o = z.receive(files.sink());
    // Aborted tells an end made by the peer from Cancelled, the stop made on this side.
    EXPECT_TRUE(o == Outcome::Aborted) << int(o);
    EXPECT_FALSE(files.whole["BIG.BIN"]);
}

TEST(Silence, NoSenderIsReportedAsSilent) {
    Folder f;
    // sleep writes nothing but keeps the pipes open, so the receiver has to give up by its own
    // waiting and not because the line closed. The 60 seconds must outlast that wait.
    test::LrzszPeer nothing(f.path, "exec sleep 60");
    MemorySink files;
    transfer::Zmodem z(nothing.channel());
    EXPECT_EQ(z.receive(files.sink()), Outcome::Silent);
}

}  // namespace

// sz -8 grows its subpackets up to 8 KB: taken whole where the program gave the room, and
// still intact, after retries, where it did not.
TEST(LongSubpackets, ComeFromSzEightKilobytesLong) {
    Folder f;
    const std::string file = randomBytes(256 * 1024, 13);
    f.write("LONG.BIN", file);
    for (bool room : {true, false}) {
        test::LrzszPeer sz(f.path, "exec sz -q -b -8 LONG.BIN");
        // The options hold only a pointer to this room, so it is declared before the Zmodem that
        // uses it and outlives it.
        transfer::LongSubpackets longSubpackets;
        transfer::ZmodemOptions o;
        if (room) o.longSubpackets = &longSubpackets;
        MemorySink files;
        transfer::Zmodem z(sz.channel(), o);
        EXPECT_EQ(z.receive(files.sink()), Outcome::Done) << room;
        sz.finish();
        EXPECT_TRUE(files.files["LONG.BIN"] == file) << room;
        // The two runs check each other: retries without the room prove that sz did send long
        // subpackets, so their absence with the room means that those were taken whole.
        if (room) EXPECT_EQ(z.retries(), 0u);
        else EXPECT_GT(z.retries(), 0u) << "sz -8 sent no subpacket longer than 1 KB: the case shows nothing";
    }
}
