// The receive side of the handler: what it stores, what it does when the pool runs dry, and
// what it records of line errors.
#include <gtest/gtest.h>

#include <string>

#include "sim/peer.h"
#include "tests/support/driver_rig.h"
#include "tests/support/eager_uart.h"

namespace {

using rig::Com1;
using rig::pattern;
using sim::LineError;
namespace code = rig::code;

constexpr u16 kBlockData = kChainBlockEnd - kChainDataStart;  // 1020 bytes per block

// Two blocks: the chain's first and one more. The byte that fills the second block's last
// data position finds no block to follow: it stays uncounted, and every later byte is written
// over it, until reading gives a block back. None goes without a word: each one dropped is
// counted, and the port's line status shows an overrun.
TEST(EmptyPool, OnlyTheLastPositionIsOverwrittenAndReceptionResumes) {
    Com1 c({.blocks = 2});
    const std::string flood = pattern(2 * kBlockData + 60);
    c.peerSends(flood);
    EXPECT_EQ(u32(c.rec().rxBytes), 2u * kBlockData - 1);
    EXPECT_EQ(c.rec().rxBlocks, 2);
    EXPECT_EQ(freeCount, 0);
    EXPECT_EQ(c.rec().rxTailPos, kChainBlockEnd - 1);
    EXPECT_EQ(c.rec().flow & xoffSent, 0) << "no XOFF on the pool's account";
    EXPECT_EQ(c.rec().lineStatus, uart::kLsrOverrun);
    EXPECT_EQ(u32(c.rec().rxLost), flood.size() - (2u * kBlockData - 1)) << "every byte dropped counted";
    EXPECT_NE(c.d.int14(0x03, 0, 0).ah() & uart::kLsrOverrun, 0) << "INT 14h status reports it";

    EXPECT_EQ(c.read(kBlockData), flood.substr(0, kBlockData));
    EXPECT_EQ(freeCount, 1) << "the emptied block went back";
    c.peerSends("Zmore");
    EXPECT_EQ(u32(c.rec().rxBytes), kBlockData - 1 + 5u) << "the byte in the last position now counts";
    EXPECT_EQ(c.rec().rxBlocks, 2);
    EXPECT_EQ(c.read(0xFFFF), flood.substr(kBlockData, kBlockData - 1) + "Zmore");
    EXPECT_EQ(u32(c.rec().rxBytes), 0u);
}

struct LineErrorCase {
    const char* name;
    LineError error;
    u8 bit;
    u32 stored;  // an overrun delivers no byte of its own
};

class LineErrors : public testing::TestWithParam<LineErrorCase> {};

TEST_P(LineErrors, LandInLineStatusUntilTheChainIsReset) {
    const LineErrorCase& e = GetParam();
    Com1 c;
    c.peer.send('a');
    c.peer.send('x', e.error);
    c.peerSends("b");
    EXPECT_EQ(c.rec().lineStatus & e.bit, e.bit);
    EXPECT_EQ(u32(c.rec().rxBytes), 2 + e.stored) << "the byte with the error is stored like any other";
    EXPECT_EQ(c.d.int14(0x03, 0, 0).ah() & e.bit, e.bit) << "INT 14h reports it too";

    c.peerSends("clean");
    EXPECT_EQ(c.rec().lineStatus & e.bit, e.bit) << "kept until the chain is reset";
    EXPECT_EQ(c.d.call({.ax = code::kRxFlush, .dx = 0}).ax, 0);
    EXPECT_EQ(c.rec().lineStatus, 0);
}

// With the FIFO at trigger 14 the handler reads the trigger level's worth without a look at
// LSR each: an error on a byte inside that burst, not at the FIFO's top when the burst began,
// must still be recorded, and one on a byte a later look at LSR passes over too.
TEST_P(LineErrors, InsideAFifoBurstLandInLineStatus) {
    const LineErrorCase& e = GetParam();
    Com1 c({.fifo = true});
    const std::string before = pattern(5), after = pattern(40, 1);
    c.peer.send(before);
    c.peer.send('x', e.error);
    c.peerSends(after);
    EXPECT_EQ(c.rec().lineStatus & e.bit, e.bit);
    EXPECT_EQ(u32(c.rec().rxBytes), before.size() + after.size() + e.stored);
    EXPECT_EQ(c.d.int14(0x03, 0, 0).ah() & e.bit, e.bit) << "INT 14h reports it too";
    EXPECT_EQ(c.read(0xFFFF), before + std::string(e.stored, e.error == LineError::Break ? '\0' : 'x') + after);
}

INSTANTIATE_TEST_SUITE_P(, LineErrors,
                         testing::Values(LineErrorCase{"Parity", LineError::Parity, 0x04, 1},
                                         LineErrorCase{"Framing", LineError::Framing, 0x08, 1},
                                         LineErrorCase{"Break", LineError::Break, 0x10, 1},
                                         LineErrorCase{"Overrun", LineError::Overrun, 0x02, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line with no pace (an emulator's) refills the FIFO as fast as the handler reads it, so an
// interrupt never finds the receiver drained and ends at its pass bound with the cause still
// pending. While the port also sends, a transmit-empty cause holds the UART's line up through
// every read: the 8259 is edge-triggered, and unless the line falls and rises again no
// interrupt ever comes again, and the rest of the block is never read.
class UnpacedLine : public testing::TestWithParam<u16> {};

TEST_P(UnpacedLine, EveryByteOfALongBlockArrivesWhileThePortSends) {
    rig::Driver d(sim::MachineDescription::bare());
    test::EagerUart& com1 = d.attach<test::EagerUart>(rig::kCom1, u8(4));
    ASSERT_EQ(d.open(0).al(), 0);
    d.line115200(0);
    if (GetParam() != 0) {
        ASSERT_EQ(d.fifoOn(0, GetParam()), 1);
    }
    const std::string out = pattern(40, 1);
    rig::fill(rig::userBytes(), out);
    ASSERT_EQ(d.sendBlock(0, rig::userBytes(), u16(out.size())), 0);
    d.idle(2 * sim::kMillisecond);  // part of the block is out: transmit-empty causes come and go
    const std::string block = pattern(4000);
    com1.send(block);
    std::string got;
    for (int round = 0; round < 100 && got.size() < block.size(); ++round) {
        d.idle(sim::kMillisecond);
        got += d.readBlock(0, 0xFFFF);
    }
    EXPECT_EQ(got.size(), block.size());
    EXPECT_TRUE(got == block) << "in order";
}

INSTANTIATE_TEST_SUITE_P(, UnpacedLine, testing::Values(u16(0), u16(0x87), rig::kFifoTrigger14),
                         [](const auto& info) { return std::string(info.param == 0 ? "FifoOff" : info.param == 0x87 ? "Trigger8" : "Trigger14"); });

// The FIFO set-up is the record's, kept from one opening to the next, while another program
// may set the UART's FIFO to a lower trigger level in between. The opening sets it back as the
// record holds it: a burst of the record's level from a FIFO holding fewer would take the last
// byte again for each one missing.
TEST(FifoAcrossOpenings, ALowerTriggerLeftByAnotherProgramIsSetBack) {
    Com1 c({.fifo = true});
    ASSERT_EQ(c.d.call({.ax = code::kPortClose, .dx = 0}).al(), 0);
    platform::outb(rig::kCom1 + uart::kFcr, uart::kFcrEnable);  // trigger level 1
    ASSERT_EQ(c.d.open(0).al(), 0);
    const std::string sent = pattern(40);
    c.peerSends(sent);
    EXPECT_TRUE(c.read(100) == sent) << "each byte once, in order";
}

// Which received characters the transmit side takes as commands.
TEST(FlowCharacters, AreDataUnlessTransmitSideFlowIsOn) {
    Com1 c;
    c.peerSends("\x11\x13");
    EXPECT_EQ(u32(c.rec().rxBytes), 2u);
    EXPECT_EQ(c.rec().flow & txHeld, 0);
    EXPECT_EQ(c.read(2), "\x11\x13");
}

TEST(FlowCharacters, XonEqualToXoffActsAsXoff) {
    Com1 c;
    c.d.call({.ax = code::kSetFlowChar, .cx = 0x13, .dx = 0});  // XON character = XOFF character
    ASSERT_EQ(c.d.call({.ax = code::kFlowEnable, .dx = 0x0200}).al(), 0);
    c.peerSends("\x13");
    EXPECT_NE(c.rec().flow & txHeld, 0);
    c.peerSends("\x13");
    EXPECT_NE(c.rec().flow & txHeld, 0) << "never taken as XON";
    EXPECT_EQ(u32(c.rec().rxBytes), 0u);
}

}  // namespace
