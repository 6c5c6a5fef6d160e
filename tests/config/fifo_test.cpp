// FifoOn and FifoOff on UARTs with and without a FIFO, watched at the register level.
#include <gtest/gtest.h>

#include "tests/support/driver_pc.h"
#include "tests/support/driver_rig.h"
#include "tests/support/thre_rules.h"

namespace {

constexpr u16 kCom2 = 0x2F8;
constexpr u16 kFifoOn = 0x142A;
constexpr u16 kFifoOff = 0x1429;

struct FifoCase {
    const char* name;
    sim::UartKind kind;
    u16 code;
    u16 cx;
    u16 ax;         // expected result
    u16 fifo;       // expected field
    bool fifoOn;    // the UART's FIFO afterwards
};

const FifoCase kFifoCases[] = {
    {"OnWith16550A", sim::UartKind::U16550A, kFifoOn, 0x00C7, 1, 0x00C7, true},
    {"OnKeepsTheWholeWord", sim::UartKind::U16550A, kFifoOn, 0x12C1, 1, 0x12C1, true},
    {"OnWith16450", sim::UartKind::U16450, kFifoOn, 0x00C7, 0, 0, false},
    {"OnWith8250", sim::UartKind::U8250, kFifoOn, 0x00C7, 0, 0, false},
    {"OnWithoutEnableBit", sim::UartKind::U16550A, kFifoOn, 0x0006, 0, 0, false},
    {"OffWith16550A", sim::UartKind::U16550A, kFifoOff, 0, 1, 0, false},
    {"OffWith16450", sim::UartKind::U16450, kFifoOff, 0, 0, 0, false},
};

class Fifo : public ::testing::TestWithParam<std::tuple<FifoCase, u8>> {};

TEST_P(Fifo, ResultFieldAndUartAgree) {
    const auto& [c, quirks] = GetParam();
    test::DriverPc pc;
    test::SpiedUart& spy = pc.spy(kCom2, 3, c.kind, quirks);
    ASSERT_EQ(pc.open(1), 0);
    pc.call(kFifoOn, 0, 0x00C7, 1);  // a FIFO left on before, where there is one
    spy.clearLog();

    EXPECT_EQ(pc.call(c.code, 0, c.cx, 1).ax, c.ax);
    EXPECT_EQ(pc.record(1).fifo, c.fifo);
    EXPECT_EQ(spy.uart().fifoOn(), c.fifoOn);
    const auto fcr = spy.writesTo(sim::Uart::kFcr);
    ASSERT_FALSE(fcr.empty());
    // Whenever the FIFO ends up off, the last FIFO control value written is 00h.
    if (c.fifo == 0) {
        EXPECT_EQ(fcr.back().value, 0x00);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Fifo, ::testing::Combine(::testing::ValuesIn(kFifoCases), ::testing::ValuesIn(test::kThreRules)),
                         [](const auto& info) {
                             const u8 quirks = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    test::threRuleName({quirks, info.index});
                         });

// The services that write FCR, under both rules for the transmit-empty interrupt it may raise.
class FifoService : public ::testing::TestWithParam<u8> {};

// After the FIFO comes on, IER is written again with the value it holds: an emulated 16550A
// that delivers the receive time-out only then still does.
TEST_P(FifoService, OnWritesIerAgainAfterTheFifoComesOn) {
    test::DriverPc pc;
    test::SpiedUart& spy = pc.spy(kCom2, 3, sim::UartKind::U16550A, GetParam());
    ASSERT_EQ(pc.open(1), 0);
    const u8 ier = spy.uart().registers().ier;
    ASSERT_NE(ier, 0);
    spy.clearLog();

    ASSERT_EQ(pc.call(kFifoOn, 0, 0x00C7, 1).ax, 1);
    const auto& log = spy.log();
    usize fcrAt = log.size(), ierAt = log.size();
    for (usize i = 0; i < log.size(); ++i) {
        if (log[i].write && log[i].reg == sim::Uart::kFcr) fcrAt = i;
        if (log[i].write && log[i].reg == sim::Uart::kIer) ierAt = i;
    }
    ASSERT_LT(fcrAt, log.size());
    ASSERT_LT(ierAt, log.size());
    EXPECT_GT(ierAt, fcrAt);
    EXPECT_EQ(log[ierAt].value, ier);
    EXPECT_EQ(spy.uart().registers().ier, ier);
}

// Without a FIFO there is nothing to re-arm: IER is left alone.
TEST_P(FifoService, OnLeavesIerAloneWhenThereIsNoFifo) {
    test::DriverPc pc;
    test::SpiedUart& spy = pc.spy(kCom2, 3, sim::UartKind::U16450, GetParam());
    ASSERT_EQ(pc.open(1), 0);
    spy.clearLog();
    ASSERT_EQ(pc.call(kFifoOn, 0, 0x00C7, 1).ax, 0);
    EXPECT_TRUE(spy.writesTo(sim::Uart::kIer).empty());
}

// Turning the FIFO off during a send empties it, and the bytes waiting there are lost with it;
// none other may be. The transmit-empty interrupt that follows must find the port in
// single-byte mode, or it would pour a FIFO's worth into the one holding register.
TEST_P(FifoService, OffDuringASendLosesNoMoreThanTheFifoHeld) {
    struct Request {
        const char* name;
        u16 code, cx, ax;
    };
    const Request requests[] = {
        {"FifoOff", kFifoOff, 0, 1},
        {"FifoOn without enable or DMA mode", kFifoOn, 0x0006, 0},
        {"FifoOn with DMA mode alone, which a 16550A takes for off", kFifoOn, 0x0008, 0},
    };
    for (const Request& req : requests) {
        SCOPED_TRACE(req.name);
        rig::Com1 com1({.fifo = true, .quirks = GetParam()});
        const std::string out = rig::pattern(600);
        ASSERT_EQ(com1.send(out), 0);
        ASSERT_TRUE(com1.d.idleUntil([&] { return com1.rec().txLeft < 400; }, sim::kSecond));
        ASSERT_EQ(com1.d.call({.ax = req.code, .cx = req.cx, .dx = 0}).ax, req.ax);
        ASSERT_TRUE(com1.sendDone());
        com1.d.idle(sim::kMillisecond);

        // What arrived is the block with one run of at most a FIFO's depth cut out of it.
        const std::string got = com1.peer.receivedText();
        ASSERT_LE(got.size(), out.size());
        usize head = 0;
        while (head < got.size() && got[head] == out[head]) ++head;
        const usize cut = out.size() - got.size();
        EXPECT_LE(cut, 16u) << "a FIFO holds 16";
        EXPECT_EQ(got.substr(head), out.substr(head + cut)) << "bytes lost beyond the FIFO's";
    }
}

// FifoOff first writes 01h to learn whether there is a FIFO, which sets a 16550A's receive
// trigger to one byte. A byte waiting below the trigger of 14 then raises received data at
// once: the handler must not take it for 14 bytes, reading the empty FIFO's last byte again
// and again into the chain.
TEST_P(FifoService, OffWithAByteWaitingBelowTheTriggerReceivesItOnce) {
    rig::Com1 com1({.fifo = true, .quirks = GetParam()});
    com1.peer.send("x");
    ASSERT_TRUE(com1.d.idleUntil([&] { return com1.d.uart(rig::kCom1).rxCount() == 1; }, sim::kSecond));
    ASSERT_EQ(com1.d.call({.ax = kFifoOff, .dx = 0}).ax, 1);
    com1.d.idle(sim::kMillisecond);
    EXPECT_EQ(com1.read(100), "x");
}

INSTANTIATE_TEST_SUITE_P(ThreRules, FifoService, ::testing::ValuesIn(test::kThreRules), test::threRuleName);

}  // namespace
