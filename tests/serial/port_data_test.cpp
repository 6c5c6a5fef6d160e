// The port data services through the service interrupt, with a peer on COM1's line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/peer.h"
#include "tests/support/driver_rig.h"
#include "tests/support/thre_rules.h"

namespace {

using rig::Driver;
using sim::kMillisecond;
namespace code = rig::code;

using rig::Com1;
using rig::kCom1;
using rig::pattern;

TEST(SendBlock, CountsDownOneByteAtATimeInOrder) {
    Com1 c;
    EXPECT_EQ(c.send("abc", 0x100), 0);
    EXPECT_LE(c.rec().txLeft, 3);
    EXPECT_TRUE(c.d.uart(kCom1).transmitting()) << "the transmitter has the first byte at once";

    // Every value the countdown takes on the way, as a program polling SendCount sees it.
    std::string seen;
    // Only changes are recorded, so a value that is skipped, repeated later or counted upwards
    // alters the string. The first poll must still read 3 although the transmitter already has a
    // byte. The bound of 10000 polls ends the loop if the count never reaches 0.
    for (int i = 0; i < 10000 && (seen.empty() || seen.back() != 0); ++i) {
        const u16 n = c.d.call({.ax = code::kSendCount, .dx = 0}).ax;
        if (seen.empty() || seen.back() != char(n)) seen.push_back(char(n));
        platform::relax();
    }
    // The length is given because the string would otherwise end at its own final zero.
    EXPECT_EQ(seen, std::string("\3\2\1\0", 4));
    ASSERT_TRUE(c.sendDone());
    EXPECT_EQ(c.peer.receivedText(), "abc");
}

// The block's offset wraps within its segment, as 16-bit address arithmetic does.
TEST(SendBlock, OffsetPastFFFFContinuesAtOffsetZero) {
    Com1 c;
    rig::fill(FarPtr{0x0000, rig::kUserSegment + 0x1000}, "!!");  // what a carry into the segment would send
    // w and x lie at FFFEh and FFFFh, y and z at 0000h and 0001h of the same segment. A carry
    // would add 1000h paragraphs, which is 64 KB, and send the "!!" placed there.
    ASSERT_EQ(c.send("wxyz", 0xFFFE), 0);
    ASSERT_TRUE(c.sendDone());
    EXPECT_EQ(c.peer.receivedText(), "wxyz");
}

TEST(SendBlock, ZeroBytesSendsNothing) {
    Com1 c;
    // An empty block is accepted with 0, not refused with FFFFh, and the count stays at 0.
    EXPECT_EQ(c.send(""), 0);
    EXPECT_EQ(c.rec().txLeft, 0);
    c.d.idle(10 * kMillisecond);
    EXPECT_TRUE(c.peer.received().empty());
}

TEST(SendBlock, WaitsForTheSendUnderWay) {
    Com1 c;
    const std::string first = pattern(300, 1), second = pattern(200, 2);
    ASSERT_EQ(c.send(first, 0), 0);
    // The second block goes to offset 1000h so that filling it cannot overwrite the first, which
    // is still being sent from offset 0.
    ASSERT_EQ(c.send(second, 0x1000), 0);
    // Two bytes may still be inside the UART at this moment, one in the holding register and one
    // in the shift register.
    EXPECT_GE(c.peer.received().size(), first.size() - 2) << "returned only once the first block was handed over";
    ASSERT_TRUE(c.sendDone());
    EXPECT_EQ(c.peer.receivedText(), first + second);
}

TEST(SendBlock, RefusedOnAPortThatIsNotOpen) {
    Com1 c;
    ASSERT_EQ(c.d.close(0).ax, 0);
    rig::fill(rig::userBytes(), "xyz");
    EXPECT_EQ(c.d.sendBlock(0, rig::userBytes(), 3), 0xFFFF);
    EXPECT_EQ(c.rec().txLeft, 0);
    // The refused call must leave nothing behind that a resume could pick up and send.
    c.d.call({.ax = code::kSendResume, .dx = 0});
    EXPECT_EQ(c.rec().txLeft, 0);
    c.d.idle(5 * kMillisecond);
    EXPECT_TRUE(c.peer.received().empty());
    EXPECT_EQ(c.d.sendBlock(1, rig::userBytes(), 3), 0xFFFF) << "port 1 has no UART on this machine";
}

TEST(SendBlock, RefusedWhileThePeersXoffHoldsThePort) {
    Com1 c;
    ASSERT_EQ(c.d.call({.ax = code::kFlowEnable, .bx = 0, .cx = 0, .dx = 0x0200}).al(), 0);  // transmit side
    c.peer.send(sim::Peer::kXoff);
    // The XOFF needs time to cross the line and be handled, so the test waits for the held flag
    // before it sends.
    ASSERT_TRUE(c.d.idleUntil([&] { return (c.rec().flow & txHeld) != 0; }, 10 * kMillisecond));
    EXPECT_EQ(c.send("held"), 0xFFFF);
    EXPECT_EQ(c.rec().txLeft, 0);
    EXPECT_EQ(u32(c.rec().rxBytes), 0u) << "XOFF is a command, not data";
    c.peer.send(sim::Peer::kXon);
    ASSERT_TRUE(c.d.idleUntil([&] { return (c.rec().flow & txHeld) == 0; }, 10 * kMillisecond));
    EXPECT_EQ(c.send("free"), 0);
    ASSERT_TRUE(c.sendDone());
    // The refused "held" was not queued for later: after the XON only the new block arrives.
    EXPECT_EQ(c.peer.receivedText(), "free");
}

TEST(SendBlock, HandshakeMustHoldToStart) {
    Com1 c({.handshake = sim::modem::kCts});
    // The peer raises DSR and DCD but leaves CTS low, the one line this port's handshake asks for.
    c.peer.setLines(sim::modem::kDsr | sim::modem::kDcd);
    EXPECT_EQ(c.send("no"), 0xFFFF);
    EXPECT_EQ(c.rec().txLeft, 0);
    c.peer.setLines(sim::Peer::kReadyLines);
    EXPECT_EQ(c.send("yes"), 0);
    ASSERT_TRUE(c.sendDone());
    EXPECT_EQ(c.peer.receivedText(), "yes");
}

// The parameter is the UART's quirk setting, so the cancel tests run once for each entry of
// test::kThreRules.
class SendCancel : public testing::TestWithParam<u8> {};

TEST_P(SendCancel, StopsTheBlockWithoutAnotherByte) {
    Com1 c({.quirks = GetParam()});
    ASSERT_EQ(c.send(pattern(500)), 0);
    // Ten bytes out of 500 put the cancel well inside the block.
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.received().size() >= 10; }, 100 * kMillisecond));
    c.d.call({.ax = code::kSendCancel, .dx = 0});
    EXPECT_EQ(c.rec().txLeft, 0);
    const usize atCancel = c.peer.received().size();
    c.d.idle(20 * kMillisecond);
    EXPECT_LE(c.peer.received().size(), atCancel + 2) << "only what the UART already held goes out";
    // Whatever did arrive must be an unbroken start of the block, with no byte skipped or doubled
    // around the cancel.
    EXPECT_EQ(c.peer.receivedText(), pattern(500).substr(0, c.peer.received().size()));
}

