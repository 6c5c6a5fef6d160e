// Opening and closing ports: what the vector table, the 8259 mask and the UART hold after
// each, and what is refused with nothing taken.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "driver/serial/board.h"
#include "tests/support/driver_rig.h"

namespace {

using rig::Driver;
using sim::MachineDescription;
using sim::UartKind;

constexpr u8 kCom1Vector = 0x0C;
constexpr u8 kIrq4 = 0x10;
constexpr u8 kMcrLines = uart::kMcrDtr | uart::kMcrRts;

std::array<FarPtr, 256> vectorTable(host::Pc& pc) {
    std::array<FarPtr, 256> t;
    for (int v = 0; v < 256; ++v) t[v] = pc.vector(u8(v));
    return t;
}

u8 imr(Driver& d) { return d.pc().pic().registers().imr; }

// PortOpen through the client's call gate, as a program that holds only kv_vector issues it; AL.
u8 openThroughGate(u16 port, u8 handshake = 0) {
    RegBlock r{rig::code::kPortOpen, 0, handshake, port};
    kv_call(u8(kv_vector), r);
    return lowByte(r.ax);
}

struct OpenCase {
    const char* name;
    u8 handshake;
    u8 mcrBefore;  // DTR and RTS as the program left them
    u8 mcrOpen;    // what opening leaves
};

class OpenSinglePort : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenSinglePort, RoutesTheInterruptAndCloseGivesItBack) {
    const OpenCase& c = GetParam();
    Driver d;
    sim::Uart& u = d.uart(0x3F8);
    platform::outb(0x3F8 + uart::kMcr, c.mcrBefore);
    const FarPtr biosHandler = d.pc().vector(kCom1Vector);
    const u8 maskBefore = imr(d);
    ASSERT_TRUE(maskBefore & kIrq4) << "IRQ4 starts masked";
    const u16 freeBefore = freeCount;

    EXPECT_EQ(d.open(0, c.handshake).al(), 0);
    EXPECT_EQ(d.pc().vector(kCom1Vector), d.pc().entry(platform::Entry::Com1));
    EXPECT_EQ(imr(d), u8(maskBefore & ~kIrq4));
    EXPECT_EQ(u.registers().mcr, c.mcrOpen);
    EXPECT_EQ(u.registers().ier, 0x0F);
    const PortRecord& rec = d.port(0);
    EXPECT_EQ(rec.state, 1);
    EXPECT_EQ(rec.handshake, c.handshake);
    EXPECT_EQ(rec.rxBlocks, 1);
    EXPECT_EQ(u32(rec.rxBytes), 0u);
    EXPECT_EQ(rec.oldVector, biosHandler);
    EXPECT_EQ(freeCount, freeBefore - 1);

    EXPECT_EQ(d.close(0).ax, 0);
    EXPECT_EQ(d.pc().vector(kCom1Vector), biosHandler);
    EXPECT_EQ(imr(d), maskBefore);
    EXPECT_EQ(u.registers().ier, 0);
    EXPECT_EQ(u.registers().mcr, c.mcrOpen & kMcrLines) << "OUT2 off, DTR and RTS keep their levels";
    EXPECT_EQ(rec.state, 0);
    EXPECT_EQ(freeCount, freeBefore);
}

