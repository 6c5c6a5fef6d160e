// The block pool: alignment of the client's memory, order, exhaustion, reset, and the
// interrupt state its internal forms leave.
#include <algorithm>
#include <vector>

#include "driver/core/pool.h"
#include "tests/core/driver_on_vector.h"

using core_test::DriverOnVector;

namespace {

class Pool : public DriverOnVector {
protected:
    void TearDown() override { stop(); }

    static constexpr FarPtr kBuffer{0x0000, 0x3000};

    FarPtr blockOf(FarPtr base, u16 k) { return FarPtr{base.off, u16(base.seg + 0x40 * k)}; }
    FarPtr linkOf(FarPtr block) {
        return FarPtr{pc.memory().readWord(block), pc.memory().readWord(block + 2)};
    }
};

}  // namespace

// Block 0 goes up to the next paragraph and is normalised so that its offset is a multiple
// of 1000h; blocks then follow 40h paragraphs apart and are handed out from the top down.
TEST_F(Pool, AlignsTheMemoryAndHandsOutBlocksFromTheTop) {
    struct Case {
        FarPtr buffer, block0;
    };
    const Case cases[] = {
        {{0x5678, 0x1234}, {0x5000, 0x129C}},
        {{0x0004, 0x2000}, {0x0000, 0x2001}},
        {{0x0000, 0x3000}, {0x0000, 0x3000}},
        {{0xFFF1, 0x2FFF}, {0xF000, 0x30FF}},
        {{0x000F, 0x4000}, {0x0000, 0x4001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.buffer.seg << ":" << c.buffer.off);
        start(c.buffer, 3);
        EXPECT_EQ(poolBase, c.block0);
        for (u16 k = 3; k-- > 0;) {
            const Regs r = call(0x0012, 0xBBBB, 0xCCCC, 0xDDDD);
            EXPECT_EQ(r.ax, 0x0000);
            EXPECT_EQ(FarPtr(r.bx, r.dx), blockOf(c.block0, k));
            EXPECT_EQ(r.cx, k) << "blocks still free";
        }
        const Regs empty = call(0x0012, 0xBBBB, 0xCCCC, 0xDDDD);
        EXPECT_EQ(empty.ax, 0x00FF);
        EXPECT_EQ(empty.bx, 0xBBBB);
        EXPECT_EQ(empty.cx, 0xCCCC);
        EXPECT_EQ(empty.dx, 0xDDDD);
        stop();
    }
}

// Building the free list writes the four link bytes of each block and nothing else.
TEST_F(Pool, StartWritesOnlyTheLinksInsideTheMemoryGiven) {
    const FarPtr buffer{0x0009, 0x6000};
    for (u16 blocks : {0, 1, 3}) {
        SCOPED_TRACE(blocks);
        const u32 first = linearOf(buffer) - 64, end = linearOf(buffer) + blocks * 1024 + 15 + 64;
        for (u32 a = first; a < end; ++a) pc.memory().writeByte(a, 0x5A);

        start(buffer, blocks);
        const Regs info = call(0x0011);
        EXPECT_EQ(info.bx, blocks);
        EXPECT_EQ(info.cx, blocks);
        std::vector<u32> links;
        for (u16 k = 0; k < blocks; ++k) {
            const FarPtr block = blockOf(poolBase, k);
            for (u16 i = 0; i < 4; ++i) links.push_back(linearOf(block) + i);
            if (k > 0) {
                EXPECT_EQ(linkOf(block), blockOf(poolBase, k - 1));
            }
        }
        for (u32 a = first; a < end; ++a) {
            if (std::find(links.begin(), links.end(), a) != links.end()) continue;
            ASSERT_EQ(pc.memory().readByte(a), 0x5A) << "byte at " << std::hex << a;
        }
        if (blocks == 0) {
            EXPECT_TRUE(isNull(take()));
        }
        stop();
    }
}

TEST_F(Pool, BlockGivenBackIsTakenNext) {
    start(kBuffer, 3);
    const FarPtr two = take();
    const FarPtr one = take();
    Regs r{0x0013, two.off, 0x2222, two.seg, 0x4444, 0x5555, 0, 0, 0, 0};
    call(r);
    EXPECT_EQ(r.ax, 0x0013) << "BlockGive changes no register";
    EXPECT_EQ(r.bx, two.off);
    EXPECT_EQ(r.cx, 0x2222);
    EXPECT_EQ(r.dx, two.seg);
    EXPECT_EQ(call(0x0011).cx, 2);
    EXPECT_EQ(take(), two);
    EXPECT_EQ(take(), blockOf(kBuffer, 0));
    EXPECT_NE(one, blockOf(kBuffer, 0));
}

TEST_F(Pool, InfoLeavesAxAndDx) {
    start(kBuffer, 4);
    take();
    const Regs r = call(0x0011, 0, 0, 0x3333);
    EXPECT_EQ(r.ax, 0x0011);
    EXPECT_EQ(r.bx, 4);
    EXPECT_EQ(r.cx, 3);
    EXPECT_EQ(r.dx, 0x3333);
}

// Rebuilding the list under a block still held would hand that block out twice.
TEST_F(Pool, ResetWhileABlockIsHeldDoesNothing) {
    start(kBuffer, 3);
    const FarPtr held = take();
    Regs r{0x0010, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0, 0, 0, 0};
    call(r);
    EXPECT_EQ(r.ax, 0x0010);
    EXPECT_EQ(r.bx, 0x1111);
    EXPECT_EQ(r.cx, 0x2222);
    EXPECT_EQ(r.dx, 0x3333);
    EXPECT_EQ(call(0x0011).cx, 2);
    const FarPtr a = take(), b = take();
    EXPECT_TRUE(isNull(take()));
    EXPECT_NE(a, held);
    EXPECT_NE(b, held);

    // With everything back, in any order, a reset rebuilds the list from the top.
    give(a);
    give(held);
    give(b);
    call(0x0010);
    EXPECT_EQ(call(0x0011).cx, 3);
    for (u16 k = 3; k-- > 0;) EXPECT_EQ(take(), blockOf(kBuffer, k));
}

// Interrupt handlers take and give blocks with interrupts off; the pool must not turn them
// on, nor leave them off for a service.
TEST_F(Pool, InternalTakeAndGiveRestoreTheCallersInterruptFlag) {
    start(kBuffer, 1);
    sim::Machine& m = pc.machine();
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        enabled ? m.enableInterrupts() : m.disableInterrupts();
        FarPtr block;
        ASSERT_TRUE(poolTake(block));
        EXPECT_EQ(m.cpu().interruptsEnabled(), enabled);
        FarPtr none;
        EXPECT_FALSE(poolTake(none)) << "empty";
        EXPECT_EQ(m.cpu().interruptsEnabled(), enabled);
        poolGive(block);
        EXPECT_EQ(m.cpu().interruptsEnabled(), enabled);
    }
}