TEST_P(SendCancel, EmptiesTheTransmitFifo) {
    Com1 c({.quirks = GetParam()});
    ASSERT_EQ(c.d.fifoOn(0), 1);
    ASSERT_EQ(c.send(pattern(500)), 0);
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.received().size() >= 10; }, 100 * kMillisecond));
    c.d.call({.ax = code::kSendCancel, .dx = 0});
    // Checked before any simulated idling, so the FIFO was emptied by the cancel itself and did
    // not merely drain onto the line.
    EXPECT_EQ(c.d.uart(kCom1).txCount(), 0);
    const usize atCancel = c.peer.received().size();
    c.d.idle(20 * kMillisecond);
    EXPECT_LE(c.peer.received().size(), atCancel + 1) << "at most the byte in the shift register";
}

// The FIFO value in force commonly carries both clear bits (C7h): emptying one direction's FIFO
// must leave the other's bytes alone.
TEST_P(SendCancel, LeavesTheReceiveFifoAlone) {
    Com1 c({.fifo = true, .quirks = GetParam()});
    // The precondition of this test: with both clear bits in the port's FIFO value, a cancel that
    // wrote the value unchanged would wipe the receive side too.
    ASSERT_EQ(c.rec().fifo & (uart::kFcrClearRx | uart::kFcrClearTx), uart::kFcrClearRx | uart::kFcrClearTx);
    ASSERT_EQ(c.send(pattern(500)), 0);
    c.peer.send("hello");
    ASSERT_TRUE(c.d.idleUntil([&] { return !c.peer.sending(); }, 10 * kMillisecond));
    // The five bytes must still sit in the FIFO when the cancel comes. Had the handler fetched
    // them already, the test could not tell whether the cancel spares them.
    ASSERT_EQ(c.d.uart(kCom1).rxCount(), 5) << "below the trigger, before the time-out";
    c.d.call({.ax = code::kSendCancel, .dx = 0});
    ASSERT_TRUE(c.d.idleUntil([&] { return c.rec().rxBytes == 5; }, 10 * kMillisecond)) << "received bytes lost";
    EXPECT_EQ(c.read(5), "hello");
}

