// KVRUN's port on the simulated PC: how it is opened and set up from the options, and what
// closing it gives back.
#include <gtest/gtest.h>

#include "programs/kvrun/port_setup.h"
#include "tests/support/driver_pc.h"

namespace {

constexpr u16 kCom1 = 0x3F8;
// A set bit in the interrupt controller's mask at port 21h blocks its line; IRQ 4 is bit 4, 1 <<
// 4.
constexpr u8 kIrq4Bit = 0x10;

RunOptions optionsFor(u32 rate, FlowControl flow = FlowControl::None, u8 lineBits = 0x03) {
    RunOptions o;
    o.rate = rate;
    o.flow = flow;
    o.lineBits = lineBits;
    return o;
}

TEST(KvrunPort, RatesAboveAndBelowWhatTheBiosSets) {
    struct Case {
        u32 rate;
        u8 lineBits;
        u16 divisor;
    } cases[] = {{115200, 0x03, 1}, {57600, 0x03, 2}, {38400, 0x1A, 3}, {19200, 0x07, 6}, {9600, 0x03, 12}, {2400, 0x0B, 48}};
    // The divisor is 115200 over the rate: 38400 gives 3, 2400 gives 48. The line bits vary along
    // with it, so a setup that kept 8N1 would fail.
    for (const Case& c : cases) {
        test::DriverPc pc;
        const RunOptions o = optionsFor(c.rate, FlowControl::None, c.lineBits);
        ASSERT_EQ(openPort(o, 8), PortSetup::Ready) << c.rate;
        const sim::Uart::Registers& regs = pc.uart(kCom1).registers();
        EXPECT_EQ(regs.dl, c.divisor) << c.rate;
        // Bit 7 of the line control register switches the first two ports to the divisor.
        // Comparing the whole register also proves that this bit was cleared again after the
        // divisor was written.
        EXPECT_EQ(regs.lcr, c.lineBits) << c.rate;
        closePort(o);
    }
}

TEST(KvrunPort, OpenWithTheFifoOnAndTheTerminalReady) {
    test::DriverPc pc;
    const RunOptions o = optionsFor(115200);
    ASSERT_EQ(openPort(o, 8), PortSetup::Ready);
    EXPECT_EQ(pc.record(0).state, kPortOpen);
    EXPECT_EQ(pc.record(0).handshake, 0);
    EXPECT_EQ(pc.record(0).flow, 0);
    EXPECT_TRUE(pc.uart(kCom1).fifoOn());
    EXPECT_EQ(pc.record(0).fifo, 0x87);
    EXPECT_EQ(pc.uart(kCom1).registers().mcr & 0x03, 0x03) << "DTR and RTS";
    closePort(o);
}

TEST(KvrunPort, CtsFlowIsTheSendHandshake) {
    test::DriverPc pc;
    const RunOptions o = optionsFor(9600, FlowControl::Cts);
    ASSERT_EQ(openPort(o, 8), PortSetup::Ready);
    // CTS shows up in handshake alone and XON/XOFF in flow, so each test also checks that the
    // other field stays 0.
    EXPECT_EQ(pc.record(0).handshake, 0x10);
    EXPECT_EQ(pc.record(0).flow, 0);
    closePort(o);
}

// XOFF at three quarters of the pool's room, XON at a quarter; the XOFF mark stays far
// enough below 32767, where the driver's signed comparison turns over.
TEST(KvrunPort, XonXoffWaterMarksFollowThePool) {
    struct Case {
        int blocks;
        i16 high, low;
    } cases[] = {{8, 6120, 2040}, {1, 765, 255}, {32, 24480, 8160}, {60, 24576, 8192}};
    // A block counts for 1020 bytes: 8 blocks give 8160, with marks at 6120 and 2040. Sixty blocks
    // would give 61200 and a high mark of 45900, which i16 cannot hold, so the room is capped at
    // 32768 and the marks stop at 24576 and 8192.
    for (const Case& c : cases) {
        // The simulated PC and openPort get the same block count, since the marks are worked out
        // from the number passed to openPort.
        test::DriverPc pc(sim::MachineDescription::standard(), c.blocks);
        const RunOptions o = optionsFor(9600, FlowControl::XonXoff);
        ASSERT_EQ(openPort(o, c.blocks), PortSetup::Ready);
        EXPECT_EQ(pc.record(0).flow, flowOn | rxXonXoff | txXonXoff) << c.blocks;
        EXPECT_EQ(pc.record(0).highWater, c.high) << c.blocks;
        EXPECT_EQ(pc.record(0).lowWater, c.low) << c.blocks;
        closePort(o);
    }
}

// At a fast rate the room kept for what still arrives after XOFF decides the mark, and the
// driver holds the peer by the port's room too; a pool that cannot keep that room and still
// work is refused, with nothing opened.
TEST(KvrunPort, XonXoffMarksKeepRoomForTheRate) {
    struct Case {
        u32 rate;
        int blocks;
        bool accepted;
        i16 high;
        u16 room;
    } cases[] = {{115200, 1, false, 0, 0},  {115200, 2, true, 855, 1184}, {115200, 16, true, 12240, 1184},
                 {57600, 1, true, 411, 608}, {9600, 1, true, 765, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " baud, " << c.blocks << " blocks");
        test::DriverPc pc(sim::MachineDescription::standard(), c.blocks);
        const RunOptions o = optionsFor(c.rate, FlowControl::XonXoff);
        const PortSetup setup = openPort(o, c.blocks);
        if (!c.accepted) {
            EXPECT_EQ(setup, PortSetup::PoolTooSmall);
            EXPECT_NE(pc.record(0).state, kPortOpen);
            EXPECT_EQ(pc.poolFree(), c.blocks) << "nothing taken";
            continue;
        }
        ASSERT_EQ(setup, PortSetup::Ready);
        EXPECT_EQ(pc.record(0).highWater, c.high);
        EXPECT_EQ(pc.record(0).lowWater, c.high / 3);
        EXPECT_EQ(pc.record(0).rxRoom, c.room);
        closePort(o);
    }
}

TEST(KvrunPort, FifoOffRunsTheChildWithoutIt) {
    for (const bool fifoBefore : {false, true}) {
        test::DriverPc pc;
        platform::outb(kCom1 + 2, fifoBefore ? 0x01 : 0x00);
        RunOptions o = optionsFor(115200);
        o.fifo = false;
        ASSERT_EQ(openPort(o, 8), PortSetup::Ready);
        EXPECT_FALSE(pc.uart(kCom1).fifoOn());
        EXPECT_EQ(pc.record(0).fifo, 0);
        closePort(o);
        EXPECT_EQ(pc.uart(kCom1).fifoOn(), fifoBefore) << "as it was";
    }
}

TEST(KvrunPort, RefusalsLeaveThePortClosed) {
    test::DriverPc pc;
    EXPECT_EQ(openPort(optionsFor(1234), 8), PortSetup::NoRate);
    EXPECT_NE(pc.record(0).state, kPortOpen);

    RunOptions com2 = optionsFor(9600);
    com2.port = 1;
    EXPECT_EQ(openPort(com2, 8), PortSetup::NoUart);
    EXPECT_NE(pc.record(1).state, kPortOpen);

    // The port is opened past KVRUN here, so openPort must refuse it, and the test itself has to
    // close it.
    ASSERT_EQ(pc.open(0), 0);
    EXPECT_EQ(openPort(optionsFor(9600), 8), PortSetup::Refused) << "already open";
    pc.close(0);
}

// The driver's close masks the port's IRQ and leaves the FIFO on: KVRUN puts both back as
// the PC had them, for whatever runs after it.
TEST(KvrunPort, CloseGivesBackTheMaskBitAndTheFifo) {
    for (const bool unmaskedBefore : {false, true}) {
        for (const bool fifoBefore : {false, true}) {
            test::DriverPc pc;
            const u8 mask = platform::inb(0x21);
            // Only the IRQ 4 bit is changed; the other lines keep the mask the PC started with.
            platform::outb(0x21, unmaskedBefore ? u8(mask & ~kIrq4Bit) : u8(mask | kIrq4Bit));
            platform::outb(kCom1 + 2, fifoBefore ? 0x01 : 0x00);
            // Read back after the setup, so the last comparison covers the whole mask byte and
            // catches a close that disturbs another IRQ's bit.
            const u8 before = platform::inb(0x21);

            const RunOptions o = optionsFor(115200);
            ASSERT_EQ(openPort(o, 8), PortSetup::Ready);
            EXPECT_EQ(platform::inb(0x21) & kIrq4Bit, 0) << "unmasked while open";
            closePort(o);
            EXPECT_EQ(platform::inb(0x21), before) << "unmasked before: " << unmaskedBefore;
            EXPECT_EQ(pc.uart(kCom1).fifoOn(), fifoBefore) << "FIFO on before: " << fifoBefore;
            EXPECT_NE(pc.record(0).state, kPortOpen);
        }
    }
}

}  // namespace
