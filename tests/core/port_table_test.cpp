// The port table: its load-time contents, record addresses, the probe, and the receive
// chain operations other services share.
#include <cstring>

#include "driver/core/pool.h"
#include "driver/serial/board.h"
#include "driver/serial/port_table.h"
#include "tests/core/driver_on_vector.h"

using core_test::DriverOnVector;

namespace {

// Every test runs on a started driver with a pool of four blocks, and sets up record fields
// directly through portTable instead of going through services. The machine also has a UART at
// 3228h, which the probe cannot find until a test writes that base into a record.
class PortTable : public DriverOnVector {
protected:
    explicit PortTable(const sim::MachineDescription& d = sim::MachineDescription::standard()
                                                              .withUart(0x3228, 5))
        : DriverOnVector(d) {}
    void SetUp() override { start(kBuffer, 4); }
    void TearDown() override { stop(); }

    static constexpr FarPtr kBuffer{0x0000, 0x3000};

    Regs probe(u16 port) { return call(0x1411, 0x1111, 0x2222, port); }
    u8 lcr(u16 base) { return pc.uart(base).registers().lcr; }
};

}  // namespace

// A plain TEST without the fixture, because the values are wanted as loaded, before any
// DriverStart.
TEST(PortTableLoad, RecordsBoardsAndSettingsStartAsBuiltIn) {
    {
        // A run that leaves the driver's data changed: the next load starts clean.
        host::Pc dirty;
        portTable[7]->state = 1;
        portTable[0]->rxBytes = 99;
        portTable[33]->reserved3A[3] = 0xEE;
        boardSettings[kBoardB].firstPortX2 = 6;
        boardRecord[kBoardA].statusPort = 0x300;
        baudTable[0] = 6;
        xonChar = 0;
    }
    // The first Pc is gone at the brace above, so this construction alone has to bring the
    // driver's global data back to its built-in values.
    host::Pc pc;
    const u8* shared = pc.sharedMemory();
    for (u8 p = 0; p < kPortCount; ++p) {
        SCOPED_TRACE(int(p));
        const PortRecord& rec = *portTable[p];
        EXPECT_EQ(reinterpret_cast<const u8*>(&rec), shared + 62 * p) << "contiguous, in order";
        const u16 base = p == 0 ? 0x3F8 : p == 1 ? 0x2F8 : 0;
        // Vector and mask belong together: 0Ch - 8 is IRQ 4, and EFh has only bit 4 clear.
        // Likewise 0Bh goes with F7h (IRQ 3) and 0Dh with DFh (IRQ 5).
        const u8 vector = p == 0 ? 0x0C : p == 1 ? 0x0B : 0x0D;
        const u8 mask = p == 0 ? 0xEF : p == 1 ? 0xF7 : 0xDF;
        const platform::Entry isr = p == 0   ? platform::Entry::Com1
                                    : p == 1 ? platform::Entry::Com2
                                             : platform::Entry::BoardA;
        EXPECT_EQ(rec.base, base);
        EXPECT_EQ(rec.vector, vector);
        EXPECT_EQ(rec.picMask, mask);
        EXPECT_EQ(rec.isr, pc.entry(isr));
        // Base, vector, mask and handler address fill the first 2 + 1 + 1 + 4 = 8 bytes. The other
        // 54 are compared raw, so reserved bytes are covered as well as named fields.
        const u8* rest = reinterpret_cast<const u8*>(&rec) + 8;
        for (int i = 0; i < 62 - 8; ++i) EXPECT_EQ(rest[i], 0) << "byte " << 8 + i;
    }
    const platform::Entry boardIsr[2] = {platform::Entry::BoardA, platform::Entry::BoardB};
    for (u8 b = 0; b < kBoardCount; ++b) {
        SCOPED_TRACE(int(b));
        EXPECT_EQ(boardRecord[b].vector, 0x0D);
        EXPECT_EQ(boardRecord[b].picMask, 0xDF);
        EXPECT_TRUE(isNull(boardRecord[b].oldVector));
        EXPECT_EQ(boardRecord[b].isr, pc.entry(boardIsr[b]));
        EXPECT_EQ(boardRecord[b].statusPort, 0);
        EXPECT_EQ(boardSettings[b].type, 0);
        EXPECT_EQ(boardSettings[b].firstPortX2, 99);
        EXPECT_EQ(boardSettings[b].active, 0);
        EXPECT_EQ(boardSettings[b].released, 0);
        EXPECT_EQ(boardSettings[b].pollCount, 0);
    }
    // Each divisor is the UART's 115200 divided by the rate: 0417h = 1047 gives 110 baud, 0300h =
    // 768 gives 150, and 000Ch = 12 gives 9600.
    const u16 divisors[8] = {0x0417, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030, 0x0018, 0x000C};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(baudTable[i], divisors[i]) << i;
    EXPECT_EQ(boardMcr, 0x0008);
    EXPECT_EQ(xonChar, 0x11);
    EXPECT_EQ(xoffChar, 0x13);
}

