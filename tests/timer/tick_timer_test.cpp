// The main and port countdowns through the service interrupt, lowered by the BIOS tick of the
// simulated PC (INT 08h, then INT 1Ch) while the tick hook is in.
#include "tests/timer/timer_rig.h"

namespace {

using timer_test::CountingHandler;
using timer_test::kNotRunning;
using timer_test::kRefused;
using timer_test::TimerPc;
namespace code = timer_test::code;

TEST(TickTimers, StartWithNoHookAndEveryCountAtZero) {
    TimerPc pc;
    EXPECT_EQ(pc.call(code::kTickHookState).ax, 0);
    // CX goes in as 5555h, so a zero that comes back was written by the service and is not just
    // the argument returned. The port reads below use the same value for the same reason.
    const Regs main = pc.call(code::kMainTimerRead, 0x5555);
    EXPECT_EQ(main.cx, 0);
    EXPECT_EQ(main.ax, kNotRunning);
    for (u16 port = 0; port < kPortCount; ++port) {
        EXPECT_EQ(pc.call(code::kPortTimerState, 0, port).ax, 0) << "port " << port;
        EXPECT_EQ(pc.call(code::kPortTimerRead, 0x5555, port).cx, 0) << "port " << port;
    }
}

// The second install would save the driver's own hook as the handler to chain to.
TEST(TickTimers, InstallTwiceKeepsTheFirstSavedHandler) {
    TimerPc pc;
    const FarPtr before = pc.vector(timer_test::kTickVector);
    EXPECT_EQ(pc.al(code::kTickHookInstall), 0x00);
    EXPECT_EQ(pc.call(code::kTickHookState).ax, 1);
    EXPECT_EQ(pc.vector(timer_test::kTickVector), pc.tickHook());
    // The refusal has to come before anything is saved. The remove that follows proves it: it can
    // only give back `before` if the first saved handler is still there.
    EXPECT_EQ(pc.al(code::kTickHookInstall), kRefused);
    EXPECT_EQ(pc.al(code::kTickHookRemove), 0x00);
    EXPECT_EQ(pc.vector(timer_test::kTickVector), before);
    EXPECT_EQ(pc.call(code::kTickHookState).ax, 0);
    // With no hook in, a remove has nothing to restore. It is refused and leaves the vector alone
    // instead of writing the saved handler a second time.
    EXPECT_EQ(pc.al(code::kTickHookRemove), kRefused);
    EXPECT_EQ(pc.vector(timer_test::kTickVector), before);
}

TEST(TickTimers, MainTimerOfEighteenWaitsEighteenTicks) {
    TimerPc pc;
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    EXPECT_EQ(pc.call(code::kMainTimerSet, 18).ax, 0x0000);
    // Taken after the set, so the difference is the length of the wait alone: 18 lowered by one a
    // tick reaches zero on the eighteenth.
    const u32 start = pc.ticks();
    EXPECT_EQ(pc.call(code::kMainTimerWait).ax, 0x0000);
    EXPECT_EQ(pc.ticks() - start, 18u);
    EXPECT_EQ(pc.call(code::kMainTimerRead).cx, 0);
}

// Without the hook a set still stores its count, but answers 00FFh to say that nothing lowers it.
// The install then zeroes the count, so an old value cannot start running the moment ticks arrive.
TEST(TickTimers, MainTimerSetBeforeInstallIsKeptUntilTheInstallClearsIt) {
    TimerPc pc;
    EXPECT_EQ(pc.call(code::kMainTimerSet, 40).ax, kNotRunning);
    pc.idleTicks(3);
    EXPECT_EQ(pc.call(code::kMainTimerRead).cx, 40) << "nothing lowers it without the hook";
    const u32 start = pc.ticks();
    EXPECT_EQ(pc.call(code::kMainTimerWait).ax, kNotRunning);
    EXPECT_EQ(pc.ticks(), start) << "no wait without the hook";
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    const Regs read = pc.call(code::kMainTimerRead);
    EXPECT_EQ(read.cx, 0);
    // AX is 0 although the count is 0 too: for the main timer it tells whether the hook is in, not
    // whether any count is left.
    EXPECT_EQ(read.ax, 0x0000);
    EXPECT_EQ(pc.call(code::kMainTimerStop).ax, 0x0000);
}

// Unsigned counts would wrap to FFFFh and then run for an hour.
TEST(TickTimers, ACountdownAtZeroStaysAtZero) {
    TimerPc pc;
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    pc.call(code::kMainTimerSet, 2);
    pc.call(code::kPortTimerSet, 1, 9);
    // Five ticks outlast both counts: the main one, set to 2, meets at least three more ticks at
    // zero, and port 9, set to 1, at least four.
    pc.idleTicks(5);
    EXPECT_EQ(pc.call(code::kMainTimerRead).cx, 0);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 9).cx, 0);
}

