// The XMODEM and YMODEM core against lrzsz's sb, rb, sx and rx, over pipes: a YMODEM batch
// both ways with names and lengths, XMODEM with 1 KB blocks, with the CRC and with the
// checksum, a damaged line, and a stop from either side.
#include <gtest/gtest.h>

#include "programs/transfer/xmodem.h"
#include "tests/transfer/lrzsz_peer.h"
#include "tests/transfer/memory_files.h"

namespace {

using test::Folder;
using test::MemorySink;
using test::MemorySource;
using test::randomBytes;
using transfer::Outcome;

// Lengths that end on, before and after a block's edge, and none at all.
const std::vector<std::pair<std::string, std::string>>& batch() {
    static const std::vector<std::pair<std::string, std::string>> b = {
        {"FIRST.TXT", "first file\r\n"},
        {"SECOND.BIN", randomBytes(5000, 21)},
        {"THIRD.BIN", randomBytes(65536 + 1025, 22)},
        {"EMPTY.BIN", ""},
    };
    return b;
}

Outcome sendAll(transfer::Xmodem& x, std::vector<MemorySource>& sources, const std::vector<std::string>& names) {
    Outcome o = x.sendBegin();
    for (std::size_t i = 0; i < sources.size() && o == Outcome::Done; ++i)
        o = x.sendFile(sources[i].source(names[i].c_str()));
    return o == Outcome::Done ? x.sendEnd() : o;
}

TEST(YmodemBatch, ComesFromSbWithNamesAndLengths) {
    Folder f;
    std::string list;
    for (const auto& [name, bytes] : batch()) {
        f.write(name, bytes);
        list += " " + name;
    }
    test::LrzszPeer sb(f.path, "exec sb -q" + list);
    MemorySink files;
    transfer::Xmodem x(sb.channel(), {.batch = true});
    EXPECT_EQ(x.receive(files.sink()), Outcome::Done);
    EXPECT_EQ(sb.finish(), 0);
    ASSERT_EQ(files.files.size(), batch().size());
    for (const auto& [name, bytes] : batch()) {
        EXPECT_TRUE(files.files[name] == bytes) << name << ": " << files.files[name].size() << " bytes";
        EXPECT_EQ(files.lengths[name], bytes.size()) << name;
        EXPECT_TRUE(files.whole[name]) << name;
    }
    EXPECT_EQ(x.retries(), 0);
}

TEST(YmodemBatch, GoesToRbWithNamesAndLengths) {
    Folder f;
    test::LrzszPeer rb(f.path, "exec rb -q -b -y -u");
    std::vector<MemorySource> sources;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : batch()) {
        sources.push_back({bytes});
        names.push_back(name);
    }
    transfer::Xmodem x(rb.channel(), {.batch = true});
    EXPECT_EQ(sendAll(x, sources, names), Outcome::Done);
    EXPECT_EQ(rb.finish(), 0);
    for (const auto& [name, bytes] : batch())
        EXPECT_TRUE(f.read(name) == bytes) << name << ": rb wrote " << f.read(name).size() << " bytes";
    EXPECT_EQ(x.retries(), 0);
}

// XMODEM's kinds: 1 KB blocks with the CRC, 128-byte blocks with the CRC, and with the
// checksum that the oldest peers know only. XMODEM carries no length: what comes is the
// file padded to its last block with SUB bytes.
struct Kind {
    const char* name;
    const char* sx;  // the sender's flags
    const char* rx;  // the receiver's flags
    transfer::XmodemOptions options;
    std::size_t length;
    std::size_t block;  // what the length is padded to
};
const Kind kinds[] = {
    {"OneKbCrc", "-k", "-c", {.bigBlocks = true}, 65536, 1024},
    {"OneKbCrcShortEnd", "-k", "-c", {.bigBlocks = true}, 3000, 128},
    {"SmallCrc", "", "-c", {}, 10000, 128},
    {"SmallChecksum", "", "", {.checksum = true}, 10000, 128},
};

std::string padded(std::string bytes, std::size_t block) {
    while (bytes.size() % block) bytes += '\x1a';
    return bytes;
}

class Xmodem : public ::testing::TestWithParam<Kind> {};

TEST_P(Xmodem, ComesFromSx) {
    Folder f;
    const std::string file = randomBytes(GetParam().length, 23);
    f.write("X.BIN", file);
    test::LrzszPeer sx(f.path, std::string("exec sx -q -b ") + GetParam().sx + " X.BIN");
    MemorySink files;
    transfer::Xmodem x(sx.channel(), GetParam().options);
    EXPECT_EQ(x.receive(files.sink()), Outcome::Done);
    EXPECT_EQ(sx.finish(), 0);
    const std::string got = files.files[""];
    EXPECT_TRUE(got == padded(file, GetParam().block)) << got.size() << " bytes";
    EXPECT_EQ(x.retries(), 0);
}