TEST_F(PortTable, AddressOfRecordPIs62PBytesOnInTheDriverSegment) {
    const Regs first = call(0x140D, 0, 0, 0);
    EXPECT_EQ(first.dx, host::kDriverSegment);
    EXPECT_EQ(FarPtr(first.bx, first.dx), pc.farAddressOf(pc.sharedMemory()));
    for (u16 p : {1, 5, 33}) {
        const Regs r = call(0x140D, 0, 0, p);
        EXPECT_EQ(r.dx, host::kDriverSegment) << p;
        EXPECT_EQ(r.bx, first.bx + 62 * p) << p;
    }
    EXPECT_EQ(call(0x140D, 0, 0, 0xAB05).bx, first.bx + 62 * 5) << "the port is DL";
}

// A number past the table would give a client an address to write outside the records.
TEST_F(PortTable, AddressPastTheTableIsRefused) {
    // 34 is the first number past the table. BX and DX must come back as passed, so that a caller
    // who overlooks AL does not get a new address.
    for (u16 p : {34, 0xFF}) {
        const Regs r = call(0x140D, 0x1111, 0x2222, p);
        EXPECT_EQ(r.al(), 0xFF) << p;
        EXPECT_EQ(r.bx, 0x1111) << p;
        EXPECT_EQ(r.dx, p) << p;
    }
}

TEST_F(PortTable, ProbeFindsAUartAndLeavesItsLineControlAsFound) {
    // The patterns include bit 7, the divisor latch bit, both set and clear: a probe that put back
    // a fixed value would fail on at least four of them.
    for (u8 found : {0x03, 0x1B, 0x7F, 0xFF, 0x00}) {
        SCOPED_TRACE(int(found));
        platform::outb(0x3FB, found);
        EXPECT_EQ(probe(0).ax, 0x0000);
        EXPECT_EQ(lcr(0x3F8), found);
        EXPECT_EQ(probe(0).ax, 0x0000) << "and again";
        EXPECT_EQ(lcr(0x3F8), found);
    }
}

TEST_F(PortTable, ProbeOfAnEmptyAddressAnswersOne) {
    EXPECT_EQ(probe(1).ax, 0x0001) << "nothing at 2F8h";
    portTable[9]->base = 0x4228;
    EXPECT_EQ(probe(9).ax, 0x0001);
}

TEST_F(PortTable, ProbeFollowsTheRecordsBase) {
    EXPECT_EQ(probe(5).ax, 0x0001) << "no base yet";
    // 322Bh is the line control register, base + 3. It is given a value of its own first, so the
    // last check can tell whether the probe restored it.
    platform::outb(0x322B, 0x1A);
    portTable[5]->base = 0x3228;
    EXPECT_EQ(probe(5).ax, 0x0000);
    EXPECT_EQ(lcr(0x3228), 0x1A);
}

