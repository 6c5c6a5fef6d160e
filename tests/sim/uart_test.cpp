// The UART against its data-sheet behaviour, driven through its ports as a driver drives it.
#include <gtest/gtest.h>

#include "sim/machine.h"

namespace {

using sim::Frame;
using sim::LineError;
using sim::Machine;
using sim::MachineDescription;
using sim::Uart;
using sim::UartKind;

constexpr u16 kBase = 0x3F8;

class UartTest : public ::testing::Test {
protected:
    // m is declared before u, and must stay so, because u is bound to a UART that lives inside m.
    explicit UartTest(UartKind kind = UartKind::U16550A)
        : m(MachineDescription::bare().withUart(kBase, 4, kind)), u(*m.uartAt(kBase)) {}

    // Register access goes over the simulated bus, so each read or write also costs simulated time
    // and can deliver an interrupt. What comes from the wire side goes straight to u instead.
    u8 rd(u16 reg) { return m.in(u16(kBase + reg)); }
    void wr(u16 reg, u8 v) { m.out(u16(kBase + reg), v); }
    void setLine(u16 divisor, u8 lcr) {
        // With DLAB set, the data and IER addresses reach the two halves of the divisor. The last
        // write puts the frame format in force and, as long as lcr has bit 7 clear, gives both
        // addresses back to the data and IER registers.
        wr(Uart::kLcr, Uart::kLcrDlab);
        wr(Uart::kData, lowByte(divisor));
        wr(Uart::kIer, highByte(divisor));
        wr(Uart::kLcr, lcr);
    }
    // A frame from a sender set like this UART.
    void arrive(u8 byte, LineError e = LineError::None) {
        // Format and divisor are copied from the UART's own registers, so a mismatch can't add a
        // framing error to the one asked for.
        u.receiveFrame(Frame{byte, u8(u.registers().lcr & Uart::kLcrFormat), u.registers().dl, e});
    }
    // Drops the FIFO bits and keeps the cause. This is a real IIR read: when it shows
    // transmit-empty it also clears it, so two calls in a row may differ.
    u8 cause() { return rd(Uart::kIir) & 0x0F; }

