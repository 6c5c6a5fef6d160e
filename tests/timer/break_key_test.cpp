// The break key as a user presses it: the simulated keyboard raises IRQ1, the BIOS's INT 09h
// sets its break flag and issues INT 1Bh, and the driver's hook, while it is in, records the
// press and lets it go no further.
#include "sim/bios.h"
#include "tests/timer/timer_rig.h"

namespace {

using sim::Keyboard;
using timer_test::CountingHandler;
using timer_test::kRefused;
using timer_test::TimerPc;
namespace code = timer_test::code;

constexpr u8 kBiosBreakPressed = 0x80;

class BreakPc : public TimerPc {
public:
    using TimerPc::TimerPc;
    // Ctrl-Break, and time for INT 09h to run.
    void pressBreak() {
        machine().keyboard().press(Keyboard::kBreakScanCode);
        machine().idle(sim::kMillisecond);
    }
    u16 breakRead() { return call(code::kBreakRead).ax; }
    u8 biosBreakFlag() { return machine().memory().readByte(sim::bda::kBreakFlag); }
};

TEST(BreakKey, TwoPressesAreReadAsOneAndReachNoEarlierHandler) {
    BreakPc pc;
    CountingHandler before(pc.machine(), 0x0020, timer_test::kBreakVector);
    EXPECT_EQ(pc.breakRead(), 0) << "no hook, no press";
    EXPECT_EQ(pc.al(code::kBreakHookInstall), 0x00);
    EXPECT_EQ(pc.call(code::kBreakHookState).ax, 1);
    EXPECT_EQ(pc.breakRead(), 0) << "installed, no press";

    pc.pressBreak();
    pc.pressBreak();
    EXPECT_EQ(pc.machine().delivered(0x09), 2u) << "both came through the keyboard interrupt";
    EXPECT_EQ(before.calls, 0u);
    EXPECT_EQ(pc.breakRead(), 1);
    EXPECT_EQ(pc.breakRead(), 0);
}

// A DOS that finds the BIOS's flag set at its next call ends the program, whoever holds
// INT 1Bh: the hook takes the flag down with the press.
TEST(BreakKey, TheHookTakesTheBiosBreakFlagDown) {
    BreakPc pc;
    pc.pressBreak();
    EXPECT_EQ(pc.biosBreakFlag(), kBiosBreakPressed) << "the BIOS sets it";
    EXPECT_EQ(pc.machine().bios().counters().int1B, 1u) << "and the press goes to the BIOS's INT 1Bh";

    ASSERT_EQ(pc.al(code::kBreakHookInstall), 0x00);
    pc.pressBreak();
    EXPECT_EQ(pc.biosBreakFlag() & kBiosBreakPressed, 0);
    EXPECT_EQ(pc.machine().bios().counters().int1B, 1u);
    EXPECT_EQ(pc.breakRead(), 1);
}

TEST(BreakKey, APressPendingAtRemoveIsForgotten) {
    BreakPc pc;
    ASSERT_EQ(pc.al(code::kBreakHookInstall), 0x00);
    pc.pressBreak();
    EXPECT_EQ(pc.al(code::kBreakHookRemove), 0x00);
    EXPECT_EQ(pc.call(code::kBreakHookState).ax, 0);
    EXPECT_EQ(pc.breakRead(), 0);
    EXPECT_EQ(pc.al(code::kBreakHookRemove), kRefused);

    pc.pressBreak();
    EXPECT_EQ(pc.breakRead(), 0) << "no hook: the press is not the driver's";
    EXPECT_EQ(pc.machine().bios().counters().int1B, 1u);
}

TEST(BreakKey, InstallTwiceKeepsTheFirstSavedHandler) {
    BreakPc pc;
    const FarPtr before = pc.vector(timer_test::kBreakVector);
    ASSERT_EQ(pc.al(code::kBreakHookInstall), 0x00);
    pc.pressBreak();
    EXPECT_EQ(pc.al(code::kBreakHookInstall), kRefused);
    EXPECT_EQ(pc.vector(timer_test::kBreakVector), pc.breakHook());
    EXPECT_EQ(pc.breakRead(), 1) << "the refused install left the press alone";
    EXPECT_EQ(pc.al(code::kBreakHookRemove), 0x00);
    EXPECT_EQ(pc.vector(timer_test::kBreakVector), before);
}

// A press while the program waits in the driver, with the tick entering it too.
TEST(BreakKey, APressDuringATimerWaitIsSeen) {
    BreakPc pc;
    ASSERT_EQ(pc.al(code::kBreakHookInstall), 0x00);
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    pc.call(code::kMainTimerSet, 9);
    pc.machine().keyboard().pressAt(pc.machine().now() + 200 * sim::kMillisecond, Keyboard::kBreakScanCode);
    EXPECT_EQ(pc.call(code::kMainTimerWait).ax, 0x0000);
    EXPECT_FALSE(pc.machine().keyboard().pressesPending());
    EXPECT_EQ(pc.breakRead(), 1);
    EXPECT_EQ(pc.biosBreakFlag() & kBiosBreakPressed, 0);
}

// The keyboard interrupt cuts into BreakRead at every point the simulated PC offers: a press
// that came between the read and the clearing would be cleared unseen, and the loop below
// would wait for it in vain.
TEST(BreakKey, UnderStressEveryPressIsReadOnce) {
    BreakPc pc(sim::MachineDescription::standard().withStress());
    ASSERT_EQ(pc.al(code::kBreakHookInstall), 0x00);
    constexpr u32 kPresses = 300;
    for (u32 i = 0; i < kPresses; ++i) {
        // Each press lands at another point of the reads that follow.
        pc.machine().keyboard().pressAt(pc.machine().now() + (i % 40) * 25 * sim::kMicrosecond,
                                        Keyboard::kBreakScanCode);
        const sim::Time end = pc.machine().now() + 10 * sim::kMillisecond;
        u16 read = 0;
        while (read == 0 && pc.machine().now() < end) read = pc.breakRead();
        ASSERT_EQ(read, 1) << "press " << i << " lost";
        EXPECT_FALSE(pc.machine().keyboard().pressesPending());
    }
    EXPECT_EQ(pc.breakRead(), 0);
}

}  // namespace
