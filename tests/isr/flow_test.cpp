// Flow control as the handler applies it: XOFF at highWater and XON at lowWater to a peer that
// floods the port, the peer's XOFF and XON on a block under way, and the CTS handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/peer.h"
#include "tests/support/driver_rig.h"
#include "tests/support/eager_uart.h"
#include "tests/support/thre_rules.h"

namespace {

using sim::kMillisecond;
using sim::Peer;
namespace code = rig::code;

using rig::Com1;
using rig::pattern;
constexpr u8 kReceiveSide = 0x01, kTransmitSide = 0x02;

usize countOf(const Peer& peer, u8 c) {
    return usize(std::count_if(peer.received().begin(), peer.received().end(),
                               [c](const Peer::Received& r) { return r.data == c; }));
}

// A sender without pace (an emulator's line) keeps a byte waiting at every look at LSR: the
// XOFF must still go out as the count reaches highWater, or the chain outgrows the pool. The
// program reads slowly; with the FIFO off and on, nothing is lost.
class UnpacedFlow : public testing::TestWithParam<u16> {};

TEST_P(UnpacedFlow, XoffStopsTheSenderBeforeThePoolRunsOut) {
    rig::Driver d(sim::MachineDescription::bare(), 4);
    test::EagerUart& com1 = d.attach<test::EagerUart>(rig::kCom1, u8(4));
    ASSERT_EQ(d.open(0).al(), 0);
    d.line115200(0);
    if (GetParam() != 0) {
        ASSERT_EQ(d.fifoOn(0, GetParam()), 1);
    }
    ASSERT_EQ(d.call({.ax = code::kFlowEnable, .bx = 500, .cx = 2000, .dx = kReceiveSide << 8}).al(), 0);
    const std::string flood = pattern(20000);
    com1.send(flood);
    std::string got;
    for (int round = 0; round < 2000 && got.size() < flood.size(); ++round) {
        d.idle(sim::kMillisecond);
        got += d.readBlock(0, 300);
    }
    EXPECT_EQ(got.size(), flood.size());
    EXPECT_TRUE(got == flood) << "in order";
}

INSTANTIATE_TEST_SUITE_P(, UnpacedFlow, testing::Values(u16(0), rig::kFifoTrigger14),
                         [](const auto& info) { return std::string(info.param == 0 ? "FifoOff" : "Trigger14"); });

// XOFF goes out when the stored count reaches highWater, once; XON when reading brings it down
// to lowWater, once. The peer here ignores both and floods on.
TEST(ReceiveFlow, XoffAtHighWaterXonAtLowWater) {
    Com1 c;
    ASSERT_EQ(c.flowEnable(kReceiveSide, 100, 500), 0);
    const sim::Time start = c.d.machine().now();
    const std::string flood = pattern(2000);
    c.peer.send(flood);
    ASSERT_TRUE(c.d.idleUntil([&] { return !c.peer.sending(); }, 1000 * kMillisecond));
    c.d.idle(kMillisecond);
    ASSERT_EQ(u32(c.rec().rxBytes), 2000u);
    ASSERT_EQ(countOf(c.peer, Peer::kXoff), 1u);
    EXPECT_EQ(countOf(c.peer, Peer::kXon), 0u);
    // The XOFF left as the 500th byte was stored, so it reached the peer one character later.
    const sim::Time ct = c.peer.characterTime();
    const sim::Time xoffAt = c.peer.received().front().at - start;
    EXPECT_GE(xoffAt, 501 * ct);
    EXPECT_LE(xoffAt, 502 * ct);

    std::string got = c.read(1899);  // 101 left: still above lowWater
    ASSERT_EQ(got.size(), 1899u);
    c.d.idle(kMillisecond);
    EXPECT_EQ(countOf(c.peer, Peer::kXon), 0u);
    got += c.read(1);  // 100 left
    ASSERT_TRUE(c.d.idleUntil([&] { return countOf(c.peer, Peer::kXon) == 1; }, 2 * kMillisecond));
    EXPECT_EQ(c.rec().flow & xoffSent, 0);
    got += c.read(200);
    c.d.idle(kMillisecond);
    EXPECT_EQ(countOf(c.peer, Peer::kXon), 1u);
    EXPECT_EQ(got, flood);
}

// While a block is under way the transmitter never idles; the XOFF still goes out between two
// of the block's bytes, within a FIFO of highWater, and the block arrives whole around it.
class FullDuplexFlow : public testing::TestWithParam<bool> {};

TEST_P(FullDuplexFlow, XoffGoesOutDuringASend) {
    Com1 c({.blocks = 16, .fifo = GetParam()});
    ASSERT_EQ(c.flowEnable(kReceiveSide, 100, 500), 0);
    const std::string block = pattern(4000);
    ASSERT_EQ(c.send(block), 0);
    const sim::Time start = c.d.machine().now();
    c.peer.send(pattern(2000));
    ASSERT_TRUE(c.d.idleUntil([&] { return countOf(c.peer, Peer::kXoff) == 1; }, 500 * kMillisecond));
    const sim::Time ct = c.peer.characterTime();
    EXPECT_LE(c.d.machine().now() - start, (501 + 2 + 17) * ct) << "XOFF waited for the block";
    EXPECT_GT(c.rec().txLeft, 1000) << "the block is still under way";
    ASSERT_TRUE(c.sendDone());
    std::string sent = c.peer.receivedText();
    std::erase(sent, char(Peer::kXoff));
    EXPECT_TRUE(sent == block) << "the XOFF took no byte's place";
}

INSTANTIATE_TEST_SUITE_P(, FullDuplexFlow, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Fifo" : "NoFifo"); });

// A service that drops xoffSent pays the XON it stood for: otherwise nothing would ever tell the
// stopped peer to go on.
struct DebtCase {
    const char* name;
    rig::Call call;
};

class XonOwed : public testing::TestWithParam<DebtCase> {};

TEST_P(XonOwed, IsSentWhenAServiceDropsIt) {
    Com1 c;
    c.peer.honourXonXoff(true);
    ASSERT_EQ(c.flowEnable(kReceiveSide, 100, 500), 0);
    c.peer.send(pattern(3000));
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.stoppedByXoff(); }, 100 * kMillisecond));
    c.d.idle(10 * kMillisecond);
    const usize left = c.peer.queued();
    ASSERT_GT(left, 0u) << "the peer still has bytes to send";

    c.d.call(GetParam().call);
    EXPECT_EQ(countOf(c.peer, Peer::kXon), 0u) << "not yet on the line";
    ASSERT_TRUE(c.d.idleUntil([&] { return !c.peer.stoppedByXoff(); }, 2 * kMillisecond)) << "no XON";
    EXPECT_EQ(countOf(c.peer, Peer::kXon), 1u);
    c.d.idle(5 * kMillisecond);
    EXPECT_LT(c.peer.queued(), left) << "the peer goes on sending";
}

