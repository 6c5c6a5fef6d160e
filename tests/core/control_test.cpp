// DriverInfo, DriverStart and DriverStop, and their chains.
#include <array>
#include <cstring>

#include "driver/core/pool.h"
#include "driver/serial/port_table.h"
#include "tests/core/driver_on_vector.h"

using core_test::DriverOnVector;

namespace {

class Control : public DriverOnVector {
protected:
    static constexpr FarPtr kBufferA{0x0000, 0x3000};
    static constexpr FarPtr kBufferB{0x0000, 0x5000};

    std::array<u8, 1024> vectorTable() {
        std::array<u8, 1024> t;
        std::memcpy(t.data(), pc.memory().data(), t.size());
        return t;
    }
    FarPtr biosInt14() { return pc.machine().bios().int14Handler(); }
};

}  // namespace

TEST_F(Control, InfoReportsVersionAndPoolBeforeAndAfterStart) {
    Regs r = call(0x0000, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(r.ax, 0x0400);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0x3333);

    EXPECT_EQ(start(kBufferA, 1).ax, 0x0000);
    r = call(0x0000, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(r.ax, 0x0400);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 1);
    EXPECT_EQ(r.dx, 0x3333);
    stop();
}

// A second start would take INT 14h over the driver's own hook and then pass calls on to
// itself; it is ignored, and so is the new memory it brings.
TEST_F(Control, SecondStartDoesNothing) {
    start(kBufferA, 2);
    const FarPtr held = take();
    const auto started = vectorTable();
    ASSERT_EQ(pc.vector(0x14), pc.entry(platform::Entry::Int14));

    EXPECT_EQ(start(kBufferB, 5).ax, 0x0000);
    EXPECT_TRUE(vectorTable() == started);
    const Regs info = call(0x0011);
    EXPECT_EQ(info.bx, 2);
    EXPECT_EQ(info.cx, 1);
    EXPECT_EQ(linearOf(take()), linearOf(held) - 0x400) << "still the first memory";

    stop();
    EXPECT_EQ(pc.vector(0x14), biosInt14());
}

// A stop without a start would put back vectors that were never saved.
TEST_F(Control, StopWithoutStartDoesNothing) {
    const auto before = vectorTable();
    EXPECT_EQ(stop().ax, 0x0000);
    EXPECT_TRUE(vectorTable() == before);
    EXPECT_EQ(pc.vector(0x14), biosInt14());

    start(kBufferA, 1);
    stop();
    EXPECT_EQ(stop().ax, 0x0000) << "a second stop";
    EXPECT_TRUE(vectorTable() == before);
}

TEST_F(Control, StopGivesBackInt14AndEveryBlockThePortsHeld) {
    const auto before = vectorTable();
    start(kBufferA, 3);
    ASSERT_EQ(call(0x1401, 0, 0, 0).al(), 0x00) << "COM1 opens";
    ASSERT_EQ(call(0x0011).cx, 2);

    EXPECT_EQ(stop().ax, 0x0000);
    EXPECT_EQ(call(0x0011).cx, 3);
    EXPECT_TRUE(vectorTable() == before);
}

TEST_F(Control, StartsAgainAfterStopOnNewMemory) {
    start(kBufferA, 1);
    stop();
    start(kBufferB, 2);
    EXPECT_EQ(call(0x0011).bx, 2);
    EXPECT_EQ(take(), FarPtr(kBufferB.off, u16(kBufferB.seg + 0x40)));
    EXPECT_EQ(pc.vector(0x14), pc.entry(platform::Entry::Int14));
    stop();
    EXPECT_EQ(pc.vector(0x14), biosInt14());
}

// A chain built on a closed port holds blocks of the pool as much as an open port's does.
// Left in its record past the stop, the next start's new pool would get it back at the
// port's opening: a block then free twice, handed out to two owners.
TEST_F(Control, StopGivesBackAChainBuiltOnAClosedPort) {
    start(kBufferA, 2);
    ASSERT_EQ(call(0x142B, 0, 0, 0x0100 | 0).ax, 1) << "ChainExtend on COM1, closed";
    ASSERT_EQ(call(0x0011).cx, 1);
    stop();
    EXPECT_EQ(call(0x0011).cx, 2) << "every block free again";

    start(kBufferA, 2);
    ASSERT_EQ(call(0x1401, 0, 0, 0).al(), 0x00) << "COM1 opens";
    EXPECT_EQ(call(0x0011).cx, 1);
    const FarPtr other = take();
    EXPECT_NE(linearOf(other), linearOf(portTable[0]->rxHead)) << "the port's block handed out";
    EXPECT_TRUE(isNull(take())) << "one block in a chain, one taken: none is left";
    give(other);
    stop();
}

// A stopped driver has given back everything its teardown knows of, and the client frees the
// pool's memory next: a service that would take a block, a vector or a mask bit then is
// refused with nothing taken, before the first start as after a stop. The second of the two
// INT 14h sends that never returned came so: a board port opened after a stop.
TEST_F(Control, ServicesThatTakeAreRefusedWhileStopped) {
    struct Taking {
        const char* name;
        u16 ax, cx, dx;
    };
    const Taking kTaking[] = {
        {"PortOpen COM1", 0x1401, 0, 0},
        {"PortOpen of a board port", 0x1401, 0, 6},
        {"ChainExtend", 0x142B, 0, 0x0100 | 1},
        {"TickHookInstall", 0x1C01, 0, 0},
        {"BreakHookInstall", 0x1B01, 0, 0},
    };
    for (bool everStarted : {false, true}) {
        if (everStarted) {
            start(kBufferA, 3);
            call(0x1423, 0, 0x0E, 1);  // board B: type 0Eh from port 6 on IRQ 7
            call(0x1426, 0, 0x0C, 1);
            call(0x1421, 0, 0x0F, 1);
            call(0x1422, 0, 0x7F, 1);
            portTable[6]->base = 0x3F8;
            stop();
        }
        const auto vectors = vectorTable();
        const u8 imr = pc.machine().pic().registers().imr;
        const u16 freeBlocks = call(0x0011).cx;
        for (const Taking& t : kTaking) {
            SCOPED_TRACE(std::string(t.name) + (everStarted ? " after a stop" : " before the start"));
            EXPECT_EQ(call(t.ax, 0, t.cx, t.dx).al(), 0xFF) << "refused";
            EXPECT_TRUE(vectorTable() == vectors);
            EXPECT_EQ(pc.machine().pic().registers().imr, imr);
            EXPECT_EQ(call(0x0011).cx, freeBlocks) << "no block taken";
            EXPECT_NE(portTable[t.dx & 0xFF]->state, 1);
        }
        EXPECT_EQ(pc.uart(0x3F8).registers().ier, 0) << "the UART left alone";
    }
}
