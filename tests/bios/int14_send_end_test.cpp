// Every INT 14h send comes back: the transmitter's waits end once it stands still for about
// a second, and a port that a randomized client found waiting for ever gets its interrupt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/machine.h"
#include "tests/support/driver_pc.h"

namespace {

constexpr u8 kSend = 0x01;
constexpr u8 kTimeout = 0x80;
constexpr u16 kSendBlock = 0x1412;
constexpr sim::Time kBound = 3 * sim::kSecond;  // the documented second, with room

// The first found sequence: board B described (type 0Eh from port 6, IRQ 7) and board A not,
// ports 6 and 7 given the board's UARTs while closed. Port 6 was routed as a single port on its
// record's vector, IRQ 5, while its UART's IRQ 7 stayed masked: the send waited for a
// transmit interrupt that could not come.
TEST(Int14SendEnd, BoardBPortBelowAnUndescribedBoardAGetsItsBoardsInterrupt) {
    sim::BoardSpec board{0x0E, 0x3310, 7, {0x5220, 0x5228}};
    test::DriverPc pc(sim::MachineDescription::standard().withBoard(board));
    pc.call(0x1423, 0, 0x0E, 1);    // SetBoardType
    pc.call(0x1426, 0, 0x0C, 1);    // SetBoardFirstPort: port 6
    pc.call(0x1427, 0, 2, 1);       // SetBoardPollCount
    pc.call(0x1421, 0, 0x0F, 1);    // SetBoardVector
    pc.call(0x1422, 0, 0x7F, 1);    // SetBoardPicMask
    pc.call(0x1420, 0, 0x3310, 1);  // SetBoardStatusPort
    pc.record(6).base = 0x5220;
    pc.record(7).base = 0x5228;
    ASSERT_EQ(pc.open(6), 0);
    pc.int14(0x00, 0xE3, 6);  // 9600 8N1
    EXPECT_EQ(pc.pc().vector(0x0F), platform::entryAddress(platform::Entry::BoardB));
    EXPECT_EQ(pc.machine().pic().registers().imr & 0x80, 0) << "IRQ 7 unmasked";

    for (char c : std::string("sent")) {
        const sim::Time before = pc.machine().now();
        EXPECT_EQ(pc.int14(kSend, u8(c), 6).ah() & kTimeout, 0) << c;
        EXPECT_LT(pc.machine().now() - before, 2 * sim::kMillisecond) << "by its interrupt, in a character's time";
    }
    EXPECT_EQ(pc.record(6).txLeft, 0);
}

// Whatever keeps the transmit interrupt away, the send ends: with the IRQ masked behind the
// driver's back, the send under way (a block) and the send's own byte stand still.
struct StandingStill {
    const char* name;
    bool blockUnderWay;
};
const StandingStill kStandingStill[] = {{"OwnByte", false}, {"BlockUnderWay", true}};

class Int14StandingStill : public ::testing::TestWithParam<StandingStill> {};

TEST_P(Int14StandingStill, EndsWithTheTimeOutBit) {
    test::DriverPc pc;
    ASSERT_EQ(pc.open(0), 0);
    pc.call(0x1425, 0, 0x03, 0);  // 115200 8N1
    platform::outb(0x21, u8(platform::inb(0x21) | 0x10));  // IRQ 4 masked by someone else
    static const char kBlock[] = "a block of bytes that the transmit interrupt would carry";
    u16 blockLeft = 0;
    if (GetParam().blockUnderWay) {
        const FarPtr at{0x0000, 0x9000};  // above the pool and the program
        std::memcpy(pc.pc().memory().host(linearOf(at)), kBlock, sizeof kBlock);
        ASSERT_EQ(pc.call(kSendBlock, at.off, sizeof kBlock, 0, at.seg).ax, 0);
        blockLeft = pc.record(0).txLeft;
        ASSERT_GT(blockLeft, 1);
    }
    for (int send = 0; send < 2; ++send) {
        const sim::Time before = pc.machine().now();
        const Regs r = pc.int14(kSend, 'x', 0);
        const sim::Time took = pc.machine().now() - before;
        std::printf("%s, send %d: AH %02X after %.2f s\n", GetParam().name, send, r.ah(), double(took) / sim::kSecond);
        EXPECT_NE(r.ah() & kTimeout, 0);
        EXPECT_LT(took, kBound);
    }
    // A block's countdown is the block's: the send leaves it; its own it takes back.
    EXPECT_EQ(pc.record(0).txLeft, blockLeft);
    EXPECT_EQ(lowByte(pc.call(kSendBlock, 0, 1, 0, 0).ax), GetParam().blockUnderWay ? 0xFF : 0x00)
        << "SendBlock waits on the same bound";
}

INSTANTIATE_TEST_SUITE_P(Each, Int14StandingStill, ::testing::ValuesIn(kStandingStill),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
