// A line error is kept whichever step of the driver reads LSR first: reading LSR clears its error
// bits, so a service that looks at the transmitter, or waits for it to drain before an XON, while
// the handler has not yet served the error must keep it as the handler would. And an error
// captured earlier stays beside a later one.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/driver_rig.h"

namespace {

using rig::Com1;
using rig::pattern;
using sim::kMillisecond;
using sim::Uart;
namespace code = rig::code;

constexpr u8 kReceiveSide = 0x01;
constexpr u16 kPicMask = 0x21;
constexpr u8 kIrq4 = 0x10;
constexpr u8 kSend = 0x01, kStatus = 0x03;

// A byte with `error` waits in COM1's UART, its error latched in LSR, while IRQ 4 is masked: no
// handler runs before the service the case calls.
void latchWhileMasked(Com1& c, sim::LineError error) {
    platform::outb(kPicMask, u8(platform::inb(kPicMask) | kIrq4));
    sim::Uart& uart = c.d.uart(rig::kCom1);
    const sim::Uart::Registers& regs = uart.registers();
    uart.receiveFrame(sim::Frame{'e', u8(regs.lcr & Uart::kLcrFormat), regs.dl, error});
    c.d.idle(c.peer.characterTime());
    ASSERT_NE(uart.peekLsr() & Uart::kLsrParity, 0) << "the fixture could not latch the error";
}

void unmask() { platform::outb(kPicMask, u8(platform::inb(kPicMask) & ~kIrq4)); }

struct ServiceCase {
    const char* name;
    bool fifo;
    // Sets the port up, latches the error and issues the service that reads LSR.
    void (*run)(Com1& c);
};

// The peer stopped by our XOFF; the read that brings the count down to lowWater sends the XON
// once the transmitter has drained, watching LSR for it.
void readBlockReleasingThePeer(Com1& c) {
    c.peer.honourXonXoff(true);
    ASSERT_EQ(c.flowEnable(kReceiveSide, 100, 500), 0);
    c.peer.send(pattern(1000));
    ASSERT_TRUE(c.d.idleUntil([&] { return c.peer.stoppedByXoff(); }, 100 * kMillisecond));
    c.d.idle(kMillisecond);
    latchWhileMasked(c, sim::LineError::Parity);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_GT(c.read(1000).size(), 400u);
    ASSERT_EQ(c.rec().flow & xoffSent, 0) << "the fixture's read sent no XON";
}

void sendBlockStarting(Com1& c) {
    latchWhileMasked(c, sim::LineError::Parity);
    ASSERT_EQ(c.send("abc"), 0);
}

void int14Send(Com1& c) {
    latchWhileMasked(c, sim::LineError::Parity);
    c.d.int14(kSend, 'a', 0);  // with IRQ 4 masked it ends unsent: only its look at LSR counts
}

void sendCancelOfABlock(Com1& c) {
    ASSERT_EQ(c.send(pattern(100)), 0);
    latchWhileMasked(c, sim::LineError::Parity);
    c.d.call({.ax = code::kSendCancel, .dx = 0});
}

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceReadsLsrFirst : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceReadsLsrFirst, TheErrorStaysReported) {
    Com1 c({.blocks = 8, .fifo = GetParam().fifo});
    GetParam().run(c);
    if (HasFatalFailure()) return;
    unmask();
    c.d.idle(kMillisecond);
    EXPECT_NE(c.rec().lineStatus & Uart::kLsrParity, 0) << "the parity error was cleared unseen";
    EXPECT_NE(c.d.int14(kStatus, 0, 0).ah() & Uart::kLsrParity, 0) << "INT 14h status";
}

INSTANTIATE_TEST_SUITE_P(, ServiceReadsLsrFirst,
                         testing::Values(ServiceCase{"ReadBlockSendingTheXon", false, readBlockReleasingThePeer},
                                         ServiceCase{"ReadBlockSendingTheXonFifo", true, readBlockReleasingThePeer},
                                         ServiceCase{"SendBlock", false, sendBlockStarting},
                                         ServiceCase{"SendCancel", true, sendCancelOfABlock},
                                         ServiceCase{"Int14Send", false, int14Send}),
                         [](const auto& info) { return std::string(info.param.name); });

// A parity error, then a framing error, each served by the handler: both stay reported.
TEST(LineErrors, ALaterOneKeepsAnEarlierOne) {
    Com1 c;
    c.d.receive(c.d.uart(rig::kCom1), 'p', sim::LineError::Parity);
    ASSERT_NE(c.rec().lineStatus & Uart::kLsrParity, 0) << "the fixture's parity error was not captured";
    c.read(10);
    c.d.receive(c.d.uart(rig::kCom1), 'f', sim::LineError::Framing);
    EXPECT_EQ(c.rec().lineStatus & Uart::kLsrErrors, Uart::kLsrParity | Uart::kLsrFraming);
    EXPECT_EQ(c.d.int14(kStatus, 0, 0).ah() & Uart::kLsrErrors, Uart::kLsrParity | Uart::kLsrFraming);
}

}  // namespace
