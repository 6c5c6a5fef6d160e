// UARTs on a line: the scripted remote end and the null-modem cable.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "sim/null_modem.h"
#include "sim/peer.h"

namespace {

using sim::Frame;
using sim::kMicrosecond;
using sim::kMillisecond;
using sim::LineError;
using sim::Machine;
using sim::MachineDescription;
using sim::Peer;
using sim::Uart;

// Gives each test a machine with two UARTs, a at 3F8h and b at 2F8h, so that a peer can be put on
// one or a cable between both. The references point into m, which must therefore stay declared
// before them: members are initialised in that order.
class LineTest : public ::testing::Test {
protected:
    LineTest() : m(MachineDescription::standard().withUart(0x2F8, 3)), a(*m.uartAt(0x3F8)), b(*m.uartAt(0x2F8)) {}
    // With DLAB set, the first two ports take the divisor's low and high bytes instead of data and
    // interrupt enable. The last write puts in the format and clears DLAB, without which later
    // data writes would change the speed. Divisor 12 gives 9600 baud, 1 gives 115200.
    void setLine(u16 base, u16 divisor, u8 lcr) {
        m.out(u16(base + Uart::kLcr), Uart::kLcrDlab);
        m.out(base, lowByte(divisor));
        m.out(u16(base + 1), highByte(divisor));
        m.out(u16(base + Uart::kLcr), lcr);
    }
    // Goes through the port like a driver, so the read also clears any error bits in the LSR.
    bool dataReady(u16 base) { return m.in(u16(base + Uart::kLsr)) & Uart::kLsrDataReady; }

    Machine m;
    Uart& a;
    Uart& b;
};

TEST_F(LineTest, AByteFromThePeerAt9600ArrivesOneFrameLater) {
    setLine(0x3F8, 12, 0x03);
    Peer peer(m.scheduler(), a);
    sim::Time start = m.now();
    peer.send("A");
    ASSERT_TRUE(m.idleUntil([&] { return a.rxCount() > 0; }, 10 * kMillisecond));
    // Time counts in nanoseconds: ten bits at 9600 baud are 1,041,667 of them.
    EXPECT_NEAR(double(m.now() - start), 1041667.0, 1000.0) << "1.04 ms";
    EXPECT_EQ(m.in(0x3F8), 'A');
}

TEST_F(LineTest, PeerRecordsWhatTheUartSendsWithTimes) {
    setLine(0x3F8, 12, 0x03);
    Peer peer(m.scheduler(), a);
    sim::Time start = m.now();
    m.out(0x3F8, 'o');
    // The second byte may go in once the first has moved to the shift register, about 0.1 ms
    // later; the wait keeps it from replacing the first.
    ASSERT_TRUE(m.idleUntil([&] { return (m.in(0x3FD) & Uart::kLsrThrEmpty) != 0; }, kMillisecond));
    m.out(0x3F8, 'k');
    ASSERT_TRUE(m.idleUntil([&] { return peer.received().size() == 2; }, 10 * kMillisecond));
    EXPECT_EQ(peer.receivedText(), "ok");
    EXPECT_NEAR(double(peer.received()[0].at - start), 104167.0 + 1041667.0, 2000.0) << "a bit, then the frame";
    // The second byte was waiting when the first frame ended, so the frames follow back to back
    // with no extra bit time.
    EXPECT_NEAR(double(peer.received()[1].at - peer.received()[0].at), 1041667.0, 10.0);
}

// Written to an idle transmitter, a byte waits in the holding register for a bit time before
// the shift register takes it: a second byte written in that time replaces it, unless a FIFO
// holds both.
TEST_F(LineTest, ASecondByteBeforeTheHoldingRegisterEmptiesReplacesTheFirstWithoutAFifo) {
    for (auto [fcr, expected] : {std::pair{0x00, "k"}, {0x01, "ok"}}) {
        setLine(0x3F8, 12, 0x03);
        m.out(0x3FA, u8(fcr));
        Peer peer(m.scheduler(), a);
        m.out(0x3F8, 'o');
        m.out(0x3F8, 'k');
        // Two bytes need a bit time and two frames, so three character times cover both rounds.
        m.idle(3 * a.characterTime());
        EXPECT_EQ(peer.receivedText(), expected) << "FCR " << fcr;
    }
}

TEST_F(LineTest, PeerSeesTheUartsBreak) {
    setLine(0x3F8, 12, 0x03);
    Peer peer(m.scheduler(), a);
    // 43h is the 8N1 format 03h with the break bit, 40h, added.
    m.out(0x3FB, 0x43);
    EXPECT_TRUE(peer.uartHoldsBreak());
    m.out(0x3F8, 'x');  // shifted out while the line is held spacing: never seen
    m.idle(5 * kMillisecond);
    m.out(0x3FB, 0x03);
    EXPECT_FALSE(peer.uartHoldsBreak());
    // The one entry is the break itself; the 'x' leaves no trace.
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0].error, LineError::Break);
}