    Machine m;
    Uart& u;
};

TEST_F(UartTest, IdentificationShowsCausesInPriorityOrderEachClearedByItsOwnRead) {
    setLine(12, 0x03);
    wr(Uart::kIer, 0x0F);
    arrive('A', LineError::Parity);  // line status and received data at once
    u.setModemInputs(sim::modem::kCts);
    // THRE is pending too: the holding register is empty since IER enabled it.
    struct Step {
        u8 cause;
        u16 clearingRead;
    };
    // Listed from highest to lowest priority. Each cause hides those below it, so a row can match
    // only once the read of the row above has cleared its own.
    const Step steps[] = {
        {Uart::kIirLine, Uart::kLsr},
        {Uart::kIirReceived, Uart::kData},
        {Uart::kIirTransmit, Uart::kIir},
        {Uart::kIirModem, Uart::kMsr},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(cause(), s.cause);
        // The transmit cause was already taken by the IIR read inside cause(); a second read here
        // would add nothing.
        if (s.clearingRead != Uart::kIir) rd(s.clearingRead);
    }
    EXPECT_EQ(rd(Uart::kIir), Uart::kIirNone);
    EXPECT_FALSE(u.irqOutput());
}

TEST_F(UartTest, ThreCauseClearedByIirReadOrThrWriteAndRaisedWhenTheHoldingRegisterEmpties) {
    setLine(1, 0x03);
    wr(Uart::kIer, Uart::kIerTransmit);
    EXPECT_EQ(cause(), Uart::kIirTransmit) << "enabling it with THR empty raises it";
    EXPECT_EQ(cause(), Uart::kIirNone) << "the IIR read that showed it cleared it";
    EXPECT_TRUE(rd(Uart::kLsr) & Uart::kLsrThrEmpty) << "the status bit stays";

    wr(Uart::kData, 'x');  // the idle transmitter moves it to the shift register one bit later
    EXPECT_EQ(cause(), Uart::kIirNone);
    EXPECT_FALSE(rd(Uart::kLsr) & (Uart::kLsrThrEmpty | Uart::kLsrTxEmpty));
    // After one bit time 'x' has left for the shift register, so THR is empty again and the cause
    // returns.
    m.idle(sim::bitTime(1));
    EXPECT_EQ(cause(), Uart::kIirTransmit);
    wr(Uart::kData, 'y');  // waits in THR behind 'x'
    EXPECT_EQ(cause(), Uart::kIirNone);
    EXPECT_FALSE(rd(Uart::kLsr) & Uart::kLsrThrEmpty);
    // 'y' can't move until the frame of 'x' is out, one character time later. One more character
    // time then empties the shift register as well.
    m.idle(u.characterTime());
    EXPECT_EQ(cause(), Uart::kIirTransmit) << "'y' moved to the shift register";
    EXPECT_FALSE(rd(Uart::kLsr) & Uart::kLsrTxEmpty);
    m.idle(u.characterTime());
    EXPECT_TRUE(rd(Uart::kLsr) & Uart::kLsrTxEmpty);

    wr(Uart::kData, 'z');
    wr(Uart::kData, 'w');
    wr(Uart::kIer, 0);
    // Enabling the transmit interrupt raises the cause on the strength of an empty THR, and here a
    // byte is still waiting in it.
    wr(Uart::kIer, Uart::kIerTransmit);
    EXPECT_EQ(cause(), Uart::kIirNone) << "THR is full: re-enabling raises nothing";
}

TEST_F(UartTest, Out2GatesTheIrqLineAndLoopbackForcesItOff) {
    wr(Uart::kIer, Uart::kIerTransmit);  // a cause is pending from here on
    struct Case {
        u8 mcr;
        bool line;
    };
    // OUT2 alone decides whether the pending cause reaches the line; DTR and RTS make no
    // difference. In the last row OUT2 is set, but loopback cuts it off from the pin.
    const Case cases[] = {
        {0x00, false}, {Uart::kMcrDtr | Uart::kMcrRts, false}, {Uart::kMcrOut2, true},
        {Uart::kMcrOut2 | Uart::kMcrDtr, true}, {Uart::kMcrOut2 | Uart::kMcrLoop, false},
    };
    for (const Case& c : cases) {
        wr(Uart::kMcr, c.mcr);
        EXPECT_EQ(u.irqOutput(), c.line) << "MCR " << int(c.mcr);
        // The 8259's input must follow the UART's output at each change, both up and down.
        EXPECT_EQ(m.pic().line(4), c.line) << "MCR " << int(c.mcr);
    }
}

TEST_F(UartTest, FifoTriggerLevels) {
    setLine(1, 0x03);
    wr(Uart::kIer, Uart::kIerReceived);
    // The top two bits of FCR pick the trigger level and bit 0 turns the FIFO on: C1h is 11 in the
    // top bits, level 14.
    for (auto [fcr, level] : {std::pair{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}}) {
        // Clearing the receive FIFO throws away what the round before left, so the count starts at
        // zero. For level 14, 13 bytes raise nothing and the 14th raises the cause.
        wr(Uart::kFcr, u8(fcr | Uart::kFcrClearRx));
        for (int i = 1; i < level; ++i) arrive(u8(i));
        EXPECT_EQ(cause(), Uart::kIirNone) << "trigger " << level;
        arrive(0xEE);
        EXPECT_EQ(rd(Uart::kIir), Uart::kIirFifosOn | Uart::kIirReceived) << "trigger " << level;
        // One read takes the count to level - 1, which is enough to drop the cause.
        rd(Uart::kData);
        EXPECT_EQ(cause(), Uart::kIirNone) << "below the level again";
    }
}

// The clear bits act only in a write that has the enable bit too; one without it only turns
// the FIFOs off, which empties them if they were on.
TEST_F(UartTest, FifoClearBitsNeedTheEnableBit) {
    setLine(1, 0x03);
    struct Case {
        u8 before;  // FCR value in force
        u8 write;
        bool kept;  // the byte received before the write is still there
    };
    // In the first two rows the FIFO is off before and after, so the clear bit does nothing. In
    // the third the byte is lost because the FIFO is switched off, not because of the clear bits.
    const Case cases[] = {
        {0x00, Uart::kFcrClearRx, true},
        {0x00, Uart::kFcrClearRx | 0x08, true},
        {0x01, Uart::kFcrClearRx | Uart::kFcrClearTx, false},
        {0x01, Uart::kFcrEnable | Uart::kFcrClearTx, true},
        {0x01, Uart::kFcrEnable | Uart::kFcrClearRx, false},
    };
    for (const Case& c : cases) {
        wr(Uart::kFcr, c.before);
        arrive('r');
        wr(Uart::kFcr, c.write);
        EXPECT_EQ((rd(Uart::kLsr) & Uart::kLsrDataReady) != 0, c.kept) << int(c.before) << " " << int(c.write);
        // Takes the byte if it was kept, so the next row starts with an empty receiver.
        rd(Uart::kData);
    }
}

TEST_F(UartTest, CharacterTimeoutAfterFourCharacterTimesClearedByReadingData) {
    setLine(12, 0x03);
    // Trigger level 14: two bytes stay far below it, so the time-out is all that can raise a
    // cause.
    wr(Uart::kFcr, 0xC1);
    wr(Uart::kIer, Uart::kIerReceived);
    arrive('a');
    arrive('b');
    const sim::Time four = 4 * u.characterTime();
    // Four characters of 10 bits at 9600 bits/s last about 4167 µs. The checks sit some 10 µs
    // either side of that, which leaves room for the time the port accesses cost.
    m.idle(four - sim::kMicrosecond * 10);
    EXPECT_EQ(cause(), Uart::kIirNone);
    m.idle(sim::kMicrosecond * 20);
    EXPECT_EQ(cause(), Uart::kIirTimeout);
    EXPECT_EQ(rd(Uart::kData), 'a');
    EXPECT_EQ(cause(), Uart::kIirNone) << "a read restarts the time-out";
    m.idle(four);
    EXPECT_EQ(cause(), Uart::kIirTimeout);
    EXPECT_EQ(rd(Uart::kData), 'b');
    m.idle(2 * four);
    EXPECT_EQ(cause(), Uart::kIirNone) << "an empty FIFO has no time-out";
}

// Only a character in or out, or emptying the receive FIFO, touches the time-out: an FCR
// write that keeps the FIFO (a new trigger level, a transmit-only flush) neither cancels a
// pending time-out nor restarts the four character times.
TEST_F(UartTest, FcrWriteThatKeepsTheReceiveFifoLeavesTheTimeoutAlone) {
    setLine(12, 0x03);
    wr(Uart::kIer, Uart::kIerReceived);
    wr(Uart::kMcr, Uart::kMcrOut2);
    const sim::Time four = 4 * u.characterTime();
    // New trigger level 4, a transmit flush at level 14, and level 8. One byte is below all three,
    // so the line can rise from the time-out alone.
    for (u8 keep : {u8(0x41), u8(0xC5), u8(0x81)}) {
        wr(Uart::kFcr, 0xC7);
        arrive('a');
        m.idle(four / 2);
        wr(Uart::kFcr, keep);
        // Both halves together just pass four character times. Had the FCR write restarted the
        // timer, about two character times would still be missing.
        m.idle(four / 2 + 10 * sim::kMicrosecond);
        // Looks at the output pin instead of IIR, so the check itself reads no register.
        EXPECT_TRUE(u.irqOutput()) << "the timer ran on from the character: " << int(keep);
        wr(Uart::kFcr, keep);
        EXPECT_TRUE(u.irqOutput()) << "a pending time-out stays: " << int(keep);
        EXPECT_EQ(cause(), Uart::kIirTimeout) << int(keep);
        wr(Uart::kFcr, u8(keep | Uart::kFcrClearRx));
        EXPECT_EQ(cause(), Uart::kIirNone) << "emptying the FIFO ends it: " << int(keep);
        EXPECT_FALSE(u.irqOutput());
    }
}

TEST_F(UartTest, OverrunKeepsAFullFifoAndOverwritesTheHoldingBufferWithoutIt) {
    setLine(1, 0x03);
    wr(Uart::kFcr, 0x01);
    // The FIFO holds 16. Bytes 0 to 15 fill it, and the 17th, value 16, is dropped and sets the
    // overrun bit.
    for (int i = 0; i < 17; ++i) arrive(u8(i));
    u8 lsr = rd(Uart::kLsr);
    EXPECT_TRUE(lsr & Uart::kLsrOverrun);
    EXPECT_FALSE(rd(Uart::kLsr) & Uart::kLsrOverrun) << "reading LSR clears it";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rd(Uart::kData), i);
    EXPECT_FALSE(rd(Uart::kLsr) & Uart::kLsrDataReady);
    EXPECT_EQ(rd(Uart::kData), 15) << "an empty buffer reads its last character again";

