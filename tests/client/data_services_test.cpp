// kv_line, kv_send and kv_read: the client's way to a port's rate and its data.
#include <gtest/gtest.h>

#include "client/korvel.h"
#include "tests/support/driver_rig.h"

namespace {

// Sets line rates with kv_line and moves data with kv_send and kv_read, then checks the effect
// from the far side: the divisor and line control registers of the simulated UART, or the bytes
// the peer received. The table pairs each accepted rate with the divisor it must give.
struct RateCase {
    u32 baud;
    u16 divisor;
};

// A divisor is 115200 / baud, rounded down: 9600 gives 12, and 110 gives 1047.27, so 1047 (0417h).
constexpr RateCase kRates[] = {
    {110, 0x0417}, {150, 768}, {300, 384}, {600, 192},  {1200, 96}, {2400, 48},
    {4800, 24},    {9600, 12}, {19200, 6}, {38400, 3}, {57600, 2}, {115200, 1},
};

}  // namespace

TEST(ClientLine, EveryOfferedRateGivesItsDivisorOnAnOpenPortAndAClosedOne) {
    for (bool open : {true, false}) {
        rig::Driver d;
        if (open) {
            ASSERT_EQ(d.open(0).al(), 0);
        }
        for (const RateCase& c : kRates) {
            EXPECT_EQ(kv_line(0, c.baud, 0x03), 0) << c.baud;
            EXPECT_EQ(d.uart(rig::kCom1).registers().dl, c.divisor) << c.baud << (open ? " open" : " closed");
            EXPECT_EQ(d.uart(rig::kCom1).registers().lcr, 0x03) << c.baud;
        }
    }
}

TEST(ClientLine, ARateNoDivisorGivesIsRefusedAndTheLineKept) {
    rig::Driver d;
    ASSERT_EQ(kv_line(0, 9600, 0x03), 0);
    // 14400 is refused although 115200 / 14400 is exactly 8: dividing evenly does not make a rate
    // acceptable.
    for (u32 baud : {0u, 14400u, 230400u, 9601u}) {
        EXPECT_EQ(kv_line(0, baud, 0x1F), -1) << baud;
        EXPECT_EQ(d.uart(rig::kCom1).registers().dl, 12) << baud;
        EXPECT_EQ(d.uart(rig::kCom1).registers().lcr, 0x03) << baud;
    }
}

TEST(ClientData, SendAndReadMoveBytesThroughFarMemory) {
    rig::Com1 com1;
    rig::fill(rig::userBytes(), "hello");
    EXPECT_EQ(kv_send(0, rig::userBytes(), 5), 0);
    ASSERT_TRUE(com1.sendDone());
    EXPECT_EQ(com1.peer.receivedText(), "hello");

    com1.peerSends("world!");
    const FarPtr to{0x0100, rig::kReadSegment};
    EXPECT_EQ(kv_read(0, to, 4), 4);
    // The count is a limit: with 4 of the 6 bytes already read, asking for 100 returns 2.
    EXPECT_EQ(kv_read(0, to + 4, 100), 2);
    EXPECT_EQ(kv_read(0, to, 100), 0);
    std::string got;
    for (u16 i = 0; i < 6; ++i) got += char(platform::farReadByte(to + i));
    EXPECT_EQ(got, "world!");
}

TEST(ClientData, SendHeldByThePeersXoffIsRefused) {
    rig::Com1 com1;
    ASSERT_EQ(com1.flowEnable(0x02, 0, 0), 0);
    // 13h is XOFF; a txLeft of 0 below shows that the refused byte was not queued.
    com1.peerSends("\x13");
    rig::fill(rig::userBytes(), "x");
    EXPECT_EQ(kv_send(0, rig::userBytes(), 1), -1);
    EXPECT_EQ(com1.rec().txLeft, 0);
}