TEST_P(Xmodem, GoesToRx) {
    Folder f;
    test::LrzszPeer rx(f.path, std::string("exec rx -q -b ") + GetParam().rx + " X.BIN");
    const std::string file = randomBytes(GetParam().length, 24);
    std::vector<MemorySource> sources{{file}};
    transfer::Xmodem x(rx.channel(), GetParam().options);
    EXPECT_EQ(sendAll(x, sources, {"X.BIN"}), Outcome::Done);
    EXPECT_EQ(rx.finish(), 0);
    EXPECT_TRUE(f.read("X.BIN") == padded(file, GetParam().block)) << "rx wrote " << f.read("X.BIN").size() << " bytes";
    EXPECT_EQ(x.retries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Xmodem, ::testing::ValuesIn(kinds), [](const auto& info) { return info.param.name; });

// Bit flips, dropped and inserted bytes in the blocks and in the answers: every block is
// sent again until it comes whole.
TEST(NoisyLine, YmodemBatchArrivesWholeFromSb) {
    Folder f;
    const std::string file = randomBytes(64 * 1024, 25);
    f.write("NOISY.BIN", file);
    test::Noise data(4000, 5), answers(150, 6);
    test::LrzszPeer sb(f.path, "exec sb -q NOISY.BIN", &data, &answers);
    MemorySink files;
    transfer::Xmodem x(sb.channel(), {.batch = true});
    EXPECT_EQ(x.receive(files.sink()), Outcome::Done);
    sb.finish();
    EXPECT_TRUE(files.files["NOISY.BIN"] == file) << files.files["NOISY.BIN"].size() << " bytes";
    EXPECT_GE(data.faults, 8u);
    EXPECT_GE(answers.faults, 1u);
    EXPECT_GT(x.retries(), 0);
    std::printf("figure: from sb, %u faults in the blocks, %u in the answers, %u retries\n", data.faults,
                answers.faults, unsigned(x.retries()));
}

TEST(NoisyLine, YmodemBatchArrivesWholeAtRb) {
    Folder f;
    test::Noise data(4000, 7), answers(30, 8);
    test::LrzszPeer rb(f.path, "exec rb -q -b -y -u", &answers, &data);
    std::vector<MemorySource> sources{{randomBytes(64 * 1024, 26)}};
    transfer::Xmodem x(rb.channel(), {.batch = true});
    const Outcome o = sendAll(x, sources, {"NOISY.BIN"});
    EXPECT_EQ(o, Outcome::Done) << int(o);
    rb.finish();
    EXPECT_TRUE(f.read("NOISY.BIN") == sources[0].bytes) << f.read("NOISY.BIN").size() << " bytes";
    EXPECT_GE(data.faults, 8u);
    EXPECT_GE(answers.faults, 1u);
    EXPECT_GT(x.retries(), 0);
    std::printf("figure: to rb, %u faults in the blocks, %u in the answers, %u retries\n", data.faults,
                answers.faults, unsigned(x.retries()));
}

// The disk fills in the middle of a file. A block is answered before it is written, so
// the sender has been told the block came: the transfer is cancelled all the same, and the
// sender fails.
struct FullDisk {
    const char* name;
    const char* sender;
    transfer::XmodemOptions options;
};
const FullDisk fullDisks[] = {
    {"YmodemFromSb", "exec sb -q -k FULL.BIN", {.batch = true}},
    {"XmodemFromSx", "exec sx -q -b -k FULL.BIN", {}},
};

class DiskFills : public ::testing::TestWithParam<FullDisk> {};

TEST_P(DiskFills, TheReceiveEndsAndTheSenderIsTold) {
    Folder f;
    f.write("FULL.BIN", randomBytes(64 * 1024, 30));
    test::LrzszPeer sender(f.path, GetParam().sender);
    MemorySink files;
    files.room = 20000;
    transfer::Xmodem x(sender.channel(), GetParam().options);
    EXPECT_EQ(x.receive(files.sink()), Outcome::FileError);
    EXPECT_NE(sender.finish(), 0);
    EXPECT_LE(files.files.begin()->second.size(), files.room);
}

INSTANTIATE_TEST_SUITE_P(Senders, DiskFills, ::testing::ValuesIn(fullDisks),
                         [](const auto& info) { return info.param.name; });

// The user stops it: CANs go out and the peer gives up with a failure.
TEST(Stop, TheUserStopsAReceiveAndSbIsTold) {
    Folder f;
    f.write("BIG.BIN", randomBytes(200000, 27));
    test::LrzszPeer sb(f.path, "exec sb -q BIG.BIN");
    sb.stopWhen = [&] { return sb.bytesIn > 20000; };
    MemorySink files;
    transfer::Xmodem x(sb.channel(), {.batch = true});
    EXPECT_EQ(x.receive(files.sink()), Outcome::Cancelled);
    EXPECT_FALSE(files.whole["BIG.BIN"]);
    EXPECT_NE(sb.finish(), 0);
}

TEST(Stop, TheUserStopsASendAndRxIsTold) {
    Folder f;
    test::LrzszPeer rx(f.path, "exec rx -q -b -c BIG.BIN");
    rx.stopWhen = [&] { return rx.bytesOut > 20000; };
    std::vector<MemorySource> sources{{randomBytes(200000, 28)}};
    transfer::Xmodem x(rx.channel(), {.bigBlocks = true});
    EXPECT_EQ(sendAll(x, sources, {"BIG.BIN"}), Outcome::Cancelled);
    EXPECT_NE(rx.finish(), 0);
}

TEST(Stop, SbCancellingEndsAReceiveAsAborted) {
    Folder f;
    f.write("BIG.BIN", randomBytes(200000, 29));
    test::LrzszPeer sb(f.path, "sb -q BIG.BIN & p=$!; sleep 0.3; kill -INT $p; wait $p");
    MemorySink files;
    transfer::Xmodem x(sb.channel(), {.batch = true});
    const Outcome o = x.receive(files.sink());
    EXPECT_TRUE(o == Outcome::Aborted) << int(o);
    EXPECT_FALSE(files.whole["BIG.BIN"]);
}

}  // namespace