    wr(Uart::kFcr, 0x00);
    arrive(1);
    // Without the FIFO there is room for one byte: 2 replaces 1, and the overrun bit records the
    // loss.
    arrive(2);
    EXPECT_EQ(rd(Uart::kLsr) & (Uart::kLsrOverrun | Uart::kLsrDataReady), Uart::kLsrOverrun | Uart::kLsrDataReady);
    EXPECT_EQ(rd(Uart::kData), 2);
}

TEST_F(UartTest, LineErrorsAreReportedWithTheirCharacter) {
    setLine(12, 0x1B);  // 8 bits, even parity
    wr(Uart::kFcr, 0x01);
    wr(Uart::kIer, Uart::kIerLine);
    struct Case {
        LineError error;
        u8 bits;
    };
    for (auto [error, bits] : {Case{LineError::Parity, Uart::kLsrParity}, Case{LineError::Framing, Uart::kLsrFraming},
                               Case{LineError::Break, Uart::kLsrBreak | Uart::kLsrFraming}}) {
        arrive('k');
        arrive('q', error);
        EXPECT_EQ(cause(), Uart::kIirNone) << "the bad character is not at the top yet";
        // 9Eh keeps the four error bits and the FIFO-error bit. The latter alone may be set, since
        // the bad character is in the FIFO but still behind 'k'.
        EXPECT_EQ(rd(Uart::kLsr) & 0x9E, Uart::kLsrFifoError);
        EXPECT_EQ(rd(Uart::kData), 'k');
        EXPECT_EQ(cause(), Uart::kIirLine);
        EXPECT_EQ(rd(Uart::kLsr) & Uart::kLsrErrors, bits);
        EXPECT_EQ(cause(), Uart::kIirNone);
        // A break comes in as a zero byte, whatever the frame carried.
        EXPECT_EQ(rd(Uart::kData), error == LineError::Break ? 0 : 'q');
    }
    // A sender at another speed produces framing errors.
    u.receiveFrame(Frame{'z', 0x1B, 6});
    // The frame was sent with divisor 6, twice the speed of this UART's 12.
    EXPECT_TRUE(rd(Uart::kLsr) & Uart::kLsrFraming);
}

