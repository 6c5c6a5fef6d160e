// DTR, RTS and break: one bit of MCR or LCR each, the register's other bits kept.
#include <gtest/gtest.h>

#include "tests/support/driver_pc.h"

namespace {

struct LineBit {
    const char* name;
    u16 on, off, get;
    u16 reg;  // offset from the base
    u8 bit;
    u8 others;  // the register's other bits, set before and expected after
};

const LineBit kLineBits[] = {
    {"Dtr", 0x1403, 0x1404, 0x140B, sim::Uart::kMcr, 0x01, 0x1E},  // RTS, OUT1, OUT2, loopback
    {"Rts", 0x1405, 0x1406, 0x140C, sim::Uart::kMcr, 0x02, 0x1D},  // DTR, OUT1, OUT2, loopback
    {"Break", 0x1407, 0x1408, 0x140F, sim::Uart::kLcr, 0x40, 0x1F},  // 8 bits, 2 stops, even parity
};

class LineBits : public ::testing::TestWithParam<LineBit> {};

u8 registerOf(sim::Uart& u, u16 reg) {
    return reg == sim::Uart::kMcr ? u.registers().mcr : u.registers().lcr;
}

TEST_P(LineBits, SetterAndGetterTouchOnlyTheirBit) {
    const LineBit& b = GetParam();
    test::DriverPc pc;
    sim::Uart& u = pc.uart(0x3F8);
    platform::outb(u16(0x3F8 + b.reg), b.others);

    pc.call(b.on, 0, 0, 0);
    EXPECT_EQ(registerOf(u, b.reg), b.others | b.bit);
    EXPECT_EQ(pc.call(b.get, 0, 0, 0).ax, 1);
    pc.call(b.on, 0, 0, 0);  // again: a set bit stays set
    EXPECT_EQ(registerOf(u, b.reg), b.others | b.bit);

    pc.call(b.off, 0, 0, 0);
    EXPECT_EQ(registerOf(u, b.reg), b.others);
    EXPECT_EQ(pc.call(b.get, 0, 0, 0).ax, 0);
}

// An open port is served the same way, and its OUT2 (the IRQ gate) survives.
TEST_P(LineBits, WorkOnAnOpenPort) {
    const LineBit& b = GetParam();
    test::DriverPc pc;
    sim::Uart& u = pc.uart(0x3F8);
    ASSERT_EQ(pc.open(0), 0);
    const u8 before = registerOf(u, b.reg);
    pc.call(b.on, 0, 0, 0);
    EXPECT_EQ(registerOf(u, b.reg), before | b.bit);
    EXPECT_EQ(pc.call(b.get, 0, 0, 0).ax, 1);
    pc.call(b.off, 0, 0, 0);
    EXPECT_EQ(registerOf(u, b.reg), before & ~b.bit);
    EXPECT_TRUE(u.registers().mcr & sim::Uart::kMcrOut2);
}

INSTANTIATE_TEST_SUITE_P(Bits, LineBits, ::testing::ValuesIn(kLineBits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