// A port's countdown and its on flag are separate. The hook lowers the countdown either way, here
// from 10 to 6 in four ticks, while AX answers 00FFh for a timer that is off.
TEST(TickTimers, APortCountdownFallsWhileItsTimerIsOffButIsNotWaitedOn) {
    TimerPc pc;
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    EXPECT_EQ(pc.call(code::kPortTimerSet, 10, 7).ax, kNotRunning);
    pc.idleTicks(4);
    const Regs read = pc.call(code::kPortTimerRead, 0, 7);
    EXPECT_EQ(read.cx, 6);
    EXPECT_EQ(read.ax, kNotRunning);
    const u32 start = pc.ticks();
    EXPECT_EQ(pc.call(code::kPortTimerWait, 0, 7).ax, kNotRunning);
    EXPECT_EQ(pc.ticks(), start) << "returned at once";
    // The stop clears the remaining count even though its AX still reports the timer as off.
    EXPECT_EQ(pc.call(code::kPortTimerStop, 0, 7).ax, kNotRunning);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 7).cx, 0);
}

TEST(TickTimers, EnableLeavesTheCountdownAndDisableClearsIt) {
    TimerPc pc;
    // No hook is installed in this test, so no tick can change a count: 5 has to be read back
    // exactly, and any change comes from the enable or the disable.
    pc.call(code::kPortTimerSet, 5, 3);
    EXPECT_EQ(pc.al(code::kPortTimerEnable, 3), 0x00);
    EXPECT_EQ(pc.call(code::kPortTimerState, 0, 3).ax, 1);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 3).cx, 5);
    EXPECT_EQ(pc.al(code::kPortTimerEnable, 3), kRefused);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 3).cx, 5);
    // A port set answers by the port's own on flag and does not look at the hook, unlike the main
    // timer's set.
    EXPECT_EQ(pc.call(code::kPortTimerSet, 8, 3).ax, 0x0000) << "on: the countdown runs";

    EXPECT_EQ(pc.al(code::kPortTimerDisable, 3), 0x00);
    EXPECT_EQ(pc.call(code::kPortTimerState, 0, 3).ax, 0);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 3).cx, 0);
    EXPECT_EQ(pc.al(code::kPortTimerDisable, 3), kRefused);
}

TEST(TickTimers, PortTimerWaitsItsTicksWithTheHookIn) {
    TimerPc pc;
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    // Port 33 is the last entry of the table, so this also covers its upper edge.
    ASSERT_EQ(pc.al(code::kPortTimerEnable, 33), 0x00);
    pc.call(code::kPortTimerSet, 3, 33);
    const u32 start = pc.ticks();
    EXPECT_EQ(pc.call(code::kPortTimerWait, 0, 33).ax, 0x0000);
    EXPECT_EQ(pc.ticks() - start, 3u);
}

// Nothing would lower the countdown: the wait would have no end.
TEST(TickTimers, PortTimerOnWithoutTheHookIsNotWaitedOn) {
    TimerPc pc;
    ASSERT_EQ(pc.al(code::kPortTimerEnable, 2), 0x00);
    EXPECT_EQ(pc.call(code::kPortTimerSet, 4, 2).ax, 0x0000);
    const u32 start = pc.ticks();
    // The set above answered 0 for the same port: the wait needs both the on flag and the hook,
    // the set only the flag.
    EXPECT_EQ(pc.call(code::kPortTimerWait, 0, 2).ax, kNotRunning);
    EXPECT_EQ(pc.ticks(), start);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 2).cx, 4);
}

TEST(TickTimers, RemoveClearsTheMainCountdownOnlyAndStopsThePortCountdowns) {
    TimerPc pc;
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    pc.call(code::kMainTimerSet, 100);
    // Port 0 stays off and port 33 is turned on, so both kinds are covered at the two ends of the
    // table. After two ticks they hold 50 - 2 = 48 and 60 - 2 = 58.
    pc.call(code::kPortTimerSet, 50, 0);
    ASSERT_EQ(pc.al(code::kPortTimerEnable, 33), 0x00);
    pc.call(code::kPortTimerSet, 60, 33);
    pc.idleTicks(2);
    EXPECT_EQ(pc.al(code::kTickHookRemove), 0x00);
    EXPECT_EQ(pc.call(code::kMainTimerRead).cx, 0);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 0).cx, 48);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 33).cx, 58);
    // More ticks with the hook gone: unchanged counts show that the ports were stopped where they
    // stood, not cleared like the main one.
    pc.idleTicks(3);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 0).cx, 48);
    EXPECT_EQ(pc.call(code::kPortTimerRead, 0, 33).cx, 58);
}

