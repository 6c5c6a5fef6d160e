// INT 14h as a BIOS program uses it: requests for the driver's open ports are served from the
// receive chain and the interrupt-driven transmitter, the rest go to the BIOS.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/driver_pc.h"

namespace {

constexpr u8 kInit = 0x00, kSend = 0x01, kReceive = 0x02, kStatus = 0x03;
constexpr u8 kTimeout = 0x80;
constexpr u8 kCom2 = 1;
constexpr u16 kCom2Base = 0x2F8;
constexpr u8 kLine9600 = 0xE3;  // 9600 baud, 8 data bits, no parity, 1 stop bit
constexpr u16 kSetWaitCount = 0x1416;
constexpr u16 kFlowEnable = 0x1409;
constexpr u16 kRxFlush = 0x140E;

using sim::Uart;

usize readsOf(const test::SpiedUart& spy, u16 reg) {
    return usize(std::count_if(spy.log().begin(), spy.log().end(),
                               [reg](const test::Access& a) { return !a.write && a.reg == reg; }));
}

// COM2 is a logged 16550A, open under the driver at 9600 8N1.
class Int14 : public ::testing::Test {
protected:
    explicit Int14(u8 handshake = 0) : spy(pc.spy(kCom2Base, 3)) {
        EXPECT_EQ(pc.open(kCom2, handshake), 0);
        pc.int14(kInit, kLine9600, kCom2);
        spy.clearLog();
    }
    Uart& uart() { return spy.uart(); }
    PortRecord& rec() { return pc.record(kCom2); }
    void setWaitCount(u16 n) { pc.call(kSetWaitCount, 0, n, 0); }

    test::DriverPc pc;
    test::SpiedUart& spy;
};

TEST_F(Int14, InitProgramsDivisorAndLineControlAndReturnsTheStatus) {
    platform::outb(kCom2Base + Uart::kLcr, 0x40);  // a break under way ends with the init
    const Regs r = pc.int14(kInit, kLine9600, kCom2);
    EXPECT_EQ(uart().registers().dl, 0x000C);
    EXPECT_EQ(uart().registers().lcr, 0x03);
    EXPECT_EQ(r.ax, pc.int14(kStatus, 0, kCom2).ax);
    EXPECT_TRUE(spy.writesTo(Uart::kMcr).empty());
    EXPECT_EQ(uart().registers().ier, 0x0F);  // the driver's interrupts stay enabled
}

// Index 0 stands for the service's rate for one call only; INT 14h then has 110 baud there.
TEST_F(Int14, LineInitServicesUseTheirRateForIndexZero) {
    struct Rate {
        u16 code;
        u16 divisor;
    };
    for (Rate rate : {Rate{0x1410, 6}, Rate{0x1418, 3}, Rate{0x1424, 2}, Rate{0x1425, 1}}) {
        const Regs r = pc.call(rate.code, 0x1111, 0x2203, kCom2);
        EXPECT_EQ(uart().registers().dl, rate.divisor) << std::hex << rate.code;
        EXPECT_EQ(uart().registers().lcr, 0x03);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.cx, 0x2203);
        EXPECT_EQ(r.dx, kCom2);
        EXPECT_EQ(highByte(r.ax) & 0x60, 0x60) << "line status: transmitter idle";

        pc.int14(kInit, 0x03, kCom2);
        EXPECT_EQ(uart().registers().dl, 0x0417);
        // Indexes 1 to 7 keep the INT 14h rates.
        pc.call(rate.code, 0, 0xE3, kCom2);
        EXPECT_EQ(uart().registers().dl, 0x000C);
    }
}

TEST_F(Int14, RequestsAbove3DoNothing) {
    for (u8 ah : {0x04, 0x05, 0xFF}) {
        const Regs r = pc.int14(ah, 0x5A, kCom2);
        EXPECT_EQ(r.ax, makeWord(ah, 0x5A));
    }
    EXPECT_TRUE(spy.log().empty());
}

