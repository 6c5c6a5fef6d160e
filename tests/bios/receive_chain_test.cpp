// Taking received bytes from the chain: block boundaries, ReadBlock's counts, and the XON that
// lets a throttled peer go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/peer.h"
#include "tests/support/driver_pc.h"

namespace {

constexpr u8 kReceive = 0x02;
constexpr u8 kCom2 = 1;
constexpr u16 kCom2Base = 0x2F8;
constexpr u16 kReadBlock = 0x1415;
constexpr u16 kFlowEnable = 0x1409;
constexpr u16 kFlowDisable = 0x140A;
constexpr u16 kRxFlush = 0x140E;
constexpr u16 kSendBlock = 0x1412;
constexpr u16 kSetFlowChar = 0x1428;
constexpr u16 kBufferSeg = 0x3000;
constexpr u8 kXoff = 0x13;
constexpr u16 kDataPerBlock = 1020;

using sim::Uart;

class ReceiveChain : public ::testing::Test {
protected:
    ReceiveChain() : spy(pc.spy(kCom2Base, 3)) {
        EXPECT_EQ(pc.open(kCom2), 0);
        pc.int14(0x00, 0xE3, kCom2);  // 9600 8N1
        spy.clearLog();                // the divisor went through the data register
    }
    PortRecord& rec() { return pc.record(kCom2); }
    void receive(u16 n, u8 first = 0) {
        for (u16 i = 0; i < n; ++i) pc.receive(spy.uart(), u8(first + i));
    }
    Regs readBlock(u16 count, u16 offset = 0) {
        Regs r{};
        r.ax = kReadBlock;
        r.dx = kCom2;
        r.cx = count;
        r.bx = offset;
        r.si = kBufferSeg;
        return pc.call(r);
    }
    u8 stored(u16 offset) { return pc.pc().memory().readByte(FarPtr{offset, kBufferSeg}); }
    std::vector<u8> transmitted() {
        std::vector<u8> bytes;
        for (const test::Access& a : spy.writesTo(Uart::kData)) bytes.push_back(a.value);
        return bytes;
    }