TEST_F(LineTest, SpeedOrFormatMismatchIsAFramingErrorAtBothEnds) {
    setLine(0x3F8, 6, 0x03);  // 19200 against the peer's 9600
    Peer peer(m.scheduler(), a);
    m.out(0x3F8, 'x');
    peer.send("y");
    m.idle(5 * kMillisecond);
    ASSERT_EQ(peer.received().size(), 1u);
    EXPECT_EQ(peer.received()[0].error, LineError::Framing);
    EXPECT_TRUE(m.in(0x3FD) & Uart::kLsrFraming);
}

TEST_F(LineTest, InjectedErrorsReachTheLineStatus) {
    struct Case {
        LineError error;
        u8 lsr;
    };
    // A break holds the line low through the stop bit too, so it reports a framing error along
    // with its own flag.
    const Case cases[] = {
        {LineError::Parity, Uart::kLsrParity},
        {LineError::Framing, Uart::kLsrFraming},
        {LineError::Overrun, Uart::kLsrOverrun},
        {LineError::Break, Uart::kLsrBreak | Uart::kLsrFraming},
    };
    setLine(0x3F8, 12, 0x03);
    Peer peer(m.scheduler(), a);
    // Each round empties the receiver at its end, or a leftover byte could cause a real overrun in
    // the next.
    for (const Case& c : cases) {
        peer.send('e', c.error);
        m.idle(2 * kMillisecond);
        EXPECT_EQ(m.in(0x3FD) & Uart::kLsrErrors, c.lsr);
        while (dataReady(0x3F8)) m.in(0x3F8);
    }
}

TEST_F(LineTest, PeerHonoursXonXoffOnlyWhenAsked) {
    setLine(0x3F8, 1, 0x03);
    for (bool honour : {true, false}) {
        Peer peer(m.scheduler(), a, 1, 0x03);
        peer.honourXonXoff(honour);
        peer.send(std::string(20, 'p'));
        // Three frames and a microsecond put the peer just inside its fourth byte. The XOFF then
        // needs a bit time and a frame of its own, about 1.1 characters, and so arrives during the
        // fifth: 20 - 5 = 15 stay queued.
        m.idle(3 * peer.characterTime() + kMicrosecond);
        m.out(0x3F8, Peer::kXoff);  // lands while the peer's 4th or 5th byte is on the line
        m.idle(30 * peer.characterTime());
        if (honour) {
            EXPECT_TRUE(peer.stoppedByXoff());
            EXPECT_EQ(peer.queued(), 15u) << "the frame on the line when XOFF arrived still completes";
            m.out(0x3F8, Peer::kXon);
            m.idle(30 * peer.characterTime());
        }
        EXPECT_EQ(peer.queued(), 0u);
        EXPECT_FALSE(peer.sending());
        // 07h enables the FIFO and resets both directions, dropping the bytes this test never
        // reads.
        m.out(0x3FA, 0x07);  // empty the FIFO for the next round
    }
}

TEST_F(LineTest, PeerHonoursRtsWhenAsked) {
    setLine(0x3F8, 12, 0x03);
    Peer peer(m.scheduler(), a);
    peer.honourRts(true);
    peer.send("r");
    // Far longer than one frame, so the missing byte shows that the peer is waiting for RTS, which
    // has not been raised yet.
    m.idle(5 * kMillisecond);
    EXPECT_FALSE(dataReady(0x3F8));
    m.out(0x3FC, Uart::kMcrRts);
    EXPECT_EQ(peer.uartOutputs(), sim::modem::kRts);
    m.idle(5 * kMillisecond);
    EXPECT_TRUE(dataReady(0x3F8));
}

TEST_F(LineTest, PeerDrivesTheModemInputs) {
    Peer peer(m.scheduler(), a);
    // This read also clears the change flags, so the next one shows just what the following
    // setLines altered.
    EXPECT_EQ(m.in(0x3FE) & 0xF0, Peer::kReadyLines);
    peer.setLines(sim::modem::kRi);
    // CTS, DSR and DCD drop and each sets its change flag. RI rising sets none; its flag comes
    // when it falls, as the next step shows.
    EXPECT_EQ(m.in(0x3FE), sim::modem::kRi | Uart::kMsrDeltaCts | Uart::kMsrDeltaDsr | Uart::kMsrDeltaDcd);
    peer.setLines(0);
    EXPECT_EQ(m.in(0x3FE), Uart::kMsrTrailingRi);
}