TEST_F(UartTest, LoopbackFeedsTheReceiverAndTiesOutputsToInputs) {
    setLine(12, 0x03);
    wr(Uart::kMcr, Uart::kMcrLoop);
    // Reads away the deltas, if switching to loopback caused some.
    rd(Uart::kMsr);
    wr(Uart::kData, 0x5A);
    EXPECT_FALSE(rd(Uart::kLsr) & Uart::kLsrDataReady);
    // One bit time until the shift register takes the byte, then the whole frame before the
    // receiver has it.
    m.idle(sim::bitTime(12) + u.characterTime());
    EXPECT_TRUE(rd(Uart::kLsr) & Uart::kLsrDataReady);
    EXPECT_EQ(rd(Uart::kData), 0x5A);

    struct Case {
        u8 mcrBit;
        u8 msrLine;
    };
    for (auto [mcrBit, msrLine] : {Case{Uart::kMcrRts, sim::modem::kCts}, Case{Uart::kMcrDtr, sim::modem::kDsr},
                                   Case{Uart::kMcrOut1, sim::modem::kRi}, Case{Uart::kMcrOut2, sim::modem::kDcd}}) {
        wr(Uart::kMcr, u8(Uart::kMcrLoop | mcrBit));
        // The upper half of MSR holds the line states; the mask leaves out the deltas these
        // changes also cause.
        EXPECT_EQ(rd(Uart::kMsr) & 0xF0, msrLine);
        wr(Uart::kMcr, Uart::kMcrLoop);
        EXPECT_EQ(rd(Uart::kMsr) & 0xF0, 0);
    }
}