    test::DriverPc pc;
    test::SpiedUart& spy;
};

TEST_F(ReceiveChain, TakingTheLastByteOfABlockMovesToTheNextAndGivesItBack) {
    receive(kDataPerBlock + 1);
    ASSERT_EQ(rec().rxBlocks, 2);
    const FarPtr first = rec().rxHead, second = rec().rxTail;
    const u16 free = pc.poolFree();

    ASSERT_EQ(readBlock(kDataPerBlock - 1).ax, kDataPerBlock - 1);
    EXPECT_EQ(rec().rxHeadPos, 0x3FF);
    const Regs r = pc.int14(kReceive, 0, kCom2);
    EXPECT_EQ(lowByte(r.ax), u8(kDataPerBlock - 1));
    EXPECT_EQ(rec().rxHead, second);
    EXPECT_EQ(rec().rxHeadPos, 4);
    EXPECT_EQ(rec().rxBlocks, 1);
    EXPECT_EQ(pc.poolFree(), free + 1);
    // The block given back is the one the pool hands out next.
    const Regs taken = pc.call(0x0012, 0, 0, 0);
    EXPECT_EQ(linearOf(FarPtr{taken.bx, taken.dx}), linearOf(first));
    pc.call(0x0013, taken.bx, 0, taken.dx);

    EXPECT_EQ(lowByte(pc.int14(kReceive, 0, kCom2).ax), u8(kDataPerBlock));
    EXPECT_EQ(u32(rec().rxBytes), 0u);
    EXPECT_EQ(rec().rxHeadPos, 4);
    EXPECT_EQ(rec().rxTailPos, 4);
    // The next byte goes to the start of the block.
    receive(1, 0x77);
    EXPECT_EQ(platform::farReadByte(rec().rxHead + 4), 0x77);
    EXPECT_EQ(lowByte(pc.int14(kReceive, 0, kCom2).ax), 0x77);
}

TEST_F(ReceiveChain, ReadBlockCountsWhatItStored) {
    receive(3, 'a');
    pc.pc().memory().writeByte(FarPtr{3, kBufferSeg}, 0xEE);
    Regs r = readBlock(0);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(u32(rec().rxBytes), 3u);

    r = readBlock(5);
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(r.dx, 3);
    EXPECT_EQ(r.cx, 2);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(stored(0), 'a');
    EXPECT_EQ(stored(1), 'b');
    EXPECT_EQ(stored(2), 'c');
    EXPECT_EQ(stored(3), 0xEE);
    EXPECT_EQ(u32(rec().rxBytes), 0u);
}

// The destination advances within its segment, as 16-bit offsets do.
TEST_F(ReceiveChain, ReadBlockWrapsInsideTheDestinationSegment) {
    receive(3, 'x');
    ASSERT_EQ(readBlock(3, 0xFFFE).ax, 3);
    EXPECT_EQ(stored(0xFFFE), 'x');
    EXPECT_EQ(stored(0xFFFF), 'y');
    EXPECT_EQ(stored(0x0000), 'z');
}

// XOFF at highWater; XON, here a chosen character, once the count falls to lowWater, and once
// only; the reply is the status of the pass that found the byte.
TEST_F(ReceiveChain, XonGoesOutOnceAtLowWater) {
    pc.call(kSetFlowChar, 0, 0x51, 0);
    pc.call(kFlowEnable, 2, 4, makeWord(0x01, kCom2));  // receive side, low 2, high 4
    receive(4);
    ASSERT_TRUE(rec().flow & xoffSent);
    ASSERT_EQ(transmitted(), std::vector<u8>{kXoff});

    pc.int14(kReceive, 0, kCom2);  // 3 left
    EXPECT_EQ(transmitted(), std::vector<u8>{kXoff});
    const Regs r = pc.int14(kReceive, 0, kCom2);  // 2 left: low water
    EXPECT_EQ(transmitted(), (std::vector<u8>{kXoff, 0x51}));
    EXPECT_FALSE(rec().flow & xoffSent);
    EXPECT_EQ(highByte(r.ax) & 0x81, 0x01);
    pc.int14(kReceive, 0, kCom2);
    pc.int14(kReceive, 0, kCom2);
    EXPECT_EQ(transmitted(), (std::vector<u8>{kXoff, 0x51}));
}

// An XON owed while a block goes out is put between two of its bytes: on the line none is
// lost, doubled or overwritten.
TEST_F(ReceiveChain, XonDuringABlockSendGoesBetweenItsBytes) {
    sim::Peer peer(pc.machine().scheduler(), spy.uart());
    const std::string block = "ABCDEFGHIJKLMNOPQRSTUVWX";
    for (u16 i = 0; i < block.size(); ++i) pc.pc().memory().writeByte(FarPtr{u16(0x100 + i), kBufferSeg}, u8(block[i]));
    pc.call(kFlowEnable, 0, 1, makeWord(0x01, kCom2));  // receive side, low 0, high 1
    receive(1);
    ASSERT_TRUE(rec().flow & xoffSent);

    ASSERT_EQ(pc.call(kSendBlock, 0x100, u16(block.size()), kCom2, kBufferSeg).ax, 0);
    ASSERT_TRUE(pc.idleUntil([&] { return transmitted().size() >= 6; }, 100 * sim::kMillisecond));
    pc.int14(kReceive, 0, kCom2);  // the count falls to 0: XON is owed
    ASSERT_TRUE(pc.idleUntil([&] { return peer.received().size() == block.size() + 2; }, 100 * sim::kMillisecond));

    std::string line = peer.receivedText();
    ASSERT_EQ(line[0], kXoff);
    const usize xon = line.find('\x11');
    ASSERT_NE(xon, std::string::npos);
    EXPECT_GT(xon, 4u) << "the XON waited for the bytes already on their way";
    line.erase(xon, 1);
    EXPECT_EQ(line.substr(1), block);
    EXPECT_EQ(rec().txLeft, 0);
}

// ReadBlock takes a run at a time: across block ends, and with the XON falling due at the byte
// that brings the count to lowWater, every byte comes in order and the XON goes out once.
TEST_F(ReceiveChain, ReadBlockRunsKeepOrderBlocksAndTheXon) {
    const struct {
        u16 waiting, low, high, count;
    } cases[] = {
        {2 * kDataPerBlock + 5, 0, 0x7FFF, 2 * kDataPerBlock + 5},  // no flow control at work
        {1500, 700, 1500, 1500},                                     // XON due in the first block
        {1500, 400, 1500, 1500},                                     // and in the second
        {1500, 200, 1500, 1000},                                     // not due when the count stops
        {6, 2, 6, 6},
    };
    for (const auto& c : cases) {
        pc.call(kRxFlush, 0, 0, kCom2);
        spy.clearLog();
        const u16 freeBefore = pc.poolFree();
        pc.call(kFlowEnable, c.low, c.high, makeWord(0x01, kCom2));  // receive side
        receive(c.waiting, 7);
        const bool throttled = (rec().flow & xoffSent) != 0;
        const Regs r = readBlock(c.count, 0x100);
        ASSERT_EQ(r.ax, c.count) << c.waiting;
        bool inOrder = true;
        for (u16 i = 0; i < c.count; ++i) inOrder &= stored(u16(0x100 + i)) == u8(7 + i);
        EXPECT_TRUE(inOrder) << c.waiting;
        EXPECT_EQ(u32(rec().rxBytes), u32(c.waiting - c.count));
        const bool xonDue = throttled && i16(c.waiting - c.count) <= i16(c.low);
        EXPECT_EQ(transmitted(), throttled ? (xonDue ? std::vector<u8>{kXoff, 0x11} : std::vector<u8>{kXoff})
                                           : std::vector<u8>{})
            << c.waiting;
        EXPECT_EQ(bool(rec().flow & xoffSent), throttled && !xonDue);
        readBlock(0xFFFF, 0x8000);
        pc.call(kFlowDisable, 0, 0, kCom2);
        EXPECT_EQ(pc.poolFree(), freeBefore) << "emptied blocks back in the pool";
    }
}

}  // namespace
