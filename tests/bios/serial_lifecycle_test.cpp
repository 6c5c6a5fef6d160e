// Serial start-up and teardown: the ports closed, INT 14h taken once and given back once, the
// ROM's divisor table taken only when it is one.
#include <gtest/gtest.h>

#include "driver/core/chains.h"
#include "tests/support/driver_pc.h"

namespace {

using platform::Entry;

constexpr u8 kInt14 = 0x14;
constexpr u16 kDriverStop = 0x0001;

TEST(SerialStartup, TakesInt14AndTeardownGivesItBack) {
    test::DriverPc pc;
    const FarPtr bios = pc.machine().bios().int14Handler();
    EXPECT_EQ(pc.pc().vector(kInt14), platform::entryAddress(Entry::Int14));
    pc.call(kDriverStop, 0, 0, 0);
    EXPECT_EQ(pc.pc().vector(kInt14), bios);
}

// Teardown closes every open port through PortClose, then gives INT 14h back.
TEST(SerialTeardown, ClosesBothOpenPortsThenRestoresInt14) {
    test::DriverPc pc(sim::MachineDescription::standard().withUart(0x2F8, 3));
    const FarPtr com1Vector = pc.pc().vector(0x0C), com2Vector = pc.pc().vector(0x0B);
    const u16 blocks = pc.poolFree();
    ASSERT_EQ(pc.open(0), 0);
    ASSERT_EQ(pc.open(1), 0);

    pc.call(kDriverStop, 0, 0, 0);
    for (u8 port : {0, 1}) {
        EXPECT_EQ(pc.record(port).state, 0) << int(port);
        EXPECT_EQ(pc.record(port).rxBlocks, 0) << int(port);
    }
    EXPECT_EQ(pc.uart(0x3F8).registers().ier, 0);
    EXPECT_EQ(pc.uart(0x2F8).registers().ier, 0);
    EXPECT_EQ(pc.pc().vector(0x0C), com1Vector);
    EXPECT_EQ(pc.pc().vector(0x0B), com2Vector);
    EXPECT_EQ(pc.poolFree(), blocks);
    EXPECT_EQ(pc.pc().vector(kInt14), pc.machine().bios().int14Handler());
}

// Called twice, start-up must not save its own hook as the handler to go back to; teardown
// without a start must not put back a vector it never saved.
TEST(SerialStartup, NeverHooksTwiceNorRestoresUnsaved) {
    host::Pc pc;  // loaded, not started
    const FarPtr bios = pc.machine().bios().int14Handler();
    Regs r{};
    serialTeardown(r);
    EXPECT_EQ(pc.vector(kInt14), bios);

    serialStartup(r);
    serialStartup(r);
    EXPECT_EQ(pc.vector(kInt14), platform::entryAddress(Entry::Int14));
    serialTeardown(r);
    EXPECT_EQ(pc.vector(kInt14), bios);
    serialTeardown(r);
    EXPECT_EQ(pc.vector(kInt14), bios);
}

TEST(SerialStartup, LeavesEveryPortClosedWithFlowControlOff) {
    host::Pc pc;
    auto* records = reinterpret_cast<PortRecord*>(pc.sharedMemory());
    for (u8 p = 0; p < 34; ++p) {
        records[p].state = u16(p % 3);  // 2 counts as closed but is cleared all the same
        records[p].flow = 0x67;
    }
    Regs r{};
    serialStartup(r);
    for (u8 p = 0; p < 34; ++p) {
        EXPECT_EQ(records[p].state, 0) << int(p);
        EXPECT_EQ(records[p].flow, 0) << int(p);
    }
    serialTeardown(r);
}

struct RomTable {
    const char* name;
    u16 words[8];
    bool taken;
};

constexpr u16 kBuiltIn7 = 0x000C;  // 9600 baud in the built-in table
const RomTable kRomTables[] = {
    {"StrictlyDecreasingIsTaken", {0x0900, 0x0600, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030, 0x0018}, true},
    {"AllZeroIsNot", {0, 0, 0, 0, 0, 0, 0, 0}, false},
    {"OneZeroIsNot", {0x0900, 0x0600, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030, 0x0000}, false},
    {"TwoEqualAreNot", {0x0900, 0x0600, 0x0300, 0x0300, 0x00C0, 0x0060, 0x0030, 0x0018}, false},
    {"RisingIsNot", {0x000C, 0x0018, 0x0030, 0x0060, 0x00C0, 0x0180, 0x0300, 0x0417}, false},
};

class RomDivisors : public ::testing::TestWithParam<RomTable> {};

// The divisor INT 14h programs for baud index `index` on COM1.
u16 divisorFor(test::DriverPc& pc, u8 index) {
    pc.int14(0x00, u8((index << 5) | 0x03), 0);
    return pc.uart(0x3F8).registers().dl;
}

TEST_P(RomDivisors, AreTakenOnlyWhenTheyFormATable) {
    const RomTable& t = GetParam();
    test::DriverPc pc(sim::MachineDescription::standard(), 8, test::DriverPc::Start::Later);
    for (u16 i = 0; i < 8; ++i) {
        const u32 at = linearOf(kRomDivisorTable) + 2u * i;
        pc.pc().memory().loadRom(at, lowByte(t.words[i]));
        pc.pc().memory().loadRom(at + 1, highByte(t.words[i]));
    }
    pc.start();
    ASSERT_EQ(pc.open(0), 0);
    EXPECT_EQ(divisorFor(pc, 7), t.taken ? t.words[7] : kBuiltIn7);
    EXPECT_EQ(divisorFor(pc, 1), t.taken ? t.words[1] : 0x0300);
}

INSTANTIATE_TEST_SUITE_P(Tables, RomDivisors, ::testing::ValuesIn(kRomTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A BIOS that leaves the table out (DOSBox's does) keeps the built-in one in force.
TEST(RomDivisors, MissingTableKeepsTheBuiltInOne) {
    test::DriverPc pc(sim::MachineDescription::standard().withoutRomDivisorTable());
    ASSERT_EQ(pc.open(0), 0);
    EXPECT_EQ(divisorFor(pc, 7), kBuiltIn7);
    EXPECT_EQ(divisorFor(pc, 0), 0x0417);
}

}  // namespace
