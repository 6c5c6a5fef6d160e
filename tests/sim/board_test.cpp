// Multiport boards: the status register of each kind against the UARTs that want service.
#include <gtest/gtest.h>

#include <vector>

#include "sim/machine.h"

namespace {

using sim::BoardSpec;
using sim::Machine;
using sim::MachineDescription;
using sim::Uart;

// Lies clear of the UARTs, whose registers reach at most 17Fh with sixteen of them.
constexpr u16 kStatus = 0x2BF;

// Gives UART k the eight ports from 100h + 8k, so UART 2 sits at 110h. The literal port numbers in
// the tests below depend on this layout.
std::vector<u16> bases(int n) {
    std::vector<u16> v;
    for (int k = 0; k < n; ++k) v.push_back(u16(0x100 + 8 * k));
    return v;
}

// Makes UART k of the board raise its interrupt (THRE with OUT2).
void makePending(Machine& m, int k) {
    u16 base = u16(0x100 + 8 * k);
    m.out(u16(base + Uart::kMcr), Uart::kMcrOut2);
    // The holding register is already empty, so enabling the transmit interrupt raises it at once
    // without a byte being sent.
    m.out(u16(base + Uart::kIer), Uart::kIerTransmit);
}

TEST(Board, StatusRegisterOfEachKind) {
    struct Case {
        u8 type;
        u8 irq;
        int uarts;
        std::vector<int> pending;
        u16 port;   // offset from the status port
        u16 value;  // byte read there (word for 0Ah)
    };
    // Types 2 and 0Eh clear a bit per pending UART, 0Eh starting at bit 2: {0, 2} on type 2 gives
    // FFh - 05h = FAh. Types 6 and 0Ah set a bit instead. Types 4 and 0Ch give E0h plus the lowest
    // pending number, so {6, 3} reads E3h; 0Ch answers for UARTs 0-7 at the first port and 8-15 at
    // the next, where 13 reads EDh.
    const Case cases[] = {
        {2, 5, 4, {}, 0, 0xFF},
        {2, 5, 4, {0, 2}, 0, 0xFA},
        {4, 5, 8, {}, 0, 0xFF},
        {4, 5, 8, {6, 3}, 0, 0xE3},
        {4, 5, 8, {6, 3}, 1, 0xFF},     // odd IRQ: the status port itself answers
        {4, 4, 8, {6}, 1, 0xE6},        // even IRQ: the port after it
        {4, 4, 8, {6}, 0, 0xFF},
        {6, 5, 8, {}, 0, 0x00},
        {6, 5, 8, {0, 7}, 0, 0x81},
        {0x0A, 5, 16, {}, 0, 0x0000},
        {0x0A, 5, 16, {15}, 0, 0x8000},
        {0x0A, 5, 16, {1, 9}, 0, 0x0202},
        {0x0C, 5, 16, {}, 0, 0xFF},
        {0x0C, 5, 16, {13}, 0, 0xFF},
        {0x0C, 5, 16, {13}, 1, 0xED},
        {0x0C, 5, 16, {2, 13}, 0, 0xE2},
        {0x0E, 5, 2, {}, 0, 0xFF},
        {0x0E, 5, 2, {0}, 0, 0xFB},
        {0x0E, 5, 2, {1}, 0, 0xF7},
        {0x0E, 5, 2, {0, 1}, 0, 0xF3},
    };
    for (const Case& c : cases) {
        Machine m(MachineDescription::bare().withBoard(BoardSpec{c.type, kStatus, c.irq, bases(c.uarts)}));
        // Some types hold their IRQ back until this write, and the line check at the end of the
        // loop needs it released.
        m.out(kStatus, sim::Board::kEnableInterrupts);
        for (int k : c.pending) makePending(m, k);
        u16 got = c.type == 0x0A ? m.inWord(kStatus) : m.in(u16(kStatus + c.port));
        EXPECT_EQ(got, c.value) << "type " << int(c.type) << " irq " << int(c.irq) << " port +" << c.port;
        EXPECT_EQ(m.pic().line(c.irq), !c.pending.empty()) << "type " << int(c.type);
    }
}

TEST(Board, Types2And0EKeepTheirIrqOffUntil8FhIsWritten) {
    for (u8 type : {u8(2), u8(0x0E), u8(6)}) {
        Machine m(MachineDescription::bare().withBoard(BoardSpec{type, kStatus, 5, bases(2)}));
        makePending(m, 1);
        // Type 6 is the contrast: its line rises with no enabling write.
        bool needsEnable = type != 6;
        EXPECT_EQ(m.pic().line(5), !needsEnable) << int(type);
        // A write of another value must not count as the enabling one.
        m.out(kStatus, 0x00);
        EXPECT_EQ(m.pic().line(5), !needsEnable) << int(type);
        m.out(kStatus, sim::Board::kEnableInterrupts);
        EXPECT_TRUE(m.pic().line(5)) << int(type);
    }
}

TEST(Board, Type8HasNoStatusRegister) {
    Machine m(MachineDescription::bare().withBoard(BoardSpec{8, kStatus, 5, bases(4)}));
    makePending(m, 2);
    EXPECT_EQ(m.in(kStatus), 0xFF);
    // Checked before the IIR reads below, since reading the pending UART's IIR clears its transmit
    // cause and would drop the line.
    EXPECT_TRUE(m.pic().line(5));
    EXPECT_EQ(m.in(0x10A) & 0x0F, Uart::kIirNone);
    EXPECT_EQ(m.in(0x112) & 0x0F, Uart::kIirTransmit) << "the pending UART's own IIR says it";
}

TEST(Board, TheSharedLineFallsOnlyWhenEveryUartIsServed) {
    Machine m(MachineDescription::bare().withBoard(BoardSpec{6, kStatus, 5, bases(4)}));
    makePending(m, 0);
    makePending(m, 3);
    m.in(0x102);  // IIR read clears UART 0's THRE cause
    EXPECT_EQ(m.in(kStatus), 0x08);
    EXPECT_TRUE(m.pic().line(5));
    // 11Ah is the IIR of UART 3 (118h + 2), the last one still holding the line up.
    m.in(0x11A);
    EXPECT_EQ(m.in(kStatus), 0x00);
    EXPECT_FALSE(m.pic().line(5));
}

}  // namespace