INSTANTIATE_TEST_SUITE_P(ThreRules, SendCancel, testing::ValuesIn(test::kThreRules), test::threRuleName);

TEST(RxFlush, LeavesTheTransmitFifoAlone) {
    Com1 c({.fifo = true});
    const std::string block = pattern(500);
    ASSERT_EQ(c.send(block), 0);
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.received().size() >= 100; }, 100 * kMillisecond));
    // Without bytes waiting in the transmit FIFO the flush would have nothing to damage and the
    // test would prove nothing.
    ASSERT_GT(c.d.uart(kCom1).txCount(), 0);
    EXPECT_EQ(c.d.call({.ax = code::kRxFlush, .dx = 0}).ax, 0);
    ASSERT_TRUE(c.sendDone());
    EXPECT_TRUE(c.peer.receivedText() == block) << "bytes of the block lost";
}

TEST(SendResume, RestartsAHeldSendAndLeavesXonXoffOff) {
    Com1 c;
    ASSERT_EQ(c.d.call({.ax = code::kFlowEnable, .bx = 0, .cx = 0, .dx = 0x0200}).al(), 0);
    const std::string block = pattern(200);
    ASSERT_EQ(c.send(block), 0);
    c.peer.send(sim::Peer::kXoff);
    ASSERT_TRUE(c.d.idleUntil([&] { return (c.rec().flow & txHeld) != 0; }, 10 * kMillisecond));
    // The first idle lets the bytes already in the UART go out. Two counts taken 5 ms apart then
    // show that the block really stands still.
    c.d.idle(5 * kMillisecond);
    const usize held = c.peer.received().size();
    c.d.idle(5 * kMillisecond);
    ASSERT_EQ(c.peer.received().size(), held) << "the XOFF holds the block";
    ASSERT_LT(held, block.size());

    c.d.call({.ax = code::kSendResume, .dx = 0});
    // flow must equal flowOn exactly: the resume clears the held flag and also the transmit side
    // that FlowEnable had set, so a later XOFF is stored as an ordinary byte.
    EXPECT_EQ(c.rec().flow, flowOn);
    ASSERT_TRUE(c.sendDone());
    EXPECT_EQ(c.peer.receivedText(), block) << "nothing lost or doubled";

    c.peer.send(sim::Peer::kXoff);
    ASSERT_TRUE(c.d.idleUntil([&] { return c.rec().rxBytes == 1; }, 10 * kMillisecond)) << "XOFF is data now";
    EXPECT_EQ(c.rec().flow & txHeld, 0);
}

// SendResume while nothing holds the block: its send step must not write into a holding
// register that is still full, which would drop a byte on a 16450.
TEST(SendResume, DuringARunningSendLosesNothing) {
    Com1 c;
    const std::string block = pattern(600);
    ASSERT_EQ(c.send(block), 0);
    // The calls are spread over 40 * 300 us = 12 ms. 600 bytes take some 52 ms even at 115200
    // baud, so all of them fall while the block is going out.
    for (int i = 0; i < 40; ++i) {
        c.d.idle(300 * sim::kMicrosecond);
        c.d.call({.ax = code::kSendResume, .dx = 0});
    }
    ASSERT_TRUE(c.sendDone());
    EXPECT_TRUE(c.peer.receivedText() == block) << "a byte lost or doubled";
    EXPECT_EQ(c.d.uart(kCom1).droppedTxBytes(), 0u);
}