TEST_F(LineTest, SendsAtScriptedTimes) {
    setLine(0x3F8, 12, 0x03);
    Peer peer(m.scheduler(), a);
    peer.sendAt(m.now() + 50 * kMillisecond, "late");
    // The byte starts at 50 ms and needs 1.04 ms more, so it is absent at 45 ms and there at 55
    // ms.
    m.idle(45 * kMillisecond);
    EXPECT_FALSE(dataReady(0x3F8));
    m.idle(10 * kMillisecond);
    EXPECT_TRUE(dataReady(0x3F8));
}

TEST_F(LineTest, NullModemCrossesDataAndModemLines) {
    setLine(0x3F8, 1, 0x03);
    setLine(0x2F8, 1, 0x03);
    sim::NullModem cable(m.scheduler(), a, b);
    m.out(0x3FC, Uart::kMcrDtr);
    EXPECT_EQ(m.in(0x2FE) & 0xF0, sim::modem::kDsr | sim::modem::kDcd);
    // This write replaces the whole register, so DTR falls as RTS rises and the far end is left
    // with CTS alone.
    m.out(0x3FC, Uart::kMcrRts);
    EXPECT_EQ(m.in(0x2FE) & 0xF0, sim::modem::kCts);

    m.out(0x2F8, 'b');
    m.out(0x3F8, 'a');
    // At 115200 baud the 10 microseconds cover the bit time of about 8.7 that a byte spends in the
    // holding register before its frame begins.
    m.idle(a.characterTime() + 10 * kMicrosecond);
    EXPECT_EQ(m.in(0x3F8), 'b');
    EXPECT_EQ(m.in(0x2F8), 'a');

    m.out(0x3FB, 0x43);  // break on
    // A break is recognised after the line has been low for a whole frame, so it is held for two.
    m.idle(2 * a.characterTime());
    EXPECT_EQ(m.in(0x2FD) & Uart::kLsrBreak, Uart::kLsrBreak);
    m.out(0x3FB, 0x03);
}

// One receive interrupt per trigger level's worth of bytes, as a driver's handler sees them.
class ReceiveInterrupts : public LineTest {
protected:
    // Takes IRQ 4 through vector 0Ch (8 + 4). The mask ECh has bits 0, 1 and 4 clear, which leaves
    // the timer, the keyboard and this UART open.
    ReceiveInterrupts() {
        m.cpu().place(kIsr, &ReceiveInterrupts::isr, this, "test ISR");
        m.cpu().setVector(0x0C, kIsr);
        m.out(0x21, 0xEC);
    }
    static void isr(void* self, Regs&) {
        auto* t = static_cast<ReceiveInterrupts*>(self);
        Machine& m = t->m;
        // Goes on until IIR bit 0 says nothing is pending. The interrupt controller reacts to a
        // rising edge, so leaving with a cause still standing would keep the line high and no
        // further interrupt would come.
        for (u8 iir; ((iir = m.in(0x3FA)) & 1) == 0;) {
            // The mask drops the FIFO bits at the top of the IIR and keeps the index within the
            // sixteen counters.
            ++t->byCause[iir & 0x0F];
            while (m.in(0x3FD) & Uart::kLsrDataReady) t->got.push_back(char(m.in(0x3F8)));
        }
        m.out(0x20, 0x20);
    }
    static constexpr FarPtr kIsr{0x0000, 0x3000};
    int byCause[16] = {};
    std::string got;
};

TEST_F(ReceiveInterrupts, A16550AAt115200WithTrigger14InterruptsOncePer14Bytes) {
    setLine(0x3F8, 1, 0x03);
    // C7h sets the trigger level to 14 and enables and empties both FIFOs.
    m.out(0x3FA, 0xC7);
    m.out(0x3F9, Uart::kIerReceived);
    m.out(0x3FC, Uart::kMcrOut2);
    Peer peer(m.scheduler(), a, 1, 0x03);
    std::string sent;
    // 140 bytes are exactly ten trigger levels of 14, so no remainder is left to cause a time-out.
    for (int i = 0; i < 140; ++i) sent.push_back(char('!' + i % 90));
    peer.send(sent);
    ASSERT_TRUE(m.idleUntil([&] { return got.size() == sent.size(); }, sim::kSecond));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(byCause[Uart::kIirReceived], 10);
    EXPECT_EQ(byCause[Uart::kIirTimeout], 0);

    peer.send("tail");  // fewer than the trigger level: only the time-out fetches them
    ASSERT_TRUE(m.idleUntil([&] { return got.size() == sent.size() + 4; }, sim::kSecond));
    // The handler drains all four bytes at the one time-out, so it is counted once.
    EXPECT_EQ(byCause[Uart::kIirTimeout], 1);
}

}  // namespace