INSTANTIATE_TEST_SUITE_P(, OpenSinglePort,
                         testing::Values(OpenCase{"NoHandshake", 0x00, 0x00, uart::kMcrOut2},
                                         OpenCase{"NoHandshakeKeepsDtr", 0x00, uart::kMcrDtr,
                                                  uart::kMcrOut2 | uart::kMcrDtr},
                                         OpenCase{"HandshakeRaisesDtrRts", 0x30, 0x00, uart::kMcrOut2 | kMcrLines}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request already latched at the 8259 while IRQ4 was masked (the line floating high once OUT2
// dropped at an earlier close, say) must reach the driver's handler, not the one the vector
// held: the BIOS's handler for unclaimed IRQs masks the line again, and the port would never
// interrupt.
TEST(PortOpen, RequestWaitingAtTheControllerReachesTheDriversHandler) {
    Driver d;
    d.pc().pic().setLine(4, true);
    ASSERT_NE(d.pc().pic().registers().irr & kIrq4, 0) << "latched while masked";
    const u32 unclaimed = d.machine().bios().counters().unclaimedIrqs;
    ASSERT_EQ(d.open(0).al(), 0);
    EXPECT_EQ(d.machine().bios().counters().unclaimedIrqs, unclaimed);
    EXPECT_EQ(imr(d) & kIrq4, 0) << "IRQ4 stays unmasked";
}

TEST(PortOpen, OpenPortIsRefusedAndKeepsItsHandshake) {
    Driver d;
    ASSERT_EQ(d.open(0, 0x10).al(), 0);
    const u16 freeBefore = freeCount;
    EXPECT_EQ(d.open(0, 0x30).al(), 0xFF);
    EXPECT_EQ(d.port(0).handshake, 0x10);
    EXPECT_EQ(d.port(0).rxBlocks, 1);
    EXPECT_EQ(freeCount, freeBefore);
    EXPECT_EQ(d.pc().vector(kCom1Vector), d.pc().entry(platform::Entry::Com1));
}

TEST(PortClose, ClosedPortIsRefused) {
    Driver d;
    EXPECT_EQ(d.close(0).al(), 0xFF);
    ASSERT_EQ(d.open(0).al(), 0);
    ASSERT_EQ(d.close(0).ax, 0);
    EXPECT_EQ(d.close(0).al(), 0xFF);
    d.port(0).state = 2;  // a client's value: counts as closed
    EXPECT_EQ(d.close(0).al(), 0xFF);
}

TEST(PortOpen, EmptyPoolReturnsFEAndRoutesNothing) {
    Driver d(MachineDescription::standard(), 1);
    FarPtr only{};
    ASSERT_TRUE(d.takeBlock(only));
    const auto vectors = vectorTable(d.pc());
    const u8 maskBefore = imr(d);

    EXPECT_EQ(d.open(0, 0x30).al(), 0xFE);
    EXPECT_EQ(d.port(0).state, 0);
    EXPECT_EQ(d.port(0).rxBlocks, 0);
    EXPECT_EQ(vectorTable(d.pc()), vectors);
    EXPECT_EQ(imr(d), maskBefore);
    EXPECT_EQ(d.uart(0x3F8).registers().ier, 0);
    EXPECT_EQ(d.uart(0x3F8).registers().mcr & uart::kMcrOut2, 0);

    d.giveBlock(only);
    EXPECT_EQ(d.open(0).al(), 0) << "opens once a block is back";
}

// Each of these is refused with AL = FFh and takes nothing: no block, no vector, no mask bit.
struct RefusedCase {
    const char* name;
    u16 port;
};

class PortOpenRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(PortOpenRefused, TakesNothing) {
    // The standard machine: a UART at 3F8h, nothing at 2F8h (port 1), ports 2 to 33 with base 0.
    Driver d;
    const auto vectors = vectorTable(d.pc());
    const u8 maskBefore = imr(d);
    const u16 freeBefore = freeCount;

    EXPECT_EQ(d.open(u8(0), 0).al(), 0) << "port 0 opens";  // keeps a real open beside the refusal
    Regs r = d.call({.ax = rig::code::kPortOpen, .dx = GetParam().port});
    EXPECT_EQ(r.al(), 0xFF);
    EXPECT_EQ(freeCount, freeBefore - 1);
    EXPECT_EQ(d.call({.ax = rig::code::kPortClose, .dx = GetParam().port}).al(), 0xFF);
    ASSERT_EQ(d.close(0).ax, 0);
    EXPECT_EQ(vectorTable(d.pc()), vectors);
    EXPECT_EQ(imr(d), maskBefore);
    EXPECT_EQ(freeCount, freeBefore);
}

INSTANTIATE_TEST_SUITE_P(, PortOpenRefused,
                         testing::Values(RefusedCase{"Port34", 34}, RefusedCase{"PortFFFF", 0xFFFF},
                                         RefusedCase{"DhNotZero", 0x0102},
                                         RefusedCase{"AbsentUart", 1}, RefusedCase{"BaseZero", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortOpen, AbsentUartNeitherHangsNorTouchesItsRecord) {
    Driver d;
    EXPECT_EQ(d.open(1, 0x30).al(), 0xFF);  // returning at all shows the drain is bounded
    EXPECT_EQ(d.port(1).state, 0);
    EXPECT_EQ(d.port(1).handshake, 0);
}

// Port 2 given a UART on COM1's IRQ and vector: a second holder of vector 0Ch.
TEST(PortOpen, VectorHeldForAnotherSinglePortIsRefused) {
    Driver d(MachineDescription::standard().withUart(0x3E8, 4));
    kv_setbase(2, 0x3E8);
    d.port(2).vector = kCom1Vector;
    d.port(2).picMask = u8(~kIrq4);
    const FarPtr biosHandler = d.pc().vector(kCom1Vector);

    ASSERT_EQ(d.open(0).al(), 0);
    EXPECT_EQ(d.open(2).al(), 0xFF);
    EXPECT_EQ(d.uart(0x3E8).registers().ier, 0) << "the refused port's UART is left alone";
    ASSERT_EQ(d.close(0).ax, 0);

    ASSERT_EQ(d.open(2).al(), 0) << "free again once port 0 is closed";
    EXPECT_EQ(d.open(0).al(), 0xFF);
    ASSERT_EQ(d.close(2).ax, 0);
    EXPECT_EQ(d.pc().vector(kCom1Vector), biosHandler) << "never left pointing into the driver";
}

// Two boards of type 2 (four UARTs each): board A on IRQ5, board B on IRQ7.
constexpr u16 kStatusA = 0x1A0, kStatusB = 0x1A8;
constexpr u8 kVectorA = 0x0D, kVectorB = 0x0F;
constexpr u8 kIrq5 = 0x20, kIrq7 = 0x80;

MachineDescription twoBoards() {
    return MachineDescription::standard()
        .withBoard({.type = 2, .statusPort = kStatusA, .irq = 5, .uartBases = {0x2A0, 0x2A8, 0x2B0, 0x2B8}})
        .withBoard({.type = 2, .statusPort = kStatusB, .irq = 7, .uartBases = {0x2C0, 0x2C8, 0x2D0, 0x2D8}});
}

// Ports 2 to 5 on board A, 6 to 9 on board B.
void describeBoards() {
    kv_bdstatus(0, kStatusA);
    kv_bdtype(0, 2);
    kv_bdfirst(0, 2 * 2);
    kv_bdstatus(1, kStatusB);
    kv_bdtype(1, 2);
    kv_bdvector(1, kVectorB);
    kv_bdmask(1, u8(~kIrq7));
    kv_bdfirst(1, 6 * 2);
    const u16 bases[] = {0x2A0, 0x2A8, 0x2B0, 0x2B8, 0x2C0, 0x2C8, 0x2D0, 0x2D8};
    for (int i = 0; i < 8; ++i) kv_setbase(2 + i, bases[i]);
}

TEST(PortOpen, BoardInterruptTakenByTheFirstPortAndReleasedByTheLast) {
    Driver d(twoBoards());
    describeBoards();
    const FarPtr before = d.pc().vector(kVectorA);
    const u8 maskBefore = imr(d);

    ASSERT_EQ(d.open(2).al(), 0);
    ASSERT_EQ(d.open(3).al(), 0);
    EXPECT_EQ(d.pc().vector(kVectorA), d.pc().entry(platform::Entry::BoardA));
    EXPECT_EQ(boardRecord[kBoardA].oldVector, before) << "installed once: the second open kept the first's old vector";
    EXPECT_EQ(imr(d), u8(maskBefore & ~kIrq5));
    EXPECT_EQ(d.uart(0x2A0).registers().mcr & uart::kMcrOut2, uart::kMcrOut2) << "boardMcr's OUT2";
    EXPECT_EQ(d.uart(0x2A8).registers().ier, 0x0F);

    ASSERT_EQ(d.close(2).ax, 0);
    EXPECT_EQ(d.pc().vector(kVectorA), d.pc().entry(platform::Entry::BoardA)) << "port 3 still open";
    EXPECT_EQ(imr(d), u8(maskBefore & ~kIrq5));
    EXPECT_EQ(boardSettings[kBoardA].active, 1);

    ASSERT_EQ(d.close(3).ax, 0);
    EXPECT_EQ(d.pc().vector(kVectorA), before);
    EXPECT_EQ(imr(d), maskBefore);
    EXPECT_EQ(boardSettings[kBoardA].active, 0);
    EXPECT_EQ(boardSettings[kBoardA].released, 1);
}

// The vector changes through DOS (a resident program may watch them) with interrupts on: a DOS
// call may take long, or turn them on itself. The IRQ is masked at the 8259 meanwhile instead.
TEST(PortOpen, DosCallsForTheVectorsRunWithInterruptsOn) {
    Driver d(twoBoards());
    describeBoards();
    d.machine().interruptsOff().clear();
    for (u8 p : {0, 2, 6}) ASSERT_EQ(d.open(p).al(), 0);
    EXPECT_EQ(d.pc().vector(kVectorB), d.pc().entry(platform::Entry::BoardB));
    for (u8 p : {0, 2, 6}) ASSERT_EQ(d.close(p).ax, 0);
    for (const auto& [origin, n] : d.machine().interruptsOff().softwareInterruptsByOrigin())
        EXPECT_EQ(origin.kind, sim::StretchOrigin::Kind::Hardware)
            << n << " INTs issued with interrupts off in a stretch begun by INT " << int(origin.vector);
}

// A board of type 2 whose status port was never given: I/O address 0 is the DMA controller's,
// and opening writes nothing there, as the board handler reads nothing there.
TEST(PortOpen, BoardWithoutAStatusPortWritesNoIrqEnable) {
    Driver d(twoBoards());
    test::SpiedUart& port0 = d.spy(0x0000, 2);
    kv_bdtype(0, 2);
    kv_bdfirst(0, 2 * 2);
    kv_setbase(2, 0x2A0);
    ASSERT_EQ(d.open(2).al(), 0);
    EXPECT_TRUE(port0.log().empty()) << "I/O address 0 touched";
    EXPECT_EQ(d.uart(0x2A0).registers().ier, 0x0F);
}

TEST(PortClose, ClosingBoardBLeavesBoardAAlone) {
    Driver d(twoBoards());
    describeBoards();
    const FarPtr beforeB = d.pc().vector(kVectorB);
    const u8 maskBefore = imr(d);
    ASSERT_EQ(d.open(2).al(), 0);
    ASSERT_EQ(d.open(6).al(), 0);
    EXPECT_EQ(d.pc().vector(kVectorB), d.pc().entry(platform::Entry::BoardB));
    EXPECT_EQ(imr(d), u8(maskBefore & ~(kIrq5 | kIrq7)));

    ASSERT_EQ(d.close(6).ax, 0);
    EXPECT_EQ(d.pc().vector(kVectorB), beforeB);
    EXPECT_EQ(d.pc().vector(kVectorA), d.pc().entry(platform::Entry::BoardA));
    EXPECT_EQ(imr(d), u8(maskBefore & ~kIrq5));
    EXPECT_EQ(boardSettings[kBoardA].active, 1);
    ASSERT_EQ(d.close(2).ax, 0);
}

TEST(PortOpen, BoardOnAVectorHeldElsewhereIsRefused) {
    Driver d(twoBoards());
    describeBoards();
    kv_bdvector(1, kCom1Vector);  // board B's interrupt on COM1's vector
    kv_bdmask(1, u8(~kIrq4));
    ASSERT_EQ(d.open(0).al(), 0);
    EXPECT_EQ(d.open(6).al(), 0xFF) << "board B would be a second holder of vector 0Ch";
    kv_bdvector(1, kVectorA);  // now on board A's vector
    kv_bdmask(1, u8(~kIrq5));
    ASSERT_EQ(d.open(2).al(), 0);
    EXPECT_EQ(d.open(6).al(), 0xFF) << "board A holds vector 0Dh";
    EXPECT_EQ(d.open(3).al(), 0) << "board A's own ports share it";
    EXPECT_EQ(boardSettings[kBoardB].active, 0);
}

// A client changes the settings that routed a port while it is open. Closing gives back what
// the opening installed, and kv_exit leaves every vector and the mask as they were.
struct ChangedWhileOpen {
    const char* name;
    bool boardFirst;  // describe the boards before the opening, or only after it
    void (*change)(Driver&);
    u8 kept;          // the vector the opening installed, which the close gives back
};

class RoutingFixedAtOpening : public testing::TestWithParam<ChangedWhileOpen> {};

TEST_P(RoutingFixedAtOpening, CloseGivesBackWhatTheOpeningInstalled) {
    const ChangedWhileOpen& c = GetParam();
    Driver d(twoBoards());
    const auto vectors = vectorTable(d.pc());
    const u8 maskBefore = imr(d);
    kv_setbase(2, 0x2A0);
    if (c.boardFirst) describeBoards();
    ASSERT_EQ(d.open(2).al(), 0);
    ASSERT_NE(d.pc().vector(c.kept), vectors[c.kept]) << "the opening took the vector";
    c.change(d);

    ASSERT_EQ(d.close(2).ax, 0);
    EXPECT_EQ(vectorTable(d.pc()), vectors);
    EXPECT_EQ(imr(d), maskBefore);
    EXPECT_EQ(boardSettings[kBoardA].active, 0);
    EXPECT_EQ(boardSettings[kBoardB].active, 0);
    ASSERT_EQ(d.open(2).al(), 0) << "the next opening takes the settings of now";
    ASSERT_EQ(d.close(2).ax, 0);
    EXPECT_EQ(vectorTable(d.pc()), vectors);
    EXPECT_EQ(imr(d), maskBefore);
}

INSTANTIATE_TEST_SUITE_P(
    , RoutingFixedAtOpening,
    testing::Values(
        // Opened as a port of board A; the board's first port then moves past it.
        ChangedWhileOpen{"BoardPortBecomesSingle", true, [](Driver&) { kv_bdfirst(0, 99); }, kVectorA},
        // Opened as a single port on its own vector 0Dh; board A, not installed, then claims it.
        ChangedWhileOpen{"SinglePortBecomesBoardPort", false, [](Driver&) { kv_bdfirst(0, 2 * 2); }, kVectorA},
        // Board A's vector and mask change while its interrupt is installed.
        ChangedWhileOpen{"BoardVectorChanges", true,
                         [](Driver&) {
                             kv_bdvector(0, kVectorB);
                             kv_bdmask(0, u8(~kIrq7));
                         },
                         kVectorA},
        // The single port's own record is given another IRQ.
        ChangedWhileOpen{"RecordVectorChanges", false,
                         [](Driver& d) {
                             d.port(2).vector = kVectorB;
                             d.port(2).picMask = u8(~kIrq7);
                         },
                         kVectorA}),
    [](const auto& info) { return std::string(info.param.name); });

// The same change left for DriverStop: kv_exit gives back what was installed.
TEST(Teardown, GivesBackARoutingChangedWhileOpen) {
    host::Pc pc(twoBoards());
    const auto vectors = vectorTable(pc);
    const u8 maskBefore = pc.pic().registers().imr;
    ASSERT_EQ(kv_entr(4), 0);
    describeBoards();
    ASSERT_EQ(openThroughGate(2), 0);
    kv_bdfirst(0, 99);  // port 2 would now count as a single port
    kv_exit();
    EXPECT_EQ(vectorTable(pc), vectors);
    EXPECT_EQ(pc.pic().registers().imr, maskBefore);
    EXPECT_EQ(pc.uart(0x2A0).registers().ier, 0);
}

// A vector outside the first 8259's or the timer's, or a mask that is not its IRQ's bit alone
// clear, is refused before anything is taken or written: no block, no vector, no mask, no UART register.
struct BadIrqCase {
    const char* name;
    bool board;  // set on board A (port 2 its first port) or on port 2's own record
    u8 vector;   // 0: the driver's own service vector
    u8 picMask;
};

class PortOpenBadIrq : public testing::TestWithParam<BadIrqCase> {};

TEST_P(PortOpenBadIrq, IsRefusedWithNothingTakenOrWritten) {
    const BadIrqCase& c = GetParam();
    Driver d(twoBoards());
    test::SpiedUart& port = d.spy(0x3E8, 5);
    kv_setbase(2, 0x3E8);
    const u8 vector = c.vector != 0 ? c.vector : d.serviceVector();
    if (c.board) {
        kv_bdfirst(0, 2 * 2);
        kv_bdtype(0, 2);
        kv_bdstatus(0, kStatusA);
        kv_bdvector(0, vector);
        kv_bdmask(0, c.picMask);
    } else {
        d.port(2).vector = vector;
        d.port(2).picMask = c.picMask;
    }
    const auto vectors = vectorTable(d.pc());
    const u8 maskBefore = imr(d);
    const u16 freeBefore = freeCount;

    EXPECT_EQ(d.open(2).al(), 0xFF);
    EXPECT_EQ(d.port(2).state, 0);
    EXPECT_EQ(freeCount, freeBefore);
    EXPECT_EQ(vectorTable(d.pc()), vectors);
    EXPECT_EQ(imr(d), maskBefore);
    for (const test::Access& a : port.log()) EXPECT_FALSE(a.write) << "UART register " << a.reg << " written";
    EXPECT_EQ(d.call({.ax = rig::code::kPortClose, .dx = 2}).al(), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    , PortOpenBadIrq,
    testing::Values(BadIrqCase{"ServiceVector", false, 0, 0xDF}, BadIrqCase{"BoardOnServiceVector", true, 0, 0xDF},
                    BadIrqCase{"Int14", false, 0x14, 0xDF}, BadIrqCase{"BoardOnInt14", true, 0x14, 0xDF},
                    BadIrqCase{"Int1B", false, 0x1B, 0xDF}, BadIrqCase{"BoardOnInt1C", true, 0x1C, 0xDF},
                    BadIrqCase{"Vector07", false, 0x07, 0x7F}, BadIrqCase{"Vector10", true, 0x10, 0xFE},
                    BadIrqCase{"TimerIrq0", false, 0x08, 0xFE}, BadIrqCase{"BoardOnTimerIrq0", true, 0x08, 0xFE},
                    BadIrqCase{"MaskAllClear", false, 0x0D, 0x00}, BadIrqCase{"BoardMaskAllClear", true, 0x0D, 0x00},
                    BadIrqCase{"MaskOfAnotherIrq", false, 0x0D, 0xEF}, BadIrqCase{"MaskTwoBitsClear", true, 0x0D, 0xCF},
                    BadIrqCase{"MaskAllSet", false, 0x0D, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

// A port or board on an IRQ that was unmasked before it opened (the keyboard's IRQ 1, which
// the BIOS leaves unmasked): its close leaves the IRQ unmasked, as it found it, or the
// keyboard would be dead once the program has ended.
class IrqUnmaskedBeforeOpen : public testing::TestWithParam<bool> {};

TEST_P(IrqUnmaskedBeforeOpen, StaysUnmaskedAfterClose) {
    constexpr u8 kKeyboardVector = 0x09, kIrq1 = 0x02;
    const bool board = GetParam();
    Driver d(twoBoards());
    kv_setbase(2, 0x2A0);
    if (board) {
        describeBoards();
        kv_bdvector(0, kKeyboardVector);
        kv_bdmask(0, u8(~kIrq1));
    } else {
        d.port(2).vector = kKeyboardVector;
        d.port(2).picMask = u8(~kIrq1);
    }
    const auto vectors = vectorTable(d.pc());
    const u8 maskBefore = imr(d);
    ASSERT_EQ(maskBefore & kIrq1, 0) << "the BIOS leaves IRQ 1 unmasked";

    ASSERT_EQ(d.open(2).al(), 0);
    ASSERT_EQ(d.close(2).ax, 0);
    EXPECT_EQ(imr(d), maskBefore);
    EXPECT_EQ(vectorTable(d.pc()), vectors);
}

INSTANTIATE_TEST_SUITE_P(, IrqUnmaskedBeforeOpen, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Board" : "SinglePort"); });

// Every IRQ of a single port from 2 to 7, at COM1 to COM4's addresses: each opens, and its
// close gives the vector and mask back.
TEST(PortOpen, EveryIrqFromTwoToSevenOpens) {
    constexpr u16 kBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    auto machine = MachineDescription::bare();
    for (u16 base : kBases) machine.withUart(base, 4);
    Driver d(machine);
    const auto vectors = vectorTable(d.pc());
    const u8 maskBefore = imr(d);
    for (u8 irq = 2; irq <= 7; ++irq) {
        for (u8 p = 2; p < 4; ++p) {
            kv_setbase(p, kBases[p]);
            d.port(p).vector = u8(8 + irq);
            d.port(p).picMask = u8(~(1u << irq));
            ASSERT_EQ(d.open(p).al(), 0) << "IRQ " << int(irq) << " port " << int(p);
            EXPECT_EQ(imr(d), u8(maskBefore & ~(1u << irq)));
            ASSERT_EQ(d.close(p).ax, 0);
        }
    }
    for (u8 p = 0; p < 2; ++p) {
        ASSERT_EQ(d.open(p).al(), 0) << "COM" << p + 1;
        ASSERT_EQ(d.close(p).ax, 0);
    }
    EXPECT_EQ(vectorTable(d.pc()), vectors);
    EXPECT_EQ(imr(d), maskBefore);
}

// A client that stores 2 in an open port's state makes it count as closed: PortClose refuses
// it, and so did the teardown. kv_exit still gives back what its opening took.
TEST(Teardown, GivesBackAPortWhoseStateTheClientChanged) {
    host::Pc pc;
    const auto vectors = vectorTable(pc);
    const u8 maskBefore = pc.pic().registers().imr;
    ASSERT_EQ(kv_entr(4), 0);
    ASSERT_EQ(openThroughGate(0), 0);
    portTable[0]->state = 2;

    kv_exit();
    EXPECT_EQ(vectorTable(pc), vectors);
    EXPECT_EQ(pc.pic().registers().imr, maskBefore);
    EXPECT_EQ(pc.uart(0x3F8).registers().ier, 0);
    EXPECT_EQ(pc.uart(0x3F8).registers().mcr & uart::kMcrOut2, 0);
}

// Opened again after a client stored 2 in its state: the opening gives back what the first one
// took before it takes anew, so that one close leaves the machine as it was. (A board port
// counted its board's interrupt twice, which then outlived the driver; a single port was
// refused, its own vector held.)
class ReopenedAfterStateChanged : public testing::TestWithParam<bool> {};

TEST_P(ReopenedAfterStateChanged, OneCloseGivesEverythingBack) {
    const bool board = GetParam();
    Driver d(twoBoards());
    if (board) describeBoards();
    const u8 p = board ? 2 : 0;
    const auto vectors = vectorTable(d.pc());
    const u8 maskBefore = imr(d);
    const u16 freeBefore = freeCount;

    ASSERT_EQ(d.open(p).al(), 0);
    d.port(p).state = 2;
    ASSERT_EQ(d.open(p).al(), 0);
    ASSERT_EQ(d.close(p).ax, 0);
    EXPECT_EQ(vectorTable(d.pc()), vectors);
    EXPECT_EQ(imr(d), maskBefore);
    EXPECT_EQ(freeCount, freeBefore);
}

INSTANTIATE_TEST_SUITE_P(, ReopenedAfterStateChanged, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "BoardPort" : "SinglePort"); });

// kv_exit with ports still open: every vector, the mask and the UARTs as they were before.
TEST(Teardown, LeavesTheMachineAsItWas) {
    host::Pc pc(MachineDescription::standard().withUart(0x2F8, 3, UartKind::U16450));
    const auto vectors = vectorTable(pc);
    const u8 maskBefore = pc.pic().registers().imr;
    ASSERT_EQ(kv_entr(4), 0);
    ASSERT_EQ(openThroughGate(0, 0x30), 0);
    ASSERT_EQ(openThroughGate(1), 0);
    ASSERT_NE(vectorTable(pc), vectors);

    kv_exit();
    EXPECT_EQ(vectorTable(pc), vectors);
    EXPECT_EQ(pc.pic().registers().imr, maskBefore);
    for (u16 base : {0x3F8, 0x2F8}) {
        EXPECT_EQ(pc.uart(base).registers().ier, 0) << std::hex << base;
        EXPECT_EQ(pc.uart(base).registers().mcr & uart::kMcrOut2, 0) << std::hex << base;
    }
}

// A chain built on a closed port (ChainExtend) is in the pool that kv_exit frees: after a new
// kv_entr, opening that port must not give its blocks to the new pool.
TEST(Teardown, ChainOfAClosedPortDiesWithItsPool) {
    host::Pc pc;
    auto call = [](u16 ax, u16 cx, u16 dx) {
        RegBlock r{ax, 0, cx, dx};
        kv_call(u8(kv_vector), r);
        return r;
    };
    constexpr u16 kChainExtend = 0x142B, kNewChain = 0x0100, kPoolInfo = 0x0011;
    ASSERT_EQ(kv_entr(4), 0);
    ASSERT_EQ(call(kChainExtend, 0, kNewChain | 0).ax, 1);
    kv_exit();

    ASSERT_EQ(kv_entr(4), 0);
    ASSERT_EQ(lowByte(call(rig::code::kPortOpen, 0, 0).ax), 0);
    const RegBlock info = call(kPoolInfo, 0, 0);
    EXPECT_EQ(info.bx, 4);
    EXPECT_EQ(info.cx, 3) << "the open took one block and gave none back";
    std::set<u32> seen{linearOf(portTable[0]->rxHead)};
    for (u16 k = 0; k < 4; ++k) {
        const RegBlock t = call(rig::code::kBlockTake, 0, 0);
        if (lowByte(t.ax) != 0) break;
        EXPECT_TRUE(seen.insert(linearOf(FarPtr{t.bx, t.dx})).second) << "a block handed out twice";
    }
    EXPECT_EQ(seen.size(), 4u);
    kv_exit();
}

}  // namespace
