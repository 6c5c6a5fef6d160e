// The board and driver-wide settings: DL picks board A (0) or B (anything else), and each
// service stores a byte or a word.
#include <gtest/gtest.h>

#include "driver/serial/board.h"
#include "driver/serial/port_table.h"
#include "tests/support/driver_pc.h"

namespace {

struct Setting {
    const char* name;
    u16 code;
    u8 dl;
    u16 cx;
    u16 expected;  // a byte setting keeps CL only
    u16 (*read)();
};

const Setting kSettings[] = {
    {"StatusPortA", 0x1420, 0, 0x0310, 0x0310, [] { return boardRecord[kBoardA].statusPort; }},
    {"StatusPortB", 0x1420, 1, 0x0318, 0x0318, [] { return boardRecord[kBoardB].statusPort; }},
    {"VectorAnyNonZeroIsB", 0x1421, 5, 0x120F, 0x0F, [] { return u16(boardRecord[kBoardB].vector); }},
    {"VectorA", 0x1421, 0, 0x000A, 0x0A, [] { return u16(boardRecord[kBoardA].vector); }},
    {"PicMaskA", 0x1422, 0, 0x34FB, 0xFB, [] { return u16(boardRecord[kBoardA].picMask); }},
    {"TypeB", 0x1423, 0xFF, 0x000E, 0x000E, [] { return boardSettings[kBoardB].type; }},
    {"FirstPortA", 0x1426, 0, 0x0004, 0x0004, [] { return boardSettings[kBoardA].firstPortX2; }},
    {"PollCountB", 0x1427, 2, 0x0007, 0x0007, [] { return boardSettings[kBoardB].pollCount; }},
    {"BoardMcr", 0x1419, 0, 0x000B, 0x000B, [] { return boardMcr; }},
    {"WaitCount", 0x1416, 0, 0x0123, 0x0123, [] { return waitCount; }},
    {"XonChar", 0x1428, 0, 0x7751, 0x51, [] { return u16(xonChar); }},
    {"XoffChar", 0x1428, 3, 0x0052, 0x52, [] { return u16(xoffChar); }},
};

class Settings : public ::testing::TestWithParam<Setting> {};

TEST_P(Settings, StoreWhereDlSays) {
    const Setting& s = GetParam();
    test::DriverPc pc;
    pc.call(s.code, 0, s.cx, s.dl);
    EXPECT_EQ(s.read(), s.expected);
}

INSTANTIATE_TEST_SUITE_P(Each, Settings, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// Board A from port 2 on, with board B still undescribed: every port from 2 up to 33 opens
// as a port of board A, on the board's vector and handler.
TEST(BoardSettings, FirstPortMakesEveryLaterPortABoardPort) {
    test::DriverPc pc(sim::MachineDescription::standard(), 8);
    pc.spy(0x2E8, 5);
    pc.call(0x1426, 0, 4, 0);  // SetBoardFirstPort: port 2 times 2
    for (u8 port : {2, 33}) {
        pc.record(port).base = 0x2E8;
        ASSERT_EQ(pc.open(port), 0) << int(port);
        EXPECT_EQ(pc.pc().vector(0x0D), platform::entryAddress(platform::Entry::BoardA)) << int(port);
        ASSERT_EQ(pc.close(port), 0);
    }
}

TEST(NoOp, ReturnsEveryRegisterUnchanged) {
    test::DriverPc pc;
    const Regs r = pc.call(0x142E, 0x1234, 0x5678, 0x9ABC, 0xDEF0);
    EXPECT_EQ(r.ax, 0x142E);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 0x5678);
    EXPECT_EQ(r.dx, 0x9ABC);
    EXPECT_EQ(r.si, 0xDEF0);
}

}  // namespace
