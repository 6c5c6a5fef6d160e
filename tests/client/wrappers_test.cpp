// The call gate, byte access and the board and port wrappers, on a loaded driver.
#include <gtest/gtest.h>

#include <vector>

#include "client/korvel.h"
#include "driver/serial/board.h"
#include "driver/serial/port_table.h"
#include "tests/client/machine_setup.h"

namespace {

// Each test runs on a driver loaded with one pool block and unloaded afterwards. The tests call a
// client wrapper and check its effect elsewhere: in the driver's own variables, in the simulated
// UART's registers, or in memory read back a byte at a time. Port records are reached by asking
// for their far address first, which works for ports 0 to 33.
class Wrappers : public ::testing::Test {
protected:
    explicit Wrappers(const sim::MachineDescription& d = sim::MachineDescription::standard())
        : pc(d) {}
    void SetUp() override { ASSERT_EQ(kv_entr(1), 0); }
    void TearDown() override { kv_exit(); }

    // The base is the first word of the record, low byte first: 28h then 32h gives 3228h. The port
    // must be in the table, or off and seg are not to be relied on.
    u16 baseOf(int port) {
        u16 off, seg;
        kv_recaddr(port, &off, &seg);
        return u16(kv_peekb({off, seg}) | kv_peekb({u16(off + 1), seg}) << 8);
    }

    host::Pc pc;
};

constexpr u16 kBoardBases[7] = {0x2F8, 0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};

}  // namespace

TEST_F(Wrappers, GateCarriesFourRegistersBothWays) {
    // An unknown service changes nothing, so each register must come back with the value sent.
    RegBlock unknown{0x1499, 0x1234, 0x5678, 0x9ABC};
    kv_call(u8(kv_vector), unknown);
    EXPECT_EQ(unknown.ax, 0x1499);
    EXPECT_EQ(unknown.bx, 0x1234);
    EXPECT_EQ(unknown.cx, 0x5678);
    EXPECT_EQ(unknown.dx, 0x9ABC);

    RegBlock info{0x0000, 0x1111, 0x2222, 0x3333};
    kv_call(u8(kv_vector), info);
    EXPECT_EQ(info.ax, 0x0400);
    EXPECT_EQ(info.bx, 1);
    EXPECT_EQ(info.cx, 1);
    EXPECT_EQ(info.dx, 0x3333);
}

TEST_F(Wrappers, ByteAccessIsUnsignedAndLowByteOnly) {
    const FarPtr at{0x0010, 0x9000};
    // Only 80h is stored. Reading it back must give 128, not -128, so the byte is not
    // sign-extended.
    kv_pokeb(at, 0x1280);
    EXPECT_EQ(pc.memory().readByte(at), 0x80);
    EXPECT_EQ(kv_peekb(at), 128);

    // The UART's scratch register keeps a byte.
    EXPECT_EQ(kv_outb(0x3FF, 0x1FA), 0);
    EXPECT_EQ(pc.uart(0x3F8).registers().scr, 0xFA);
    EXPECT_EQ(kv_inb(0x3FF), 0xFA);
    EXPECT_EQ(kv_inb(0x2FF), 0xFF) << "nothing at 2F8h";
}

TEST_F(Wrappers, RecordAddressesStepBy62InTheDriverSegment) {
    u16 off0, seg0;
    EXPECT_EQ(kv_recaddr(0, &off0, &seg0), 0);
    EXPECT_EQ(seg0, host::kDriverSegment);
    EXPECT_EQ(FarPtr(off0, seg0), platform::farAddressOf(portTable[0]));
    for (int p : {1, 2, 17, 33}) {
        u16 off, seg;
        kv_recaddr(p, &off, &seg);
        EXPECT_EQ(seg, seg0) << p;
        // Port 33, the last, starts 62 * 33 = 2046 bytes after port 0.
        EXPECT_EQ(off, off0 + 62 * p) << p;
    }
}

TEST_F(Wrappers, SetBaseWritesTheRecordLowByteFirst) {
    kv_setbase(5, 0x3228);
    u16 off, seg;
    kv_recaddr(5, &off, &seg);
    EXPECT_EQ(kv_peekb({off, seg}), 0x28);
    EXPECT_EQ(kv_peekb({u16(off + 1), seg}), 0x32);
    EXPECT_EQ(portTable[5]->base, 0x3228);
    EXPECT_EQ(portTable[5]->vector, 0x0D) << "the next field is untouched";
}

TEST_F(Wrappers, StatusHandsOnTheProbe) {
    EXPECT_EQ(kv_status(0), 0);
    // The standard machine has no UART at 2F8h: 1 means nothing answered, while -1 means the port
    // number is outside the table.
    EXPECT_EQ(kv_status(1), 1);
    EXPECT_EQ(kv_status(2), 1) << "no base yet";
    EXPECT_EQ(kv_status(34), -1);
    EXPECT_EQ(kv_status(-1), -1);
}

