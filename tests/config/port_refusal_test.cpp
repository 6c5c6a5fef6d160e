// Port numbers past the table and records with no UART: the services touch neither I/O nor
// memory outside the 34 records, and those with a result say so.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/driver_pc.h"

namespace {

struct PortService {
    const char* name;
    u16 code;
    bool hasResult;  // AX carries a result: 00FFh when refused
    bool usesUart;   // addresses the UART (the others work on the chain alone)
};

const PortService kPortServices[] = {
    {"DtrOn", 0x1403, false, true},        {"DtrOff", 0x1404, false, true},
    {"RtsOn", 0x1405, false, true},        {"RtsOff", 0x1406, false, true},
    {"BreakOn", 0x1407, false, true},      {"BreakOff", 0x1408, false, true},
    {"DtrGet", 0x140B, true, true},        {"RtsGet", 0x140C, true, true},
    {"BreakGet", 0x140F, true, true},      {"LineInit19200", 0x1410, true, true},
    {"LineInit38400", 0x1418, true, true}, {"LineInit57600", 0x1424, true, true},
    {"LineInit115200", 0x1425, true, true}, {"FifoOff", 0x1429, true, true},
    {"FifoOn", 0x142A, true, true},        {"ChainExtend", 0x142B, true, false},
    {"ChainDiscard", 0x142C, false, false},
};

// A machine with no devices of its own at COM1 or at I/O address 0, both watched.
class Refusal : public ::testing::TestWithParam<PortService> {
protected:
    Refusal()
        : pc(sim::MachineDescription::bare()), com1(pc.spy(0x3F8, 4)), dma(pc.spy(0x0000, 5)) {}

    std::vector<u8> sharedMemory() {
        const u8* m = pc.pc().sharedMemory();
        return std::vector<u8>(m, m + platform::kSharedMemorySize);
    }

    test::DriverPc pc;
    test::SpiedUart& com1;
    test::SpiedUart& dma;
};

TEST_P(Refusal, PortNumbersPastTheTableAreRefused) {
    const PortService& s = GetParam();
    const u16 freeBefore = pc.poolFree();
    const std::vector<u8> before = sharedMemory();
    for (u16 dx : {0x0022, 0x00FF, 0x0122}) {  // 34, 255, and DH not looked at
        com1.clearLog();
        dma.clearLog();
        const Regs r = pc.call(s.code, 0, 0x0001, dx);
        if (s.hasResult) {
            EXPECT_EQ(r.ax, 0x00FF) << "DX=" << dx;
        }
        EXPECT_TRUE(com1.log().empty()) << "DX=" << dx;
        EXPECT_TRUE(dma.log().empty()) << "DX=" << dx;
    }
    EXPECT_EQ(sharedMemory(), before);
    EXPECT_EQ(pc.poolFree(), freeBefore);
}

TEST_P(Refusal, RecordsWithBaseZeroAreNeverUsedForIo) {
    const PortService& s = GetParam();
    ASSERT_EQ(pc.record(2).base, 0);
    const std::vector<u8> before = sharedMemory();
    const Regs r = pc.call(s.code, 0, 0x00C7, 2);
    EXPECT_TRUE(dma.log().empty());
    // The chain services need no UART and work on such a record.
    if (!s.usesUart) return;
    if (s.hasResult) {
        EXPECT_EQ(r.ax, 0x00FF);
    }
    EXPECT_EQ(sharedMemory(), before);
}

INSTANTIATE_TEST_SUITE_P(Services, Refusal, ::testing::ValuesIn(kPortServices),
                         [](const auto& info) { return std::string(info.param.name); });

// ReadBlock's result is a count: for a port past the table it stores nothing and says so.
TEST(ReadBlockRefusal, PortPastTheTableStoresNothing) {
    test::DriverPc pc;
    Regs r{};
    r.ax = 0x1415;
    r.dx = 34;
    r.cx = 5;
    r.si = 0x3000;
    r.bx = 0;
    pc.pc().memory().writeByte(FarPtr{0, 0x3000}, 0xA5);
    r = pc.call(r);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.cx, 5);
    EXPECT_EQ(pc.pc().memory().readByte(FarPtr{0, 0x3000}), 0xA5);
}

}  // namespace