// Ports the driver does not serve go to the BIOS with the caller's registers; its AX comes back.
TEST_F(Int14, OtherPortsArePassedOnToTheBios) {
    pc.record(3).state = 2;  // anything but 1 is closed
    const sim::Bios& bios = pc.machine().bios();
    for (u16 dx : {0x0000, 0x0003, 0x0022, 0x00FF, 0x0100}) {
        const u32 before = bios.counters().int14[kStatus] + bios.counters().int14Other;
        Regs r{};
        r.ax = makeWord(kStatus, 0x77);
        r.bx = 0x1234;
        r.cx = 0x5678;
        r.dx = dx;
        r.es = 0x4321;
        platform::softwareInterrupt(0x14, r);
        EXPECT_EQ(bios.counters().int14[kStatus] + bios.counters().int14Other, before + 1) << dx;
        const Regs& seen = bios.lastInt14Request();
        EXPECT_EQ(seen.ax, makeWord(kStatus, 0x77)) << dx;
        EXPECT_EQ(seen.bx, 0x1234) << dx;
        EXPECT_EQ(seen.cx, 0x5678) << dx;
        EXPECT_EQ(seen.dx, dx) << dx;
        EXPECT_EQ(seen.es, 0x4321) << dx;
        EXPECT_EQ(r.ax, bios.lastInt14Result().ax) << dx;
    }
    EXPECT_TRUE(spy.log().empty());
}

// A client may clear the base of an open port through the record: with no UART to address,
// the request is the BIOS's again.
TEST_F(Int14, AnOpenPortWithBaseZeroIsPassedOn) {
    ASSERT_EQ(pc.open(0), 0);
    pc.record(0).base = 0;
    const u32 before = pc.machine().bios().counters().int14[kStatus];
    const Regs r = pc.int14(kStatus, 0, 0);
    EXPECT_EQ(pc.machine().bios().counters().int14[kStatus], before + 1);
    EXPECT_EQ(r.ax, pc.machine().bios().lastInt14Result().ax);
}

TEST_F(Int14, SendWritesTheByteAndReturnsOnceItLeftTheHoldingRegister) {
    const Regs r = pc.int14(kSend, 'K', kCom2);
    const auto thr = spy.writesTo(Uart::kData);
    ASSERT_EQ(thr.size(), 1u);
    EXPECT_EQ(thr[0].value, 'K');
    EXPECT_EQ(rec().txLeft, 0);
    EXPECT_TRUE(highByte(r.ax) & Uart::kLsrThrEmpty);
    EXPECT_EQ(highByte(r.ax) & kTimeout, 0);
    EXPECT_EQ(lowByte(r.ax), 'K');
    EXPECT_TRUE(spy.writesTo(Uart::kMcr).empty()) << "no handshake: MCR is not written";
}

// The peer's XOFF holds the port beyond waitCount passes: nothing goes out.
TEST_F(Int14, SendHeldByXoffTimesOut) {
    pc.call(kFlowEnable, 2, 8, makeWord(0x02, kCom2));  // transmit side
    pc.receive(uart(), 0x13);
    ASSERT_TRUE(rec().flow & txHeld);
    setWaitCount(40);
    spy.clearLog();
    const Regs r = pc.int14(kSend, 'K', kCom2);
    EXPECT_TRUE(highByte(r.ax) & kTimeout);
    EXPECT_TRUE(spy.writesTo(Uart::kData).empty());
    EXPECT_EQ(rec().txLeft, 0);
}

// With the transmit side switched off, a txHeld left from the peer's last XOFF no longer
// holds the port, for INT 14h as for the handler.
TEST_F(Int14, StaleTxHeldDoesNotHoldASend) {
    pc.call(kFlowEnable, 2, 8, makeWord(0x03, kCom2));  // both sides
    pc.receive(uart(), 0x13);
    pc.call(0x140A, 0, 0, makeWord(0x02, kCom2));  // FlowDisable, transmit side
    ASSERT_EQ(rec().flow & (txHeld | txXonXoff), txHeld);
    setWaitCount(40);
    spy.clearLog();
    const Regs r = pc.int14(kSend, 'K', kCom2);
    EXPECT_EQ(highByte(r.ax) & kTimeout, 0);
    ASSERT_FALSE(spy.writesTo(Uart::kData).empty());
    EXPECT_EQ(spy.writesTo(Uart::kData)[0].value, 'K');
}

class Int14Handshake : public Int14 {
protected:
    Int14Handshake() : Int14(0x30) {}  // CTS and DSR
};