// The largest pool a client can have (56 blocks) holds 57,119 bytes: CX carries them all.
TEST(PortStatus, OpenPortCountsItsChain) {
    Com1 c({.blocks = 56});
    c.peerSends(pattern(57000));
    const Regs r = c.d.call({.ax = code::kPortStatus, .dx = 0});
    EXPECT_EQ(r.ax, 1);
    // 57000 is above 32767, so a count handled as a signed 16-bit number would go wrong here.
    EXPECT_EQ(r.cx, 57000);
    EXPECT_EQ(r.dx, 0);
}

// Records are 62 bytes apart, so rxBytes lies on a 4-byte boundary in even records and on a
// 2-byte one in odd records: the sanitizer build sees both kinds here, single and board ports.
TEST(PortStatus, CountsTheChainOfOddAndEvenRecords) {
    constexpr u16 kBases[] = {0x3F8, 0x2F8, 0x2A0, 0x2A8};
    Driver d(sim::MachineDescription::standard().withUart(0x2F8, 3).withBoard(
        {.type = 8, .irq = 5, .uartBases = {kBases[2], kBases[3]}}));
    kv_bdtype(0, 8);
    // The board's first port is given as twice its number, so 2 * 2 means port 2. Ports 0 and 1
    // stay single ports, 2 and 3 belong to the board.
    kv_bdfirst(0, 2 * 2);
    kv_bdpoll(0, 2);
    for (u8 p = 0; p < 4; ++p) {
        kv_setbase(p, kBases[p]);
        ASSERT_EQ(d.open(p).al(), 0) << "port " << int(p);
        d.line115200(p);
        // Port p receives p + 1 bytes, so the counts 1, 2, 3 and 4 all differ and a count read
        // from another port's record would show.
        for (u8 i = 0; i <= p; ++i) d.receive(d.uart(kBases[p]), u8('a' + i));
    }
    for (u8 p = 0; p < 4; ++p) {
        const Regs r = d.call({.ax = code::kPortStatus, .dx = p});
        EXPECT_EQ(r.ax, 1) << "port " << int(p);
        EXPECT_EQ(r.cx, p + 1) << "port " << int(p);
        EXPECT_EQ(r.dx, 0) << "port " << int(p);
    }
}

TEST(PortStatus, ClosedPortShowsTheUartsDataReady) {
    Driver d;
    // Divisor 12 is 115200 / 12 = 9600 baud, matching the line9600 call below.
    sim::Peer peer(d.machine().scheduler(), d.uart(kCom1), 12);
    d.line9600(0);
    Regs r = d.call({.ax = code::kPortStatus, .dx = 0});
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.cx, 0);
    peer.send("!");
    d.idle(2 * kMillisecond);
    r = d.call({.ax = code::kPortStatus, .dx = 0});
    EXPECT_EQ(r.ax, 0);
    // With the port closed there is no chain to count: CX is 1 because a byte waits in the UART,
    // and was 0 before it came.
    EXPECT_EQ(r.cx, 1);
    EXPECT_EQ(r.dx, 0);
    r = d.call({.ax = code::kPortStatus, .dx = 2});
    EXPECT_EQ(r.cx, 0) << "base 0: no UART, no I/O";
}

// One FlowEnable call followed by one FlowDisable call, with the AL and flow word expected after
// them. When enableAl is not 0 the enable is refused, and flowAfterEnable is not used: the flow
// word must then equal its value from before the call.
struct FlowCase {
    const char* name;
    u8 enableDh;
    u16 low, high;
    u8 enableAl;
    u16 flowAfterEnable;
    u8 disableDh;
    u16 flowAfterDisable;
};

class FlowServices : public testing::TestWithParam<FlowCase> {};