TEST_F(UartTest, ModemStatusDeltas) {
    using namespace sim::modem;
    wr(Uart::kIer, Uart::kIerModem);
    struct Case {
        u8 lines;
        u8 deltas;
    };
    // The rows build on each other: deltas are against the lines of the row before. RI sets
    // nothing when it rises and its trailing-edge bit when it falls. In the last row CTS and DSR
    // fall while DCD rises, which gives three deltas.
    const Case cases[] = {
        {kCts, Uart::kMsrDeltaCts},  {kCts | kDsr, Uart::kMsrDeltaDsr}, {kCts | kDsr | kRi, 0},
        {kCts | kDsr, Uart::kMsrTrailingRi}, {kDcd, Uart::kMsrDeltaCts | Uart::kMsrDeltaDsr | Uart::kMsrDeltaDcd},
    };
    for (const Case& c : cases) {
        u.setModemInputs(c.lines);
        EXPECT_EQ(cause(), c.deltas ? Uart::kIirModem : Uart::kIirNone) << int(c.lines);
        // This read must come after the IIR check, since it clears the deltas and the modem cause
        // with them.
        EXPECT_EQ(rd(Uart::kMsr), c.lines | c.deltas);
        EXPECT_EQ(rd(Uart::kMsr), c.lines) << "reading clears the deltas";
    }
}

TEST_F(UartTest, DivisorLatchAndLineControlReadBack) {
    setLine(0x0417, 0x1F);
    EXPECT_EQ(rd(Uart::kLcr), 0x1F);
    // The same format with DLAB added, so the next two reads return the divisor's halves, 17h and
    // 04h.
    wr(Uart::kLcr, 0x9F);
    EXPECT_EQ(rd(Uart::kData), 0x17);
    EXPECT_EQ(rd(Uart::kIer), 0x04);
    wr(Uart::kLcr, 0x1F);
    EXPECT_EQ(rd(Uart::kIer), 0x00) << "IER itself untouched by divisor writes";
}

TEST_F(UartTest, TransmitTakesOneCharacterTimeFromDivisorAndFrame) {
    struct Case {
        u16 divisor;
        u8 lcr;
        double microseconds;  // one bit until the shift register takes the byte, then the frame
    };
    // One bit lasts divisor / 115200 s. Divisor 12 gives 104.17 µs, and 1 + 10 bits of that are
    // 1145.83 µs; with 1 + 7.5 bits it is 885.42 µs.
    const Case cases[] = {
        {12, 0x03, 1145.83},  // 9600 8N1: 1 + 10 bits
        {1, 0x03, 95.49},     // 115200 8N1
        {12, 0x1F, 1354.17},  // 9600 8E2: 1 + 12 bits
        {12, 0x04, 885.42},   // 9600 5 bits, 1.5 stop: 1 + 7.5 bits
    };
    for (const Case& c : cases) {
        setLine(c.divisor, c.lcr);
        sim::Time start = m.now();
        wr(Uart::kData, 0x41);
        while (!(rd(Uart::kLsr) & Uart::kLsrTxEmpty)) m.relax();
        // Simulated time counts nanoseconds, hence the division.
        double took = double(m.now() - start) / 1000.0;
        // The end is found by polling LSR, so it is seen a little late; 2 µs of tolerance covers
        // that.
        EXPECT_NEAR(took, c.microseconds, 2.0) << c.divisor << " " << int(c.lcr);
    }
}