// At 110 baud a full transmit FIFO takes longer to drain than the service waits for it: the XON
// cannot go out then, and must stay owed until a read pays it.
TEST_P(XonOwed, StaysOwedWhileTheTransmitterCannotTakeIt) {
    Com1 c({.fifo = true});
    constexpr u16 k110Baud = 1047;
    c.d.int14(0x00, rig::kLine8N1, 0);
    c.peer.setLine(k110Baud, rig::kLine8N1);
    c.peer.honourXonXoff(true);
    ASSERT_EQ(c.flowEnable(kReceiveSide, 0, 0x8000), 0);  // the first byte stored sends XOFF
    c.peer.send(pattern(20));
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.stoppedByXoff(); }, 2000 * kMillisecond));
    ASSERT_EQ(c.send(pattern(20, 1)), 0);
    c.d.idle(200 * kMillisecond);  // the first byte leaves and the transmit FIFO fills
    ASSERT_EQ(c.d.uart(rig::kCom1).txCount(), sim::Uart::kFifoSize - 2);

    c.d.call(GetParam().call);
    c.d.idle(3000 * kMillisecond);  // what was sent drains, the XON not among it
    ASSERT_EQ(countOf(c.peer, Peer::kXon), 0u) << "the fixture meant the transmitter to be too slow for the XON";
    ASSERT_TRUE(c.peer.stoppedByXoff());
    EXPECT_NE(c.rec().flow & xoffSent, 0) << "the XON is no longer owed";

    c.read(100);
    ASSERT_TRUE(c.d.idleUntil([&] { return !c.peer.stoppedByXoff(); }, 200 * kMillisecond)) << "no XON";
    EXPECT_EQ(countOf(c.peer, Peer::kXon), 1u);
    EXPECT_EQ(c.rec().flow & xoffSent, 0);
}