TEST_P(FlowServices, SetAndClearTheMechanisms) {
    const FlowCase& f = GetParam();
    Com1 c;
    const u16 flowBefore = c.rec().flow;
    // BX is the low mark, CX the high mark and DH the mechanisms; DL stays 0 for port 0.
    const Regs e = c.d.call({.ax = code::kFlowEnable, .bx = f.low, .cx = f.high, .dx = u16(f.enableDh << 8)});
    EXPECT_EQ(e.al(), f.enableAl);
    EXPECT_EQ(c.rec().flow, f.enableAl == 0 ? f.flowAfterEnable : flowBefore);
    if (f.enableAl == 0) {
        EXPECT_EQ(u16(c.rec().lowWater), f.low);
        EXPECT_EQ(u16(c.rec().highWater), f.high);
    }
    const Regs x = c.d.call({.ax = code::kFlowDisable, .dx = u16(f.disableDh << 8)});
    EXPECT_EQ(x.al(), 0);
    EXPECT_EQ(c.rec().flow, f.flowAfterDisable);
    // Both marks go to 0 on a disable even if one mechanism stays on, as in BothThenReceiveOff.
    EXPECT_EQ(c.rec().lowWater, 0);
    EXPECT_EQ(c.rec().highWater, 0);
}

// DH bit 0 stands for the receive side (20h in flow) and bit 1 for the transmit side (40h); 01h
// stays set while either is on. So DH = 3 gives 61h, and disabling with DH = 1 leaves 41h. Equal
// marks (10h, 10h) are accepted, while a high mark of 80h below a low one of 100h is refused with
// FDh.
INSTANTIATE_TEST_SUITE_P(
    , FlowServices,
    testing::Values(FlowCase{"ReceiveSide", 0x01, 0x200, 0x800, 0, 0x0021, 0x01, 0x0000},
                    FlowCase{"BothThenReceiveOff", 0x03, 0x200, 0x800, 0, 0x0061, 0x01, 0x0041},
                    FlowCase{"OtherDhBitsIgnored", 0xFE, 0x10, 0x10, 0, 0x0041, 0x02, 0x0000},
                    FlowCase{"HighBelowLowRefused", 0x01, 0x100, 0x80, 0xFD, 0x0000, 0x00, 0x0000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlowControl, RefusedOnAClosedPort) {
    Driver d;
    // The marks 1 and 2 are in order, so it is the closed port that refuses: FFh, not the FDh of
    // bad marks.
    EXPECT_EQ(d.call({.ax = code::kFlowEnable, .bx = 1, .cx = 2, .dx = 0x0100}).al(), 0xFF);
    EXPECT_EQ(d.call({.ax = code::kFlowDisable, .dx = 0x0100}).al(), 0xFF);
    EXPECT_EQ(d.port(0).flow, 0);
}

TEST(RxFlush, OpenPortGetsAFreshOneBlockChain) {
    Com1 c;
    c.peer.send(pattern(3000));
    ASSERT_TRUE(c.d.idleUntil([&] { return c.rec().rxBytes == 3000; }, 1000 * kMillisecond));
    ASSERT_EQ(c.rec().rxBlocks, 3);
    const u16 freeBefore = freeCount;
    EXPECT_EQ(c.d.call({.ax = code::kRxFlush, .dx = 0}).ax, 0);
    EXPECT_EQ(c.rec().rxBlocks, 1);
    EXPECT_EQ(u32(c.rec().rxBytes), 0u);
    // The chain shrinks from three blocks to one, so the pool gains two.
    EXPECT_EQ(freeCount, freeBefore + 2);
    c.peer.send("after");
    ASSERT_TRUE(c.d.idleUntil([&] { return c.rec().rxBytes == 5; }, 10 * kMillisecond)) << "reception goes on";
}

// A chain of most of the pool, flushed while the flood goes on, with the handler cutting in at
// every step the flush takes with interrupts on: the chain keeps exactly an unbroken run of the
// stream's last bytes, every byte the peer sent after the flush among them, and the pool is whole.
TEST(RxFlush, LongChainUnderAFloodKeepsEveryLaterByte) {
    Driver d(sim::MachineDescription::standard().withStress(), 24);
    sim::Peer peer(d.machine().scheduler(), d.uart(kCom1), 1);
    ASSERT_EQ(d.open(0).al(), 0);
    d.line115200(0);
    ASSERT_EQ(d.fifoOn(0), 1);
    const std::string flood = pattern(30000);
    peer.send(flood);
    // At least 20 of the pool's 24 blocks are in the chain, which makes the flush long enough for
    // many bytes to arrive during it.
    ASSERT_TRUE(d.idleUntil([&] { return d.port(0).rxBlocks >= 20; }, 10 * sim::kSecond));
    EXPECT_EQ(d.call({.ax = code::kRxFlush, .dx = 0}).ax, 0);
    // Read straight after the flush: these bytes have yet to be sent, so none of them may be
    // missing at the end.
    const usize sentAfter = peer.queued();
    ASSERT_GT(sentAfter, 1000u) << "the flood must still be arriving";
    ASSERT_TRUE(d.idleUntil([&] { return !peer.sending(); }, 10 * sim::kSecond));
    d.idle(kMillisecond);
    std::string kept;
    for (std::string part; !(part = d.readBlock(0, 0xFFFF)).empty();) kept += part;
    EXPECT_GE(kept.size(), sentAfter);
    // kept may be longer than sentAfter, since bytes that came in during the flush can survive it.
    // What is kept must still match the tail of the flood byte for byte, which rules out a gap or
    // a doubled byte.
    EXPECT_EQ(kept, flood.substr(flood.size() - kept.size()));
    EXPECT_EQ(d.uart(kCom1).overruns(), 0u);
}

TEST(RxFlush, ClosedPortReadsTheReceiveBufferTwice) {
    Driver d;
    sim::Uart& u = d.uart(kCom1);
    ASSERT_EQ(d.fifoOn(0), 1);
    sim::Peer peer(d.machine().scheduler(), u, 12);
    d.line9600(0);
    peer.send("wxyz");
    ASSERT_TRUE(d.idleUntil([&] { return !peer.sending(); }, 10 * kMillisecond));
    const PortRecord before = d.port(0);
    EXPECT_EQ(d.call({.ax = code::kRxFlush, .dx = 0}).ax, 0);
    // Four bytes less two reads leave two. Clearing the FIFO or reading until it was empty would
    // leave 0.
    EXPECT_EQ(u.rxCount(), 2);
    EXPECT_EQ(std::memcmp(&before, &d.port(0), sizeof before), 0) << "no field changes";
}

// Numbers beyond 33 are refused and nothing outside the 34 records is touched.
TEST(PortData, PortNumbersBeyondTheTableAreRefused) {
    Driver d;
    const u8* shared = d.pc().sharedMemory();
    // A copy of the whole shared memory, compared after all the calls, so a stray write anywhere
    // in it is caught and not just one near the records.
    const std::string before(reinterpret_cast<const char*>(shared), platform::kSharedMemorySize);
    struct Refusal {
        u16 ax;
        u16 expectAx;
        u16 mask;
    };
    // mask picks the part of AX that is checked: all of it, AL alone, or nothing for SendCancel
    // and SendResume, where only the memory comparison counts.
    for (const Refusal& f : {Refusal{code::kPortStatus, 0xFFFF, 0xFFFF}, Refusal{code::kSendBlock, 0xFFFF, 0xFFFF},
                             Refusal{code::kSendCount, 0xFFFF, 0xFFFF}, Refusal{code::kRxFlush, 0xFFFF, 0xFFFF},
                             Refusal{code::kFlowEnable, 0x00FF, 0x00FF}, Refusal{code::kFlowDisable, 0x00FF, 0x00FF},
                             Refusal{code::kSendCancel, 0, 0}, Refusal{code::kSendResume, 0, 0}}) {
        for (u8 port : {34, 35, 0xFF}) {
            // DH = 3 with marks 0 and 10h is a request FlowEnable would grant on an open port, and
            // CX gives SendBlock 16 bytes to send, so these calls do not pass merely for having
            // nothing to do.
            const Regs r = d.call({.ax = f.ax, .bx = 0, .cx = 0x10, .dx = u16(0x0300 | port)});
            EXPECT_EQ(r.ax & f.mask, f.expectAx) << std::hex << f.ax << " port " << int(port);
        }
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shared), platform::kSharedMemorySize), before);
}

}  // namespace
