// The 8259 on its own and as the CPU meets it: mask, edge-triggered requests, in-service
// priority, non-specific EOI.
#include <gtest/gtest.h>

#include "sim/machine.h"

namespace {

using sim::Machine;
using sim::Pic;

TEST(Pic, RequestsLatchOnRisingEdgesOnly) {
    Pic pic;
    pic.write(Pic::kDataPort, 0x00);
    pic.setLine(3, true);
    EXPECT_TRUE(pic.interruptPending());
    EXPECT_EQ(pic.acknowledge(), 0x0B);
    pic.write(Pic::kCommandPort, 0x20);
    pic.setLine(3, true);  // still high: no new edge
    EXPECT_FALSE(pic.interruptPending());
    pic.setLine(3, false);
    pic.setLine(3, true);
    EXPECT_TRUE(pic.interruptPending());
}

// The 8259 needs the request line high until the CPU acknowledges: a request whose line falls
// first is gone (a real one answers a spurious IRQ7 at most), whether it waited for IF or for
// the mask. Only a new rising edge asks again.
TEST(Pic, RequestWhoseLineFallsBeforeAcknowledgeIsGone) {
    Pic pic;
    pic.write(Pic::kDataPort, 0x08);
    pic.setLine(3, true);
    pic.setLine(3, false);
    pic.write(Pic::kDataPort, 0x00);
    EXPECT_FALSE(pic.interruptPending()) << "fell while masked";
    EXPECT_EQ(pic.registers().irr, 0);

    Machine m;
    sim::Uart& u = *m.uartAt(0x3F8);
    m.out(Pic::kDataPort, 0xEC);
    m.disableInterrupts();
    m.out(0x3FC, sim::Uart::kMcrOut2);
    m.out(0x3F9, sim::Uart::kIerTransmit);  // THRE: INTR rises while IF is 0
    ASSERT_TRUE(m.pic().interruptPending());
    m.in(0x3FA);  // reading the THRE cause drops INTR again
    m.enableInterrupts();
    EXPECT_EQ(m.delivered(0x0C), 0u) << "fell while IF was 0";
    u.write(0x3F9, 0);

    // The timer and the keyboard hold their lines far longer than any interrupts-off stretch.
    m.disableInterrupts();
    m.keyboard().press(0x1E);
    m.enableInterrupts();
    EXPECT_EQ(m.delivered(0x09), 1u);
}

TEST(Pic, PriorityMaskAndInService) {
    struct Case {
        const char* what;
        u8 mask;
        u8 raise;       // lines that get an edge
        int inService;  // IRQ acknowledged first, or -1
        int expected;   // vector offset the CPU gets next, or -1 for none
    };
    const Case cases[] = {
        {"lowest number wins", 0x00, 0x18, -1, 3},
        {"masked line waits", 0x08, 0x18, -1, 4},
        {"all masked", 0xFF, 0xFF, -1, -1},
        {"lower priority waits for EOI", 0x00, 0x10, 3, -1},
        {"higher priority nests", 0x00, 0x01, 3, 0},
    };
    for (const Case& c : cases) {
        Pic pic;
        pic.write(Pic::kDataPort, 0x00);
        if (c.inService >= 0) {
            pic.setLine(u8(c.inService), true);
            pic.acknowledge();
        }
        for (u8 i = 0; i < 8; ++i)
            if (c.raise & (1 << i)) pic.setLine(i, true);
        pic.write(Pic::kDataPort, c.mask);
        if (c.expected < 0) {
            EXPECT_FALSE(pic.interruptPending()) << c.what;
        } else {
            ASSERT_TRUE(pic.interruptPending()) << c.what;
            EXPECT_EQ(pic.acknowledge(), 8 + c.expected) << c.what;
        }
    }
}

TEST(Pic, NonSpecificEoiEndsTheHighestInService) {
    Pic pic;
    pic.write(Pic::kDataPort, 0x00);
    pic.setLine(4, true);
    pic.acknowledge();
    pic.setLine(1, true);
    pic.acknowledge();
    EXPECT_EQ(pic.registers().isr, 0x12);
    pic.write(Pic::kCommandPort, 0x20);
    EXPECT_EQ(pic.registers().isr, 0x10);
    pic.write(Pic::kCommandPort, 0x0B);  // OCW3: read ISR
    EXPECT_EQ(pic.read(Pic::kCommandPort), 0x10);
    pic.write(Pic::kCommandPort, 0x0A);
    EXPECT_EQ(pic.read(Pic::kCommandPort), 0x00) << "IRR";
}

TEST(Pic, TheBiosLeavesOnlyTimerAndKeyboardUnmasked) {
    Machine m;
    EXPECT_EQ(m.in(Pic::kDataPort), 0xFC);
}

TEST(Pic, UnclaimedIrqIsMaskedAndEndedByTheBios) {
    Machine m;
    m.out(Pic::kDataPort, 0xEC);  // IRQ4 unmasked, the BIOS's default handler on vector 0Ch
    m.uartAt(0x3F8)->write(0x3FC, 0x08);  // OUT2
    m.uartAt(0x3F8)->write(0x3F9, 0x02);  // THRE interrupt: pending at once
    m.enableInterrupts();
    EXPECT_EQ(m.bios().counters().unclaimedIrqs, 1u);
    EXPECT_EQ(m.in(Pic::kDataPort), 0xFC);
    EXPECT_EQ(m.pic().registers().isr, 0);
}

}  // namespace