// The hook lowers its countdowns and passes the tick on: whoever held INT 1Ch before still
// sees every one.
TEST(TickTimers, ThePreviousHandlerSeesEveryTick) {
    TimerPc pc;
    // Has to take the vector before the install, which saves whatever it finds there as the
    // handler to pass ticks on to.
    CountingHandler before(pc.machine(), 0x0010, timer_test::kTickVector);
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    pc.call(code::kMainTimerSet, 1000);
    const u32 start = pc.ticks();
    pc.idleTicks(25);
    // Counted from the BIOS rather than taken as 25, since idling may run slightly over. The main
    // count of 1000 is far larger, so it cannot reach zero and spoil the subtraction below.
    const u32 ticks = pc.ticks() - start;
    EXPECT_EQ(before.calls, ticks);
    EXPECT_EQ(pc.call(code::kMainTimerRead).cx, 1000 - ticks);
    EXPECT_EQ(pc.al(code::kTickHookRemove), 0x00);
    EXPECT_EQ(pc.vector(timer_test::kTickVector), before.at);
}

// A port number is the whole of DX: DL alone would take 0100h for port 0. Refused numbers
// touch none of the 34 countdowns.
TEST(TickTimers, PortNumbersPastTheTableAreRefusedAndTouchNothing) {
    TimerPc pc;
    ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
    for (u16 port = 0; port < kPortCount; ++port) pc.call(code::kPortTimerSet, 500, port);
    ASSERT_EQ(pc.al(code::kPortTimerEnable, 1), 0x00);

    // 34 is the first number past the table. By DL alone, 0100h would be port 0 and 0101h port 1,
    // the one that is on, so a wrongly accepted disable would show in its state.
    for (u16 dx : {u16(34), u16(0x0100), u16(0x0101), u16(0xFFFF)}) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(pc.al(code::kPortTimerEnable, dx), kRefused);
        EXPECT_EQ(pc.al(code::kPortTimerDisable, dx), kRefused);
        for (u16 ax : {code::kPortTimerState, code::kPortTimerSet, code::kPortTimerStop, code::kPortTimerRead,
                       code::kPortTimerWait}) {
            const Regs r = pc.call(ax, 0x1234, dx);
            EXPECT_EQ(r.ax, kNotRunning) << std::hex << ax;
            // CX must come back as it went in, even from the read, which otherwise returns the
            // count there. A set that slipped through would leave 1234h in a countdown instead of
            // about 500.
            EXPECT_EQ(r.cx, 0x1234) << std::hex << ax;
        }
    }
    ASSERT_EQ(pc.al(code::kTickHookRemove), 0x00) << "the countdowns hold still to be compared";
    // Ticks may have come during the calls, so the ports are compared with port 0 and not with
    // 500. The remove stopped them without clearing them.
    const u16 left = pc.call(code::kPortTimerRead, 0, 0).cx;
    for (u16 port = 0; port < kPortCount; ++port) {
        EXPECT_EQ(pc.call(code::kPortTimerRead, 0, port).cx, left) << "port " << port;
        EXPECT_EQ(pc.call(code::kPortTimerState, 0, port).ax, port == 1 ? 1 : 0) << "port " << port;
    }
}

}  // namespace

namespace {

// A program that took INT 1Ch after the hook and passes nothing on: the ticks no longer reach
// the countdowns, which stand still. Both waits end once they have stood still for about a
// second of the BIOS clock, with AX = 00FFh, and leave the countdown as it stood.
TEST(TickTimers, WaitsOnACountdownThatStandsStillEnd) {
    for (const bool port : {false, true}) {
        SCOPED_TRACE(port ? "PortTimerWait" : "MainTimerWait");
        TimerPc pc;
        const FarPtr bios1C = pc.vector(timer_test::kTickVector);
        ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
        if (port) {
            ASSERT_EQ(pc.al(code::kPortTimerEnable, 5), 0x00);
            pc.call(code::kPortTimerSet, 40, 5);
        } else {
            pc.call(code::kMainTimerSet, 40);
        }
        // The vector is changed behind the driver's back: its hook still counts as installed, so
        // the waits begin instead of returning at once as they do without a hook.
        pc.machine().cpu().setVector(timer_test::kTickVector, bios1C);  // the ticks go elsewhere
        const u32 start = pc.ticks();
        const Regs r = port ? pc.call(code::kPortTimerWait, 0, 5) : pc.call(code::kMainTimerWait);
        EXPECT_EQ(r.ax, kNotRunning);
        // A second is about 18.2 ticks, hence the range of 17 to 20. A wait that ran the full
        // countdown would take 40.
        EXPECT_GE(pc.ticks() - start, 17u) << "a second of standing still";
        EXPECT_LE(pc.ticks() - start, 20u);
        EXPECT_EQ((port ? pc.call(code::kPortTimerRead, 0, 5) : pc.call(code::kMainTimerRead)).cx, 40);
        pc.machine().cpu().setVector(timer_test::kTickVector, pc.tickHook());
    }
}

}  // namespace