TEST(UartQuirk, TimeoutNeedsAnIerWriteAfterTheFifoWentOn) {
    struct Case {
        u8 quirks;
        bool ierAgain;
        bool timeout;
    };
    const Case cases[] = {{0, false, true}, {sim::quirk::kTimeoutNeedsIerWrite, false, false},
                          {sim::quirk::kTimeoutNeedsIerWrite, true, true}};
    for (const Case& c : cases) {
        Machine m(MachineDescription::bare().withUart(kBase, 4, UartKind::U16550A, c.quirks));
        Uart& u = *m.uartAt(kBase);
        m.out(kBase + Uart::kIer, Uart::kIerReceived);
        // The FIFO goes on after IER was written, which is the order the quirk is about: on such a
        // part the time-out stays dead until IER is written once more.
        m.out(kBase + Uart::kFcr, 0xC1);
        if (c.ierAgain) m.out(kBase + Uart::kIer, Uart::kIerReceived);
        u.receiveFrame(Frame{'t', 0, 0});
        // Five character times, one more than the time-out needs.
        m.idle(5 * u.characterTime());
        EXPECT_EQ(m.in(kBase + Uart::kIir) & 0x0F, c.timeout ? Uart::kIirTimeout : Uart::kIirNone)
            << int(c.quirks) << c.ierAgain;
    }
}

// An FCR write that empties an already empty transmit FIFO, or switches FIFO mode, raises the
// transmit-empty cause again only on parts that do so; one that throws bytes away always does.
TEST(UartQuirk, ThreOnFifoReset) {
    struct Case {
        const char* what;
        u8 before, write;
        bool bytesWaiting;
        bool plain, quirk;  // transmit-empty raised, without and with the quirk
    };
    const Case cases[] = {
        {"empty transmit FIFO reset", 0xC1, 0xC5, false, false, true},
        {"FIFO mode switched on", 0x00, 0xC1, false, false, true},
        {"FIFO mode switched off", 0xC1, 0x00, false, false, true},
        {"receive FIFO reset alone", 0xC1, 0xC3, false, false, false},
        {"bytes thrown away", 0xC1, 0xC5, true, true, true},
    };
    for (const Case& c : cases) {
        for (u8 quirks : {u8(0), sim::quirk::kThreOnFifoReset}) {
            Machine m(MachineDescription::bare().withUart(kBase, 4).withQuirks(quirks));
            m.out(kBase + Uart::kLcr, Uart::kLcrDlab);
            m.out(kBase + Uart::kData, 12);
            // DLAB has to be clear again before IER is written below, or that write would go into
            // the divisor's high byte.
            m.out(kBase + Uart::kLcr, 0x03);
            m.out(kBase + Uart::kFcr, c.before);
            m.out(kBase + Uart::kIer, Uart::kIerTransmit);
            // Three bytes, so that even after one has moved to the shift register others still
            // wait in the FIFO to be thrown away.
            if (c.bytesWaiting)
                for (u8 b : {u8('x'), u8('y'), u8('z')}) m.out(kBase + Uart::kData, b);
            else
                m.idle(sim::kMillisecond);
            m.in(kBase + Uart::kIir);  // takes a transmit-empty cause, if one stands
            // IIR must be quiet before the FCR write, or an old cause would pass for one that the
            // write raised.
            ASSERT_EQ(m.in(kBase + Uart::kIir) & 0x0F, Uart::kIirNone) << c.what;
            m.out(kBase + Uart::kFcr, c.write);
            EXPECT_EQ((m.in(kBase + Uart::kIir) & 0x0F) == Uart::kIirTransmit, quirks ? c.quirk : c.plain)
                << c.what << ", quirks " << int(quirks);
        }
    }
}

class OlderUartTest : public UartTest, public ::testing::WithParamInterface<UartKind> {
protected:
    // Hands the chip kind under test to the base fixture, so these tests use the same helpers on
    // an 8250 and a 16450.
    OlderUartTest() : UartTest(GetParam()) {}
};

TEST_P(OlderUartTest, HasNoFifo) {
    wr(Uart::kFcr, 0xC1);
    // Compares the whole register, not cause(), because the FIFO bits in its upper half are what
    // must be missing after the FCR write.
    EXPECT_EQ(rd(Uart::kIir), Uart::kIirNone) << "no FIFO bits";
    arrive(1);
    // With one byte of room, the second character already overruns.
    arrive(2);
    EXPECT_TRUE(rd(Uart::kLsr) & Uart::kLsrOverrun);
    wr(Uart::kScr, 0x42);
    EXPECT_EQ(rd(Uart::kScr), GetParam() == UartKind::U8250 ? 0xFF : 0x42) << "the 8250 has no scratch register";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OlderUartTest, ::testing::Values(UartKind::U8250, UartKind::U16450));