INSTANTIATE_TEST_SUITE_P(, XonOwed,
                         testing::Values(DebtCase{"RxFlush", {.ax = code::kRxFlush, .dx = 0}},
                                         DebtCase{"FlowDisable", {.ax = code::kFlowDisable, .dx = 0x0100}},
                                         DebtCase{"FlowEnable", {.ax = code::kFlowEnable, .bx = 100, .cx = 500, .dx = 0x0100}},
                                         DebtCase{"SendResume", {.ax = code::kSendResume, .dx = 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A flush that owes the peer an XON sends it only once the transmitter has drained, and the
// port goes on receiving meanwhile: what arrives after the chain was emptied is new data, kept
// in order, and nothing received before the flush comes back. The peer ignores XOFF.
TEST(ReceiveFlow, FlushKeepsWhatArrivesWhileItsXonWaits) {
    Com1 c({.blocks = 16, .fifo = true});
    usize received = 0;
    c.d.uart(rig::kCom1).watchReceived([](void* count, u8) { ++*static_cast<usize*>(count); }, &received);
    ASSERT_EQ(c.flowEnable(kReceiveSide, 100, 500), 0);
    const std::string flood = pattern(3000);
    c.peer.send(flood);
    ASSERT_TRUE(c.d.idleUntil([&] { return (c.rec().flow & xoffSent) != 0; }, 100 * kMillisecond));
    ASSERT_EQ(c.send(pattern(64)), 0);
    c.d.idle(2 * c.peer.characterTime());  // the transmit FIFO fills

    const usize before = received;
    c.d.call({.ax = code::kRxFlush, .dx = 0});
    ASSERT_GT(received, before) << "the XON waited for no transmitter: nothing arrived during the flush";
    EXPECT_EQ(c.rec().flow & xoffSent, 0) << "the XON went out";
    std::string got;
    while (c.peer.sending()) {
        c.d.idle(kMillisecond);
        got += c.read(1000);
    }
    c.d.idle(kMillisecond);  // the FIFO's time-out hands over its last bytes
    got += c.read(1000);
    EXPECT_TRUE(got == flood.substr(before)) << got.size() << " bytes kept of the " << flood.size() - before
                                             << " received from the flush on";
}

// A highWater of 8000h or more is negative: the first stored byte already sends XOFF.
TEST(ReceiveFlow, NegativeHighWaterThrottlesAtOnce) {
    Com1 c;
    ASSERT_EQ(c.flowEnable(kReceiveSide, 0, 0x8000), 0);
    c.peer.send("a");
    ASSERT_TRUE(c.d.idleUntil([&] { return countOf(c.peer, Peer::kXoff) == 1; }, 2 * kMillisecond));
    EXPECT_EQ(u32(c.rec().rxBytes), 1u);
}

// A block that starts as the previous one's last byte is still leaving, while a received byte
// sends XOFF into the free holding register: the block's first byte must not be written over it.
// The byte arrives at every moment around the start, a quarter of a microsecond apart.
TEST(ReceiveFlow, BlockStartLosesNoXoffJustWritten) {
    for (sim::Time lead = 0; lead < 40 * sim::kMicrosecond; lead += 250) {
        SCOPED_TRACE(testing::Message() << "byte complete " << lead << " ns before the sends");
        Com1 c;
        ASSERT_EQ(c.flowEnable(kReceiveSide, 0, 1), 0);  // the first byte sends XOFF
        c.peer.send("x");
        c.d.idle(c.peer.characterTime() - lead);
        ASSERT_EQ(c.send("A"), 0);
        ASSERT_EQ(c.send("B", 16), 0);  // "A" is still leaving: another place
        ASSERT_TRUE(c.sendDone());
        std::string got = c.peer.receivedText();
        ASSERT_EQ(countOf(c.peer, Peer::kXoff), 1u) << "XOFF lost";
        std::erase(got, char(Peer::kXoff));
        ASSERT_EQ(got, "AB");
    }
}

// SendCancel empties the transmit FIFO while an XOFF still waits in it: the peer hears the XOFF
// all the same, and no byte of the block follows.
class SendCancelFlow : public testing::TestWithParam<u8> {};

TEST_P(SendCancelFlow, KeepsAnXoffWaitingInTheFifo) {
    Com1 c({.fifo = true, .quirks = GetParam()});
    ASSERT_EQ(c.flowEnable(kReceiveSide, 0, 1), 0);  // the first byte sends XOFF
    const std::string block = pattern(500);
    ASSERT_EQ(c.send(block), 0);
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.received().size() >= 100; }, 100 * kMillisecond));
    c.peer.send("x");
    ASSERT_TRUE(c.d.idleUntil([&] { return (c.rec().flow & xoffSent) != 0; }, kMillisecond));
    ASSERT_GT(c.d.uart(rig::kCom1).txCount(), 0) << "the XOFF is still in the FIFO";
    c.d.call({.ax = code::kSendCancel, .dx = 0});
    ASSERT_TRUE(c.sendDone());
    c.d.idle(kMillisecond);
    EXPECT_EQ(countOf(c.peer, Peer::kXoff), 1u) << "XOFF lost";
    std::string got = c.peer.receivedText();
    std::erase(got, char(Peer::kXoff));
    EXPECT_TRUE(block.starts_with(got)) << "no byte of the block after the cancel";
}

INSTANTIATE_TEST_SUITE_P(ThreRules, SendCancelFlow, testing::ValuesIn(test::kThreRules), test::threRuleName);

// Water marks at which the count already stands at highWater with nothing held: XOFF still waits
// for a stored byte, since only a reader's take of one sends the XON. An XOFF sent on an empty
// chain would stop an honouring peer for good.
struct LowMarks {
    const char* name;
    u8 enable;
    u16 low, high;
    u8 disable;  // mechanisms FlowDisable then switches off, 0 for none
};

class EmptyChainFlow : public testing::TestWithParam<LowMarks> {};

TEST_P(EmptyChainFlow, NoXoffUntilAByteIsHeld) {
    const LowMarks& m = GetParam();
    Com1 c;
    c.peer.honourXonXoff(true);
    ASSERT_EQ(c.flowEnable(m.enable, m.low, m.high), 0);
    if (m.disable != 0) {
        ASSERT_EQ(c.d.call({.ax = code::kFlowDisable, .dx = u16(m.disable << 8)}).al(), 0);
    }
    ASSERT_EQ(c.send("hello"), 0);
    ASSERT_TRUE(c.sendDone());
    EXPECT_EQ(c.peer.receivedText(), "hello") << "an XOFF with nothing received";

    // Byte by byte: each stored byte stops the peer, each take lets it go on.
    c.peer.clearReceived();
    c.peer.send("abc");
    std::string got;
    for (sim::Time end = c.d.machine().now() + 100 * kMillisecond; got.size() < 3 && c.d.machine().now() < end;) {
        got += c.read(1);
        c.d.idle(kMillisecond);
    }
    EXPECT_EQ(got, "abc") << "the peer was left stopped";
    EXPECT_FALSE(c.peer.stoppedByXoff());
    EXPECT_EQ(countOf(c.peer, Peer::kXoff), countOf(c.peer, Peer::kXon));
}

INSTANTIATE_TEST_SUITE_P(, EmptyChainFlow,
                         testing::Values(LowMarks{"BothZero", kReceiveSide, 0, 0, 0},
                                         LowMarks{"NegativeHighWater", kReceiveSide, 0, 0x8000, 0},
                                         LowMarks{"LeftByFlowDisable", kReceiveSide | kTransmitSide, 100, 500, kTransmitSide}),
                         [](const auto& info) { return std::string(info.param.name); });

// 1 MB from a peer that honours XON/XOFF, read slower than it arrives: every byte, in order.
class HonouredFlow : public testing::TestWithParam<bool> {};

TEST_P(HonouredFlow, NothingLostOverAMegabyte) {
    Com1 c({.blocks = 16, .fifo = GetParam()});
    c.peer.honourXonXoff(true);
    ASSERT_EQ(c.flowEnable(kReceiveSide, 1024, 4096), 0);
    const std::string flood = pattern(1 << 20);
    c.peer.send(flood);
    std::string got;
    got.reserve(flood.size());
    u32 mostHeld = 0;
    // 256 bytes every 30 ms is about 8.5 KB/s, below the line's 11.5 KB/s.
    for (sim::Time end = c.d.machine().now() + 200 * sim::kSecond; got.size() < flood.size() && c.d.machine().now() < end;) {
        mostHeld = std::max(mostHeld, u32(c.rec().rxBytes));
        got += c.read(256);
        c.d.idle(30 * kMillisecond);
    }
    ASSERT_EQ(got.size(), flood.size());
    EXPECT_TRUE(got == flood) << "a byte lost, doubled or out of order";
    EXPECT_GT(countOf(c.peer, Peer::kXoff), 10u) << "the reader was slower: flow control engaged";
    EXPECT_LE(mostHeld, 4096u + 64u) << "the peer stopped within a few characters of XOFF";
    EXPECT_EQ(c.rec().lineStatus & uart::kLsrOverrun, 0);
    c.d.expectPoolWhole();
}

INSTANTIATE_TEST_SUITE_P(, HonouredFlow, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Fifo" : "NoFifo"); });

// A block under way stops when the peer sends XOFF and goes on at XON: nothing lost or doubled.
class TransmitFlow : public testing::TestWithParam<bool> {};

TEST_P(TransmitFlow, PeersXoffStopsTheBlockAndXonResumesIt) {
    Com1 c({.blocks = 16, .fifo = GetParam()});
    ASSERT_EQ(c.flowEnable(kTransmitSide, 0, 0), 0);
    const std::string block = pattern(3000);
    ASSERT_EQ(c.send(block), 0);
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.received().size() >= 1000; }, 500 * kMillisecond));
    c.peer.send(Peer::kXoff);
    ASSERT_TRUE(c.d.idleUntil([&] { return (c.rec().flow & txHeld) != 0; }, 2 * kMillisecond));
    c.d.idle(5 * kMillisecond);  // what the UART held drains
    const usize stopped = c.peer.received().size();
    EXPECT_LE(stopped, 1000u + 2 + 16 + 2) << "stops within the UART's own holding";
    c.d.idle(50 * kMillisecond);
    EXPECT_EQ(c.peer.received().size(), stopped) << "held while XOFF stands";
    EXPECT_GT(c.rec().txLeft, 0);

    c.peer.send(Peer::kXon);
    ASSERT_TRUE(c.sendDone());
    EXPECT_TRUE(c.peer.receivedText() == block) << "nothing lost or doubled";
    EXPECT_EQ(u32(c.rec().rxBytes), 0u) << "XON and XOFF are commands, not data";
}