// Handshake not met: waitCount passes, each reading MSR once, then a time-out; DTR and RTS are
// raised for the peer, OUT2 (the IRQ gate) kept.
TEST_F(Int14Handshake, SendTimesOutAfterWaitCountPasses) {
    uart().setModemInputs(sim::modem::kCts);  // DSR low throughout
    platform::outb(kCom2Base + Uart::kMcr, Uart::kMcrOut2);
    for (u16 passes : {1, 37, 0}) {
        setWaitCount(passes);
        spy.clearLog();
        const Regs r = pc.int14(kSend, 'K', kCom2);
        EXPECT_TRUE(highByte(r.ax) & kTimeout) << passes;
        EXPECT_EQ(highByte(r.ax) & 0x7F, uart().registers().msr & 0x7F) << "the last modem status";
        EXPECT_EQ(readsOf(spy, Uart::kMsr), passes == 0 ? 65536u : passes);
        EXPECT_TRUE(spy.writesTo(Uart::kData).empty());
        EXPECT_EQ(uart().registers().mcr, Uart::kMcrOut2 | Uart::kMcrDtr | Uart::kMcrRts);
    }
}

TEST_F(Int14Handshake, SendGoesOutOnceTheHandshakeIsMet) {
    uart().setModemInputs(sim::modem::kCts | sim::modem::kDsr);
    setWaitCount(5);
    const Regs r = pc.int14(kSend, 'Q', kCom2);
    EXPECT_EQ(highByte(r.ax) & kTimeout, 0);
    ASSERT_EQ(spy.writesTo(Uart::kData).size(), 1u);
    EXPECT_EQ(spy.writesTo(Uart::kData)[0].value, 'Q');
}

TEST_F(Int14, ReceiveTakesTheOldestByteWithItsStatus) {
    pc.receive(uart(), 'a');
    pc.receive(uart(), 'b');
    Regs r = pc.int14(kReceive, 0, kCom2);
    EXPECT_EQ(lowByte(r.ax), 'a');
    EXPECT_EQ(highByte(r.ax) & (kTimeout | 0x01), 0x01);
    r = pc.int14(kReceive, 0, kCom2);
    EXPECT_EQ(lowByte(r.ax), 'b');
    EXPECT_EQ(u32(rec().rxBytes), 0u);
}

// An empty chain: waitCount passes (one status read each), then AH bit 7 and AL the modem status.
TEST_F(Int14, ReceiveTimesOutAfterWaitCountPasses) {
    uart().setModemInputs(sim::modem::kDsr | sim::modem::kDcd);
    for (u16 passes : {1, 25, 0}) {
        setWaitCount(passes);
        spy.clearLog();
        const Regs r = pc.int14(kReceive, 0, kCom2);
        EXPECT_TRUE(highByte(r.ax) & kTimeout) << passes;
        EXPECT_EQ(lowByte(r.ax) & 0xF0, sim::modem::kDsr | sim::modem::kDcd);
        EXPECT_EQ(readsOf(spy, Uart::kMsr), passes == 0 ? 65536u : passes);
    }
}

// A client ends a pending receive through the record: one pass, and the flag is consumed.
TEST_F(Int14, ReceiveEndsAtOnceOnRxAbort) {
    setWaitCount(1000);
    rec().rxAbort = 1;
    const Regs r = pc.int14(kReceive, 0, kCom2);
    EXPECT_TRUE(highByte(r.ax) & kTimeout);
    EXPECT_EQ(readsOf(spy, Uart::kMsr), 1u);
    EXPECT_EQ(rec().rxAbort, 0);
}

// A captured line error stays in every status until the chain is reset; bit 0 follows the
// chain, not the UART.
TEST_F(Int14, LineErrorsAreStickyUntilTheChainIsReset) {
    pc.receive(uart(), 'x', sim::LineError::Parity);
    ASSERT_TRUE(rec().lineStatus & Uart::kLsrParity);
    for (int i = 0; i < 3; ++i) {
        const u8 ah = highByte(pc.int14(kStatus, 0, kCom2).ax);
        EXPECT_TRUE(ah & Uart::kLsrParity) << i;
        EXPECT_EQ(ah & 0x01, 0x01) << "the byte waits in the chain";
        EXPECT_EQ(uart().peekLsr() & Uart::kLsrDataReady, 0) << "but not in the UART";
    }
    pc.int14(kReceive, 0, kCom2);
    u8 ah = highByte(pc.int14(kStatus, 0, kCom2).ax);
    EXPECT_TRUE(ah & Uart::kLsrParity);
    EXPECT_EQ(ah & 0x01, 0);

    pc.call(kRxFlush, 0, 0, kCom2);
    ah = highByte(pc.int14(kStatus, 0, kCom2).ax);
    EXPECT_EQ(ah & Uart::kLsrErrors, 0);
}