// The UART's interrupt reaching the CPU through the 8259.
class UartIrqTest : public UartTest {
protected:
    UartIrqTest() {
        // The handler is a plain function; this is passed along with it and comes back as self.
        m.cpu().place(kIsr, &UartIrqTest::isr, this, "test ISR");
        m.cpu().setVector(0x0C, kIsr);
        // ECh has bits 0, 1 and 4 clear, so IRQ4 is unmasked beside the two lines the BIOS leaves
        // open. IRQ4 arrives on vector 8 + 4, 0Ch.
        m.out(sim::Pic::kDataPort, 0xEC);
        wr(Uart::kMcr, Uart::kMcrOut2);
    }
    static void isr(void* self, Regs&) {
        auto* t = static_cast<UartIrqTest*>(self);
        ++t->interrupts;
        // The handler leaves the UART's cause alone, so the line stays up until the test clears
        // it. With eoi false, IRQ4 also stays in service.
        if (t->eoi) t->m.out(sim::Pic::kCommandPort, 0x20);
    }
    static constexpr FarPtr kIsr{0x0000, 0x3000};
    int interrupts = 0;
    bool eoi = true;
};

TEST_F(UartIrqTest, ASecondEdgeWhileInServiceWaitsForTheEoi) {
    eoi = false;
    wr(Uart::kIer, Uart::kIerTransmit);  // first edge: delivered at the port write
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(cause(), Uart::kIirTransmit);  // clears the cause: the line falls
    wr(Uart::kIer, 0);
    // THR is still empty, so enabling the interrupt again raises the cause and the line a second
    // time.
    wr(Uart::kIer, Uart::kIerTransmit);  // second edge, IRQ4 still in service
    EXPECT_EQ(interrupts, 1);
    EXPECT_TRUE(m.pic().registers().irr & 0x10);
    // Set before the EOI below, because that write delivers the waiting request at once and the
    // second run of the handler must end it properly.
    eoi = true;
    m.out(sim::Pic::kCommandPort, 0x20);
    EXPECT_EQ(interrupts, 2);
}

TEST_F(UartIrqTest, ALevelThatStaysHighAfterEoiRaisesNothingNew) {
    setLine(12, 0x03);
    wr(Uart::kIer, Uart::kIerReceived);
    arrive('a');
    m.relax();
    EXPECT_EQ(interrupts, 1);  // the ISR ended it without reading the data
    arrive('b');
    // Ample time for a delivery. The unread 'a' keeps the cause and the line up, and 'b' can't
    // make an edge on a line that is already high.
    m.idle(10 * sim::kMillisecond);
    EXPECT_EQ(interrupts, 1) << "the line never fell, so no new edge";
    EXPECT_TRUE(u.irqOutput());
}

TEST_F(UartIrqTest, NothingIsDeliveredWhileIfIsClear) {
    m.disableInterrupts();
    wr(Uart::kIer, Uart::kIerTransmit);
    // A chance to deliver, which the clear IF must refuse; the request is held until interrupts
    // are enabled.
    m.relax();
    EXPECT_EQ(interrupts, 0);
    m.enableInterrupts();
    EXPECT_EQ(interrupts, 1);
}

}  // namespace

namespace {

// A UART that loses contact: while it is off the bus its ports read FFh and writes go nowhere;
// it keeps what it held, and answers as before once it is back.
TEST_F(UartTest, OffTheBusReadsFFhAndComesBackAsItWas) {
    setLine(12, 0x03);
    wr(Uart::kScr, 0x5A);
    arrive('a');
    m.io().setPresent(u, false);
    EXPECT_EQ(rd(Uart::kLsr), 0xFF);
    // This read doesn't reach the UART, so it must not take 'a' out of the receiver.
    EXPECT_EQ(rd(Uart::kData), 0xFF);
    wr(Uart::kScr, 0x00);
    m.io().setPresent(u, true);
    EXPECT_EQ(rd(Uart::kScr), 0x5A) << "the write while it was away went nowhere";
    EXPECT_EQ(rd(Uart::kData), 'a') << "the byte it held is still there";
}

}  // namespace