// Base 0 would have the probe write the DMA controller's registers.
TEST_F(PortTable, ProbeOfARecordWithoutABaseDoesNoIo) {
    // The answer 1 is also what an empty address gives after real I/O, so the count of dropped
    // writes is needed to show that nothing was written.
    const u32 dropped = pc.machine().io().droppedWrites();
    for (u16 p : {2, 33}) EXPECT_EQ(probe(p).ax, 0x0001) << p;
    // COM1's UART is still there; the refusal must come from the record's base, not from the port
    // number.
    portTable[0]->base = 0;
    EXPECT_EQ(probe(0).ax, 0x0001);
    EXPECT_EQ(pc.machine().io().droppedWrites(), dropped);
}

TEST_F(PortTable, ProbeOfANumberPastTheTableAnswersFFFFh) {
    const u8 before = lcr(0x3F8);
    // 0100h has a low byte of 0, so a probe that looked at DL alone would find COM1 and answer 0.
    for (u16 p : {34, 0xFFFF, 0x0100}) {
        EXPECT_EQ(probe(p).ax, 0xFFFF) << p << ": the whole of DX is the port";
    }
    EXPECT_EQ(lcr(0x3F8), before);
}

TEST_F(PortTable, ChainReleaseFollowsTheLinksAndGivesEveryBlockBack) {
    PortRecord& rec = *portTable[3];
    FarPtr blocks[3];
    for (FarPtr& b : blocks) ASSERT_TRUE(poolTake(b));
    chainReset(rec, blocks[0]);
    // As the handlers append: the link of each block names the next.
    for (int i = 0; i < 2; ++i) {
        // A link is the offset word, then the segment word, in the block's first four bytes. The
        // tail's link is not set here, so the release has to stop by rxBlocks.
        platform::farWriteWord(blocks[i], blocks[i + 1].off);
        platform::farWriteWord(blocks[i] + 2, blocks[i + 1].seg);
    }
    rec.rxBlocks = 3;
    rec.rxTail = blocks[2];
    rec.rxTailPos = 0x100;
    // A full block holds 1024 - 4 = 1020 bytes. The tail, filled up to position 100h, holds 100h -
    // 4 = FCh, which makes 2292 in all.
    rec.rxBytes = 2 * 1020 + 0xFC;
    ASSERT_EQ(freeCount, 1);

    chainRelease(rec);
    EXPECT_EQ(freeCount, 4);
    EXPECT_EQ(rec.rxBlocks, 0);
    EXPECT_EQ(u32(rec.rxBytes), 0u);
    EXPECT_EQ(rec.rxHead, blocks[0]) << "positions keep their last values";
    EXPECT_EQ(rec.rxTail, blocks[2]);
    EXPECT_EQ(rec.rxTailPos, 0x100);
    // Given back head first: the tail block is the next one taken.
    FarPtr next;
    ASSERT_TRUE(poolTake(next));
    EXPECT_EQ(next, blocks[2]);
    poolGive(next);

    // rxHead still names a block that is now free. Only rxBlocks = 0 keeps a second release from
    // giving it back twice.
    chainRelease(rec);
    EXPECT_EQ(freeCount, 4) << "an empty chain gives nothing back";
}

TEST_F(PortTable, ChainResetMakesOneEmptyBlock) {
    PortRecord& rec = *portTable[0];
    // Stale values go in first, so that each check below proves a write and not a field that was
    // zero already.
    rec.rxBlocks = 7;
    rec.rxBytes = 1234;
    rec.rxAbort = 1;
    rec.lineStatus = 0x1E;
    rec.rxHeadPos = 0x3FF;
    const FarPtr block{0x0000, 0x3040};
    pc.memory().writeWord(block, 0xBEEF);
    chainReset(rec, block);
    EXPECT_EQ(rec.rxBlocks, 1);
    EXPECT_EQ(rec.rxHead, block);
    EXPECT_EQ(rec.rxTail, block);
    // Data starts at 4, just past the link; equal head and tail positions in a single block mean
    // that it is empty.
    EXPECT_EQ(rec.rxHeadPos, 4);
    EXPECT_EQ(rec.rxTailPos, 4);
    EXPECT_EQ(u32(rec.rxBytes), 0u);
    EXPECT_EQ(rec.rxAbort, 0);
    EXPECT_EQ(rec.lineStatus, 0);
    EXPECT_EQ(pc.memory().readWord(block), 0xBEEF) << "the link is not written";
}
