// The BIOS's handlers: INT 14h polling a UART, the timer tick, the break key.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "sim/peer.h"

namespace {

using sim::kMillisecond;
using sim::kSecond;
using sim::Machine;
using sim::Peer;
using sim::Uart;

// Loads AH with the function, AL with its argument and DX with the zero-based port number (0 is
// COM1, 1 is COM2), and hands back the registers as the handler left them.
Regs int14(Machine& m, u8 ah, u8 al, u16 port = 0) {
    Regs r{};
    r.ax = makeWord(ah, al);
    r.dx = port;
    m.softwareInterrupt(0x14, r);
    return r;
}

TEST(BiosInt14, InitialiseSetsDivisorAndLineControlFromTheLineByte) {
    struct Case {
        u8 lineByte;
        u16 divisor;
        u8 lcr;
    };
    // Bits 7-5 of the line byte choose the speed and bits 4-0 go to the LCR unchanged. E3h has
    // 111b for 9600 baud, divisor 115200 / 9600 = 12, and E3h & 1Fh = 03h; 03h has 000b for 110
    // baud, divisor 1047 = 0417h.
    const Case cases[] = {{0xE3, 0x000C, 0x03}, {0x03, 0x0417, 0x03}, {0x5E, 0x0180, 0x1E}, {0xBB, 0x0030, 0x1B}};
    // The same divisors must come out with and without the divisor table in ROM.
    for (bool romTable : {true, false}) {
        Machine m(romTable ? sim::MachineDescription::standard()
                           : sim::MachineDescription::standard().withoutRomDivisorTable());
        for (const Case& c : cases) {
            Regs r = int14(m, 0x00, c.lineByte);
            const Uart& u = *m.uartAt(0x3F8);
            EXPECT_EQ(u.registers().dl, c.divisor) << int(c.lineByte);
            EXPECT_EQ(u.registers().lcr, c.lcr) << int(c.lineByte);
            EXPECT_EQ(r.ah(), Uart::kLsrThrEmpty | Uart::kLsrTxEmpty);
        }
        // The machine is built anew for each round, so the count covers this round's four cases
        // alone.
        EXPECT_EQ(m.bios().counters().int14[0], 4u);
    }
}

TEST(BiosInt14, SendAndReceivePollTheUartAndDriveOnlyDtrAndRts) {
    Machine m;
    int14(m, 0x00, 0xE3);
    // OUT2 is set by hand so that the send below has something to clear.
    m.uartAt(0x3F8)->write(0x3FC, Uart::kMcrOut2);
    Peer peer(m.scheduler(), *m.uartAt(0x3F8));
    Regs sent = int14(m, 0x01, 'S');
    // Bit 7 of AH is the time-out flag; the other bits carry line status.
    EXPECT_EQ(sent.ah() & 0x80, 0);
    EXPECT_EQ(m.uartAt(0x3F8)->registers().mcr, Uart::kMcrDtr | Uart::kMcrRts) << "OUT2 cleared, as a BIOS does";
    // At 9600 baud a ten-bit frame takes about 1.04 ms, so 2 ms lets the byte reach the peer.
    m.idle(2 * kMillisecond);
    EXPECT_EQ(peer.receivedText(), "S");

    // The byte is due 100 ms ahead, so the receive call has to go on polling while simulated time
    // passes; one look at the line status would find nothing.
    peer.sendAt(m.now() + 100 * kMillisecond, "R");
    Regs got = int14(m, 0x02, 0);
    EXPECT_EQ(got.ah() & 0x80, 0);
    EXPECT_EQ(got.al(), 'R');
    EXPECT_EQ(m.bios().lastInt14Result().ax, got.ax);
}

TEST(BiosInt14, TimeOutsFollowTheDataAreaSeconds) {
    Machine m;
    int14(m, 0x00, 0xE3);
    m.memory().writeByte(sim::bda::kComTimeout, 2);
    sim::Time start = m.now();
    Regs got = int14(m, 0x02, 0);  // no peer: DSR never comes
    EXPECT_EQ(got.ah() & 0x80, 0x80);
    EXPECT_NEAR(double(m.now() - start) / kSecond, 2.0, 0.01);

    Peer peer(m.scheduler(), *m.uartAt(0x3F8));
    peer.setLines(sim::modem::kDsr);  // no CTS: the send gives up
    Regs sent = int14(m, 0x01, 'x');
    EXPECT_EQ(sent.ah() & 0x80, 0x80);
    // Several frame times pass, enough for a byte that had slipped into the transmitter to show up
    // at the peer.
    m.idle(10 * kMillisecond);
    EXPECT_TRUE(peer.received().empty());
}

TEST(BiosInt14, StatusAndRequestsItDoesNotServe) {
    Machine m;
    Peer peer(m.scheduler(), *m.uartAt(0x3F8));
    Regs s = int14(m, 0x03, 0);
    // The low four bits are the change flags of the modem status, so the comparison leaves them
    // out.
    EXPECT_EQ(s.al() & 0xF0, Peer::kReadyLines);
    EXPECT_EQ(s.ah(), Uart::kLsrThrEmpty | Uart::kLsrTxEmpty);
    // COM2 has no UART, AH=04h is no function: AX comes back as it went.
    EXPECT_EQ(int14(m, 0x03, 0x77, 1).ax, 0x0377);
    EXPECT_EQ(int14(m, 0x04, 0x12, 0).ax, 0x0412);
    // Both refused calls land in this one counter, while the status call served above does not.
    EXPECT_EQ(m.bios().counters().int14Other, 2u);
}

TEST(BiosTimer, TicksAt18Point2HzCountingTheDataAreaAndIssuingInt1C) {
    Machine m;
    m.idle(10 * kSecond);
    u32 ticks = m.memory().readWord(sim::bda::kTickCount);
    // 10 s at about 18.2 Hz gives 182 whole ticks, which fits the low word of the 32-bit count.
    EXPECT_EQ(ticks, 182u);
    EXPECT_EQ(m.bios().counters().int1C, 182u);
    EXPECT_EQ(m.pic().registers().isr, 0) << "each tick ended with an EOI";
}

TEST(BiosTimer, TheCountWrapsAtMidnight) {
    Machine m;
    // The 32-bit count is preset one short of a day, low word first and high word two bytes on, so
    // a single tick must carry it to zero and set the midnight flag.
    m.memory().writeWord(sim::bda::kTickCount, u16(sim::Bios::kTicksPerDay - 1));
    m.memory().writeWord(sim::bda::kTickCount + 2, u16((sim::Bios::kTicksPerDay - 1) >> 16));
    m.idle(sim::TickSource::kPeriod);
    EXPECT_EQ(m.memory().readWord(sim::bda::kTickCount), 0);
    EXPECT_EQ(m.memory().readWord(sim::bda::kTickCount + 2), 0);
    EXPECT_EQ(m.memory().readByte(sim::bda::kMidnight), 1);
}

TEST(BiosTimer, TicksWaitWhileInterruptsAreOff) {
    Machine m;
    m.disableInterrupts();
    m.idle(sim::TickSource::kPeriod * 5);
    EXPECT_EQ(m.bios().counters().timerTicks, 0u);
    m.enableInterrupts();
    // Five periods passed but the request register has one bit per line, so a single tick is
    // delivered, and already within the call that sets IF.
    EXPECT_EQ(m.bios().counters().timerTicks, 1u) << "edges coalesce in the request register";
}

TEST(BiosKeyboard, TheBreakKeySetsTheFlagAndIssuesInt1B) {
    Machine m;
    m.keyboard().press(0x1E);  // 'A': nothing happens
    EXPECT_EQ(m.bios().counters().int1B, 0u);
    m.keyboard().press(sim::Keyboard::kBreakScanCode);
    m.relax();
    EXPECT_EQ(m.bios().counters().int1B, 1u);
    EXPECT_EQ(m.memory().readByte(sim::bda::kBreakFlag), 0x80);
    EXPECT_EQ(m.pic().registers().isr, 0);
}

TEST(BiosKeyboard, APressAtAGivenTimeComesThenInOrder) {
    Machine m;
    m.keyboard().pressAt(30 * sim::kMillisecond, sim::Keyboard::kBreakScanCode);
    // Queued out of order on purpose: the presses must be delivered by time, 10, 20 and 30 ms, not
    // in the order of the calls.
    m.keyboard().pressAt(10 * sim::kMillisecond, 0x1E);
    m.keyboard().pressAt(20 * sim::kMillisecond, sim::Keyboard::kBreakScanCode);
    m.idle(15 * sim::kMillisecond);
    EXPECT_EQ(m.bios().counters().int1B, 0u) << "'A' first";
    EXPECT_EQ(m.delivered(0x09), 1u);
    m.idle(10 * sim::kMillisecond);
    EXPECT_EQ(m.bios().counters().int1B, 1u);
    EXPECT_TRUE(m.keyboard().pressesPending());
    m.idle(10 * sim::kMillisecond);
    EXPECT_EQ(m.bios().counters().int1B, 2u);
    EXPECT_FALSE(m.keyboard().pressesPending());
}

}  // namespace
