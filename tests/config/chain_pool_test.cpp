// ChainExtend, ChainDiscard and BlockFree, checked against the pool: every block is either
// free or in exactly one chain.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/driver_pc.h"

namespace {

constexpr u16 kChainExtend = 0x142B;
constexpr u16 kChainDiscard = 0x142C;
constexpr u16 kBlockFree = 0x142D;
constexpr u16 kBlockTake = 0x0012;
constexpr u16 kNewChain = 0x0100;  // DH bit 0
constexpr int kBlocks = 6;

class ChainPool : public ::testing::Test {
protected:
    ChainPool() : pc(sim::MachineDescription::standard(), kBlocks) {}

    u32 linear(FarPtr p) { return linearOf(p); }
    FarPtr linkOf(FarPtr block) {
        return FarPtr{platform::farReadWord(block), platform::farReadWord(block + 2)};
    }

    // Takes every free block: they must be as many as the pool counts, and all different
    // from each other and from the blocks of `held`.
    void expectPoolIntact(const std::set<u32>& held) {
        const u16 free = pc.poolFree();
        std::set<u32> seen = held;
        u16 taken = 0;
        for (;;) {
            const Regs r = pc.call(kBlockTake, 0, 0, 0);
            if (lowByte(r.ax) != 0) break;
            EXPECT_TRUE(seen.insert(linear(FarPtr{r.bx, r.dx})).second) << "a block handed out twice";
            ++taken;
        }
        EXPECT_EQ(taken, free);
        EXPECT_EQ(held.size() + taken, pc.poolTotal());
    }

    std::set<u32> chainOf(u8 port) {
        std::set<u32> blocks;
        const PortRecord& rec = pc.record(port);
        FarPtr b = rec.rxHead;
        for (u16 i = 0; i < rec.rxBlocks; ++i) {
            blocks.insert(linear(b));
            if (i + 1 < rec.rxBlocks) b = linkOf(b);
        }
        if (rec.rxBlocks) {
            EXPECT_EQ(b, rec.rxTail);
        }
        return blocks;
    }

    test::DriverPc pc;
};

TEST_F(ChainPool, ExtendBuildsAChainBlockByBlockOnAClosedPort) {
    ASSERT_EQ(pc.call(kChainExtend, 0, 0, kNewChain | 3).ax, 1);
    EXPECT_EQ(pc.record(3).rxBlocks, 1);
    EXPECT_EQ(pc.record(3).rxHeadPos, 4);
    ASSERT_EQ(pc.call(kChainExtend, 0, 0, 3).ax, 1);
    ASSERT_EQ(pc.call(kChainExtend, 0, 0, 3).ax, 1);
    EXPECT_EQ(pc.record(3).rxBlocks, 3);
    EXPECT_EQ(pc.record(3).rxTailPos, 4);
    EXPECT_EQ(pc.poolFree(), kBlocks - 3);
    expectPoolIntact(chainOf(3));
}

// A new chain gives back the one still held, rather than losing its blocks to the pool.
TEST_F(ChainPool, NewChainGivesTheOldOneBack) {
    pc.call(kChainExtend, 0, 0, kNewChain | 3);
    pc.call(kChainExtend, 0, 0, 3);
    ASSERT_EQ(pc.poolFree(), kBlocks - 2);
    ASSERT_EQ(pc.call(kChainExtend, 0, 0, kNewChain | 3).ax, 1);
    EXPECT_EQ(pc.record(3).rxBlocks, 1);
    EXPECT_EQ(pc.poolFree(), kBlocks - 1);
    expectPoolIntact(chainOf(3));
}

// After a close the chain is gone but rxTail still names its last block, now free: adding
// behind it would write a link into a free block and so corrupt the pool's list. It starts a
// chain instead.
TEST_F(ChainPool, ExtendAfterCloseStartsAChain) {
    ASSERT_EQ(pc.open(0), 0);
    ASSERT_EQ(pc.close(0), 0);
    ASSERT_EQ(pc.record(0).rxBlocks, 0);
    // Put the closed chain's block second in the free list, so the extension gets another one.
    const FarPtr stale = pc.record(0).rxTail;
    const Regs first = pc.call(kBlockTake, 0, 0, 0);
    const Regs second = pc.call(kBlockTake, 0, 0, 0);
    ASSERT_EQ(linear(FarPtr{first.bx, first.dx}), linear(stale));
    pc.call(kBlockFree, first.bx, 0, first.dx);
    pc.call(kBlockFree, second.bx, 0, second.dx);

    ASSERT_EQ(pc.call(kChainExtend, 0, 0, 0).ax, 1);
    EXPECT_EQ(pc.record(0).rxBlocks, 1);
    EXPECT_EQ(pc.record(0).rxHead, pc.record(0).rxTail);
    EXPECT_NE(linear(pc.record(0).rxTail), linear(stale));
    expectPoolIntact(chainOf(0));
}

// Opening gives the port a chain of one block: one built before on the closed port goes back.
TEST_F(ChainPool, OpeningGivesBackAChainBuiltWhileClosed) {
    pc.call(kChainExtend, 0, 0, kNewChain | 0);
    pc.call(kChainExtend, 0, 0, 0);
    ASSERT_EQ(pc.open(0), 0);
    EXPECT_EQ(pc.record(0).rxBlocks, 1);
    EXPECT_EQ(pc.poolFree(), kBlocks - 1);
    expectPoolIntact(chainOf(0));
}

TEST_F(ChainPool, DiscardGivesEveryBlockBack) {
    pc.call(kChainExtend, 0, 0, kNewChain | 5);
    pc.call(kChainExtend, 0, 0, 5);
    pc.call(kChainDiscard, 0, 0, 5);
    EXPECT_EQ(pc.record(5).rxBlocks, 0);
    EXPECT_EQ(pc.poolFree(), kBlocks);
    pc.call(kChainDiscard, 0, 0, 5);  // no chain: nothing more given back
    EXPECT_EQ(pc.poolFree(), kBlocks);
    expectPoolIntact({});
}

// The handler stores at an open port's tail while these would run: both refuse.
TEST_F(ChainPool, OpenPortsAreRefused) {
    ASSERT_EQ(pc.open(0), 0);
    const std::set<u32> chain = chainOf(0);
    EXPECT_EQ(pc.call(kChainExtend, 0, 0, 0).ax, 0x00FF);
    EXPECT_EQ(pc.call(kChainExtend, 0, 0, kNewChain | 0).ax, 0x00FF);
    pc.call(kChainDiscard, 0, 0, 0);
    EXPECT_EQ(pc.record(0).rxBlocks, 1);
    EXPECT_EQ(chainOf(0), chain);
    expectPoolIntact(chain);
}

TEST_F(ChainPool, EmptyPoolAndBlockFree) {
    Regs last{};
    for (int i = 0; i < kBlocks; ++i) last = pc.call(kBlockTake, 0, 0, 0);
    ASSERT_EQ(pc.poolFree(), 0);
    EXPECT_EQ(pc.call(kChainExtend, 0, 0, kNewChain | 4).ax, 0);
    EXPECT_EQ(pc.record(4).rxBlocks, 0);
    EXPECT_EQ(u32(pc.record(4).rxBytes), 0u);

    pc.call(kBlockFree, last.bx, 0, last.dx);
    EXPECT_EQ(pc.poolFree(), 1);
    ASSERT_EQ(pc.call(kChainExtend, 0, 0, 4).ax, 1);
    EXPECT_EQ(linear(pc.record(4).rxHead), linear(FarPtr{last.bx, last.dx}));
}

}  // namespace
