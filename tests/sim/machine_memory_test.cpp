// Memory, ROM, BIOS data area and the DOS heap of the simulated PC.
#include <gtest/gtest.h>

#include "sim/machine.h"

namespace {

using sim::Machine;
using sim::MachineDescription;

TEST(Memory, RealModeAddressesWrapAtOneMegabyte) {
    Machine m;
    m.memory().writeByte(FarPtr{0x0010, 0xFFFF}, 0x5A);  // FFFF:0010 is linear 100000h, which is 0
    EXPECT_EQ(m.memory().readByte(0u), 0x5A);
    // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
    m.memory().writeWord(FarPtr{0xFFFF, 0x2000}, 0xBEEF);
    // The low byte EFh lands at linear 2FFFFh. The high byte BEh lands at 2000:0000, not at linear
    // 30000h, so the offset wraps at 16 bits and leaves the segment alone.
    EXPECT_EQ(m.memory().readByte(FarPtr{0xFFFF, 0x2000}), 0xEF);
    EXPECT_EQ(m.memory().readByte(FarPtr{0x0000, 0x2000}), 0xBE);
}

TEST(Memory, RomIgnoresWrites) {
    Machine m;
    u16 before = m.memory().readWord(kRomDivisorTable);
    // 1234h differs from the table's first word, 0417h, so a write that got through would show in
    // the comparison below.
    m.memory().writeWord(kRomDivisorTable, 0x1234);
    EXPECT_EQ(m.memory().readWord(kRomDivisorTable), before);
}

TEST(Memory, RomDivisorTableIsThereUnlessTheMachineLeavesItOut) {
    // Divisors of the 115200 bits/s base rate: 0417h is 1047, about 110 bits/s, and 000Ch is 12,
    // which is 9600. From 0300h on, each entry is half the one before.
    const u16 expected[8] = {0x0417, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030, 0x0018, 0x000C};
    Machine full;
    Machine without(MachineDescription::standard().withoutRomDivisorTable());
    for (u16 i = 0; i < 8; ++i) {
        EXPECT_EQ(full.memory().readWord(kRomDivisorTable + u16(2 * i)), expected[i]) << i;
        EXPECT_EQ(without.memory().readWord(kRomDivisorTable + u16(2 * i)), 0) << i;
    }
}

TEST(BiosDataArea, ListsTheSerialPortsTheMachineHas) {
    Machine standard;
    EXPECT_EQ(standard.memory().readWord(sim::bda::kComBase), 0x3F8);
    EXPECT_EQ(standard.memory().readWord(sim::bda::kComBase + 2), 0);
    // Bits 9 to 11 of the equipment word count the serial ports; the shift binds tighter than the
    // mask.
    EXPECT_EQ(standard.memory().readWord(sim::bda::kEquipment) >> 9 & 7, 1);

    Machine two(MachineDescription::bare().withUart(0x2F8, 3).withUart(0x3E8, 4));
    // The table has no gaps: with nothing at 3F8h, the port at 2F8h takes the first slot.
    EXPECT_EQ(two.memory().readWord(sim::bda::kComBase), 0x2F8);
    EXPECT_EQ(two.memory().readWord(sim::bda::kComBase + 2), 0x3E8);
    EXPECT_EQ(two.memory().readWord(sim::bda::kEquipment) >> 9 & 7, 2);
}

TEST(BiosDataArea, FreeVectorsForClientsAreZero) {
    Machine m;
    for (u8 v = 0x41; v <= 0x7F; ++v) EXPECT_TRUE(isNull(m.cpu().vector(v))) << int(v);
}

TEST(Heap, BlocksSitBehindAHeaderNotOnParagraphs) {
    Machine m;
    FarPtr a = m.dos().allocate(1024);
    FarPtr b = m.dos().allocate(1024);
    ASSERT_FALSE(isNull(a));
    ASSERT_FALSE(isNull(b));
    // Callers must keep the offset as well as the segment, because a block does not start on a
    // 16-byte boundary.
    EXPECT_NE(linearOf(a) % 16, 0u);
    EXPECT_GE(linearOf(b), linearOf(a) + 1024);
    m.dos().free(a);
    // b is still held, so the 512 bytes fit into the 1024-byte hole that a left.
    EXPECT_EQ(linearOf(m.dos().allocate(512)), linearOf(a)) << "freed space is used again";
}

TEST(Heap, LimitRefusesWhatDoesNotFit) {
    Machine m(MachineDescription::standard().withHeapLimit(3000));
    EXPECT_FALSE(isNull(m.dos().allocate(2048)));
    // Two blocks of 2048 need 4096 bytes, over the limit of 3000. The refusal leaves the heap
    // usable: 2048 + 512 is 2560, which still fits.
    EXPECT_TRUE(isNull(m.dos().allocate(2048)));
    EXPECT_FALSE(isNull(m.dos().allocate(512)));
    m.dos().setHeapLimit(0x10000);
    EXPECT_FALSE(isNull(m.dos().allocate(2048)));
}

TEST(HeapDeathTest, FreeingWhatTheHeapNeverGaveIsLoud) {
    Machine m;
    // FarPtr takes the offset first, while the message prints segment:offset.
    EXPECT_DEATH(m.dos().free(FarPtr{0x0004, 0x3000}), "heap free of 3000:0004");
}

TEST(IoBus, AnAddressWithNoDeviceReadsFFAndDropsWrites) {
    Machine m;
    EXPECT_EQ(m.in(0x2F8), 0xFF);
    EXPECT_EQ(m.in(0x2FD), 0xFF);
    EXPECT_EQ(m.inWord(0x300), 0xFFFF);
    u32 before = m.io().droppedWrites();
    m.out(0x2FB, 0x03);
    EXPECT_EQ(m.io().droppedWrites(), before + 1);
    EXPECT_EQ(m.in(0x2FB), 0xFF);
}

TEST(Time, EveryPortAccessCostsTime) {
    Machine m;
    sim::Time t0 = m.now();
    m.in(0x3FD);
    m.out(0x3FB, 0x03);
    m.ioDelay();
    // The comparison is exact, so port accesses and the delay are the sole things that may move
    // the clock here.
    EXPECT_EQ(m.now() - t0, 2 * sim::kPortAccessCost + sim::kIoDelayCost);
}

}  // namespace

namespace {

TEST(WatchdogDeathTest, AWaitThatNeverEndsFailsLoudly) {
    sim::Machine m(sim::MachineDescription::standard().withWatchdog(10 * sim::kSecond));
    // The loop has no exit of its own; the watchdog must end the child process that EXPECT_DEATH
    // runs it in.
    EXPECT_DEATH(
        for (;;) m.relax(), "still waiting after 10 s of simulated time");
}

}  // namespace