// A service that drops the peer's XOFF (txHeld) lets the held block go on at once: the
// transmitter is idle, and no transmit-empty interrupt would ever come to restart it.
class HoldDropped : public testing::TestWithParam<DebtCase> {};

TEST_P(HoldDropped, TheHeldBlockGoesOn) {
    Com1 c;
    ASSERT_EQ(c.flowEnable(kTransmitSide, 0, 0), 0);
    const std::string block = pattern(300);
    ASSERT_EQ(c.send(block), 0);
    c.peer.send(Peer::kXoff);
    ASSERT_TRUE(c.d.idleUntil([&] { return (c.rec().flow & txHeld) != 0; }, 10 * kMillisecond));
    c.d.idle(5 * kMillisecond);
    ASSERT_LT(c.peer.received().size(), block.size()) << "the XOFF holds the block";

    c.d.call(GetParam().call);
    EXPECT_EQ(c.rec().flow & txHeld, 0);
    ASSERT_TRUE(c.sendDone(100 * kMillisecond)) << "the block stayed held";
    EXPECT_TRUE(c.peer.receivedText() == block) << "nothing lost or doubled";
}

INSTANTIATE_TEST_SUITE_P(, HoldDropped,
                         testing::Values(DebtCase{"FlowDisable", {.ax = code::kFlowDisable, .dx = 0x0200}},
                                         DebtCase{"FlowEnableReceiveSide", {.ax = code::kFlowEnable, .dx = 0x0100}},
                                         DebtCase{"FlowEnableAgain", {.ax = code::kFlowEnable, .dx = 0x0200}},
                                         DebtCase{"SendResume", {.ax = code::kSendResume, .dx = 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The CTS handshake: a block waits while CTS is low and goes on when it rises.
TEST_P(TransmitFlow, CtsHoldsAndReleasesTheBlock) {
    Com1 c({.handshake = sim::modem::kCts, .fifo = GetParam()});
    const std::string block = pattern(3000);
    ASSERT_EQ(c.send(block), 0);
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.received().size() >= 1000; }, 500 * kMillisecond));
    c.peer.setLines(sim::modem::kDsr | sim::modem::kDcd);
    c.d.idle(5 * kMillisecond);
    const usize stopped = c.peer.received().size();
    EXPECT_LE(stopped, 1000u + 2 + 16 + 2);
    c.d.idle(50 * kMillisecond);
    EXPECT_EQ(c.peer.received().size(), stopped) << "held while CTS is low";

    c.peer.setLines(Peer::kReadyLines);
    ASSERT_TRUE(c.sendDone());
    EXPECT_TRUE(c.peer.receivedText() == block) << "nothing lost or doubled";
}

INSTANTIATE_TEST_SUITE_P(, TransmitFlow, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Fifo" : "NoFifo"); });

}  // namespace

namespace {

// The pool is every port's: here another port's chain holds all of it but one block, and the
// port's own highWater is far beyond what the pool can keep. Its flow control holds the peer
// by the room it has left, so a peer that obeys XOFF loses nothing; one that ignores it loses
// bytes, each counted, with the overrun shown; none is invented.
struct PoolHoldCase {
    const char* name;
    bool fifo;
    bool honours;
};
const PoolHoldCase kPoolHold[] = {
    {"NoFifoObeyed", false, true}, {"FifoObeyed", true, true}, {"FifoIgnored", true, false}};

class PoolHold : public testing::TestWithParam<PoolHoldCase> {};

TEST_P(PoolHold, ThePeerIsHeldBeforeThePoolRunsDry) {
    const PoolHoldCase& p = GetParam();
    Com1 c({.blocks = 5, .fifo = p.fifo});
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.d.call({.ax = 0x142B, .dx = u16(0x0100 * (i == 0) | 5)}).ax, 1) << "ChainExtend: port 5 holds a block";
    ASSERT_EQ(freeCount, 1) << "one block free beside COM1's own";
    c.peer.honourXonXoff(p.honours);
    ASSERT_EQ(c.flowEnable(kReceiveSide, 100, 30000), 0);
    const std::string text = pattern(20000);
    c.peer.send(text);
    std::string got;
    // 200 bytes every 40 ms, well below the line's rate.
    for (sim::Time end = c.d.machine().now() + 60 * sim::kSecond;
         (c.peer.sending() || c.rec().rxBytes != 0) && c.d.machine().now() < end;) {
        got += c.read(200);
        c.d.idle(40 * kMillisecond);
    }
    ASSERT_FALSE(c.peer.sending()) << "the text went out";
    got += c.read(0xFFFF);
    const u32 lost = c.rec().rxLost;
    std::printf("%s: %zu of %zu bytes received, %u counted lost, %zu XOFFs\n", p.name, got.size(), text.size(), lost,
                countOf(c.peer, Peer::kXoff));
    EXPECT_EQ(got.size() + lost, text.size()) << "every byte received or counted lost";
    if (p.honours) {
        EXPECT_TRUE(got == text) << "a byte lost, doubled or out of order";
        EXPECT_EQ(c.rec().lineStatus & uart::kLsrOverrun, 0);
        EXPECT_GT(countOf(c.peer, Peer::kXoff), 2u) << "the pool's room held the peer, not highWater";
    } else {
        EXPECT_GT(lost, 0u);
        EXPECT_NE(c.d.int14(0x03, 0, 0).ah() & uart::kLsrOverrun, 0) << "INT 14h status shows the loss";
    }
    c.d.expectPoolWhole();
}

INSTANTIATE_TEST_SUITE_P(, PoolHold, testing::ValuesIn(kPoolHold), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