// What a receive and a status report is the rule's value, the UART's line status ORed with the
// captured lineStatus and data ready from the chain, whether the request reads LSR or knows its
// transmitter bits: after line errors, and while the transmitter is busy with a block.
TEST_F(Int14, ReceiveAndStatusReportTheLineStatusTheUartShows) {
    constexpr u16 kSendBlock = 0x1412, kBlockSeg = 0x3000;
    const struct {
        const char* what;
        sim::LineError error;
        u16 blockBytes;  // sent just before the request
    } cases[] = {
        {"a plain byte", sim::LineError::None, 0},
        {"after a parity error", sim::LineError::Parity, 0},
        {"after a framing error", sim::LineError::Framing, 0},
        {"while a block goes out", sim::LineError::None, 3},
    };
    for (const auto& c : cases) {
        pc.call(kRxFlush, 0, 0, kCom2);
        pc.receive(uart(), 'a', c.error);
        pc.receive(uart(), 'b');
        pc.int14(kStatus, 0, kCom2);  // the transmitter seen empty
        if (c.blockBytes) {
            ASSERT_EQ(pc.call(kSendBlock, 0, c.blockBytes, kCom2, kBlockSeg).ax, 0) << c.what;
        }
        for (const u8 request : {kStatus, kReceive}) {
            const u8 expected = u8(((uart().peekLsr() | rec().lineStatus) & ~0x01) | 0x01);
            EXPECT_EQ(highByte(pc.int14(request, 0, kCom2).ax), expected) << c.what << ", AH=0" << int(request);
        }
        ASSERT_TRUE(pc.idleUntil([&] { return rec().txLeft == 0; }, 100 * sim::kMillisecond)) << c.what;
    }
}

// A byte already in the chain, the transmitter known empty since the last status: the receive
// reads no UART register, and what it reports is what a status would have.
TEST_F(Int14, ReceiveOfAWaitingByteTouchesNoUartRegister) {
    pc.receive(uart(), 'a');
    pc.receive(uart(), 'b');
    pc.int14(kStatus, 0, kCom2);
    for (const u8 byte : {'a', 'b'}) {
        const u8 status = highByte(pc.int14(kStatus, 0, kCom2).ax);
        spy.clearLog();
        const Regs r = pc.int14(kReceive, 0, kCom2);
        EXPECT_TRUE(spy.log().empty()) << byte;
        EXPECT_EQ(r.ax, makeWord(status, byte));
    }
}

// A status that comes before the line-status interrupt (the caller has interrupts off) reads
// the error out of LSR, clearing it there: it is kept, and every later status reports it.
TEST_F(Int14, AnErrorAStatusReadsFirstStaysReported) {
    platform::disableInterrupts();
    const sim::Uart::Registers& regs = uart().registers();
    uart().receiveFrame(sim::Frame{'x', u8(regs.lcr & Uart::kLcrFormat), regs.dl, sim::LineError::Parity});
    ASSERT_TRUE(uart().peekLsr() & Uart::kLsrParity) << "the fixture could not latch a parity error";
    ASSERT_EQ(rec().lineStatus, 0) << "the handler ran before the status";
    EXPECT_TRUE(highByte(pc.int14(kStatus, 0, kCom2).ax) & Uart::kLsrParity);
    EXPECT_FALSE(uart().peekLsr() & Uart::kLsrParity) << "the read cleared it in the UART";
    platform::enableInterrupts();
    ASSERT_TRUE(pc.idleUntil([&] { return u32(rec().rxBytes) == 1; }, sim::kMillisecond));
    for (const u8 request : {kStatus, kReceive, kStatus}) {
        EXPECT_TRUE(highByte(pc.int14(request, 0, kCom2).ax) & Uart::kLsrParity) << "AH=0" << int(request);
    }
}

}  // namespace
