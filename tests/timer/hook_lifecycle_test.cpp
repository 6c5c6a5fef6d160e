// How the two hooks end: by their own remove, whoever holds the vector by then, and by the
// teardown chain, which leaves INT 1Ch and INT 1Bh as the driver found them.
#include "tests/timer/timer_rig.h"

namespace {

using timer_test::CountingHandler;
using timer_test::kNotRunning;
using timer_test::kRefused;
using timer_test::TimerPc;
namespace code = timer_test::code;

struct HookCase {
    const char* name;
    u8 vector;
    u16 install, remove, state;
};

class HookRemove : public testing::TestWithParam<HookCase> {};

// A handler that took the vector after the hook loses it: the vector goes back to what the
// hook saved, as the remove promises.
TEST_P(HookRemove, GivesTheSavedHandlerBackWhoeverHoldsTheVector) {
    const HookCase& h = GetParam();
    TimerPc pc;
    const FarPtr before = pc.vector(h.vector);
    ASSERT_EQ(pc.al(h.install), 0x00);
    CountingHandler later(pc.machine(), 0x0030, h.vector);
    EXPECT_EQ(pc.al(h.remove), 0x00);
    EXPECT_EQ(pc.vector(h.vector), before);
    EXPECT_EQ(pc.call(h.state).ax, 0);
}

INSTANTIATE_TEST_SUITE_P(, HookRemove,
                         testing::Values(HookCase{"Tick", timer_test::kTickVector, code::kTickHookInstall,
                                                  code::kTickHookRemove, code::kTickHookState},
                                         HookCase{"Break", timer_test::kBreakVector, code::kBreakHookInstall,
                                                  code::kBreakHookRemove, code::kBreakHookState}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both hooks in over the vectors as the BIOS left them.
class HookTeardown : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pc.al(code::kTickHookInstall), 0x00);
        ASSERT_EQ(pc.al(code::kBreakHookInstall), 0x00);
    }
    void expectVectorsAsBefore() {
        EXPECT_EQ(pc.vector(timer_test::kTickVector), tick);
        EXPECT_EQ(pc.vector(timer_test::kBreakVector), brk);
    }
    TimerPc pc;
    const FarPtr tick = pc.vector(timer_test::kTickVector);
    const FarPtr brk = pc.vector(timer_test::kBreakVector);
};

TEST_F(HookTeardown, GivesBothVectorsBackAndTurnsEveryPortTimerOff) {
    for (u16 port : {0, 17, 33}) {
        ASSERT_EQ(pc.al(code::kPortTimerEnable, port), 0x00);
        pc.call(code::kPortTimerSet, 200, port);
    }
    pc.idleTicks(2);

    EXPECT_EQ(pc.call(code::kDriverStop).ax, 0x0000);
    expectVectorsAsBefore();
    EXPECT_EQ(pc.call(code::kTickHookState).ax, 0);
    EXPECT_EQ(pc.call(code::kBreakHookState).ax, 0);
    for (u16 port = 0; port < kPortCount; ++port) {
        EXPECT_EQ(pc.call(code::kPortTimerState, 0, port).ax, 0) << "port " << port;
        const Regs read = pc.call(code::kPortTimerRead, 0, port);
        EXPECT_EQ(read.cx, 0) << "port " << port;
        EXPECT_EQ(read.ax, kNotRunning) << "port " << port;
    }
}

// The start-up chain clears both hook flags: run again over installed hooks, it would lose
// them and leave both vectors pointing into the driver after the stop.
TEST_F(HookTeardown, ASecondStartKeepsTheHooksForTheStop) {
    ASSERT_EQ(pc.al(code::kPortTimerEnable, 4), 0x00);

    EXPECT_EQ(pc.call(code::kDriverStart).ax, 0x0000);
    EXPECT_EQ(pc.call(code::kTickHookState).ax, 1);
    EXPECT_EQ(pc.call(code::kBreakHookState).ax, 1);
    EXPECT_EQ(pc.call(code::kPortTimerState, 0, 4).ax, 1);
    EXPECT_EQ(pc.al(code::kTickHookInstall), kRefused);
    EXPECT_EQ(pc.al(code::kBreakHookInstall), kRefused);

    EXPECT_EQ(pc.call(code::kDriverStop).ax, 0x0000);
    expectVectorsAsBefore();
}

}  // namespace