// A board described in one call: its type, first port, the bases of its seven ports, its
// poll count, and the vector and mask of its IRQ.
TEST_F(Wrappers, BoardDescribesTypeBasesPollVectorAndMask) {
    struct Case {
        int irq, result;
        u8 vector, mask;
    };
    // The vector is 08h + IRQ and the mask has only the IRQ's bit clear: IRQ 5 gives 0Dh and FFh -
    // 20h = DFh. The two refused IRQs must come after 7, whose values they expect to find.
    const Case cases[] = {{2, 0, 0x0A, 0xFB}, {3, 0, 0x0B, 0xF7}, {4, 0, 0x0C, 0xEF},
                          {5, 0, 0x0D, 0xDF}, {6, 0, 0x0E, 0xBF}, {7, 0, 0x0F, 0x7F},
                          {8, -1, 0x0F, 0x7F}, {1, -1, 0x0F, 0x7F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.irq);
        boardSettings[kBoardB].type = 0;
        boardSettings[kBoardB].pollCount = 0;
        // Type 0 is stored as 8, and first port 20 as 40, since the setting holds twice the port
        // number.
        EXPECT_EQ(kv_board(0, 3, c.irq, 20, 1), c.result);
        // Steps before the IRQ check are done whatever the IRQ: an IRQ out of range keeps
        // the vector and mask of the previous row.
        EXPECT_EQ(boardSettings[kBoardB].type, 8);
        EXPECT_EQ(boardSettings[kBoardB].firstPortX2, 40);
        EXPECT_EQ(boardSettings[kBoardB].pollCount, 3);
        EXPECT_EQ(boardRecord[kBoardB].vector, c.vector);
        EXPECT_EQ(boardRecord[kBoardB].picMask, c.mask);
    }
    EXPECT_EQ(boardRecord[kBoardA].vector, 0x0D) << "board A untouched";
    EXPECT_EQ(boardSettings[kBoardA].firstPortX2, 99);
}

TEST_F(Wrappers, BoardsGiveBasesToTheirSevenPortsOnlyAndOverlapsOverwrite) {
    kv_board(0, 1, 5, 2, 0);
    u16 expected[kPortCount] = {0x3F8, 0x2F8};
    for (int i = 0; i < 7; ++i) expected[2 + i] = kBoardBases[i];
    for (int p = 0; p < kPortCount; ++p) EXPECT_EQ(baseOf(p), expected[p]) << p;

    // Board B covers ports 3 to 9 and so overwrites board A's bases on 3 to 8. Port 2 keeps the
    // one board A gave it.
    kv_board(0, 1, 7, 3, 1);
    for (int i = 0; i < 7; ++i) expected[3 + i] = kBoardBases[i];
    for (int p = 0; p < kPortCount; ++p) EXPECT_EQ(baseOf(p), expected[p]) << p;
    EXPECT_EQ(baseOf(2), 0x2F8);
    EXPECT_EQ(baseOf(3), 0x2F8);
}

// The driver has no record past port 33 and refuses its address: nothing may be written in
// its place, and a board that runs past the table gives bases to its ports up to 33 only.
TEST_F(Wrappers, SetBaseBeyondTheTableWritesNothing) {
    const std::vector<u8> before(pc.memory().data(), pc.memory().data() + 0x100000);
    for (int port : {34, 35, 255, -1}) kv_setbase(port, 0x1234);
    EXPECT_TRUE(std::vector<u8>(pc.memory().data(), pc.memory().data() + 0x100000) == before);

    // The vector table sits at address 0, where a write through a null record address would land.
    const client_test::VectorTable vectors = client_test::vectorTable(pc);
    // From port 30 only four of the seven bases fit, on ports 30 to 33; the other three are
    // dropped.
    kv_board(0, 1, 5, 30, 1);
    EXPECT_TRUE(client_test::vectorTable(pc) == vectors);
    for (int p = 0; p < kPortCount; ++p) {
        const u16 builtIn = p == 0 ? 0x3F8 : p == 1 ? 0x2F8 : 0;
        EXPECT_EQ(baseOf(p), p >= 30 ? kBoardBases[p - 30] : builtIn) << p;
    }
}

TEST_F(Wrappers, BoardServicesReachTheirSettings) {
    EXPECT_EQ(kv_bdstatus(0, 0x1A0), 0);
    EXPECT_EQ(kv_bdvector(7, 0x0B), 0);
    EXPECT_EQ(kv_bdmask(0, 0xF7), 0);
    EXPECT_EQ(kv_bdtype(1, 0x0E), 0);
    // Unlike kv_board, this stores the number as given: 12 stays 12, so the caller does the
    // doubling.
    EXPECT_EQ(kv_bdfirst(0, 12), 0);
    EXPECT_EQ(kv_bdpoll(1, 4), 0);
    EXPECT_EQ(kv_bdmcr(0, 0x0B), 0);
    EXPECT_EQ(boardRecord[kBoardA].statusPort, 0x1A0);
    EXPECT_EQ(boardRecord[kBoardB].vector, 0x0B) << "any board but 0 is board B";
    EXPECT_EQ(boardRecord[kBoardA].picMask, 0xF7);
    EXPECT_EQ(boardSettings[kBoardB].type, 0x0E);
    EXPECT_EQ(boardSettings[kBoardA].firstPortX2, 12);
    EXPECT_EQ(boardSettings[kBoardB].pollCount, 4);
    EXPECT_EQ(boardMcr, 0x0B);
}

namespace {
// Adds a UART at 3228h, which the probe can find only once a port's record holds that base.
class WrappersOnABoardMachine : public Wrappers {
protected:
    WrappersOnABoardMachine() : Wrappers(sim::MachineDescription::standard().withUart(0x3228, 5)) {}
};
}  // namespace

TEST_F(WrappersOnABoardMachine, ProbeFollowsTheBaseSetThroughTheRecord) {
    EXPECT_EQ(kv_status(5), 1) << "no base yet";
    kv_setbase(5, 0x3228);
    EXPECT_EQ(kv_status(5), 0);
    // No UART answers at 3220h, so the result returns to 1: the probe reads the base on each call.
    kv_setbase(5, 0x3220);
    EXPECT_EQ(kv_status(5), 1);
}
