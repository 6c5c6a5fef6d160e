// The driver loaded by the client library on a simulated PC, with what the timer and break
// tests watch: BIOS ticks, handlers that count what reaches them, and the two vectors.
#pragma once
#include <gtest/gtest.h>

#include "driver/serial/port_table.h"
#include "tests/support/driver_pc.h"

namespace timer_test {

namespace code {
constexpr u16 kDriverStop = 0x0001, kDriverStart = 0x0002;
constexpr u16 kTickHookState = 0x1C00, kTickHookInstall = 0x1C01, kTickHookRemove = 0x1C02,
              kMainTimerSet = 0x1C03, kMainTimerStop = 0x1C04, kMainTimerRead = 0x1C05,
              kMainTimerWait = 0x1C06, kPortTimerState = 0x1C10, kPortTimerEnable = 0x1C11,
              kPortTimerDisable = 0x1C12, kPortTimerSet = 0x1C13, kPortTimerStop = 0x1C14,
              kPortTimerRead = 0x1C15, kPortTimerWait = 0x1C16;
constexpr u16 kBreakHookState = 0x1B00, kBreakHookInstall = 0x1B01, kBreakHookRemove = 0x1B02,
              kBreakRead = 0x1B03;
}  // namespace code

constexpr u8 kTickVector = 0x1C;
constexpr u8 kBreakVector = 0x1B;
constexpr u16 kNotRunning = 0x00FF;
constexpr u8 kRefused = 0xFF;

// A handler a test puts on a vector before the driver's hook: it counts what reaches it.
struct CountingHandler {
    static constexpr u16 kSegment = 0x0700;
    CountingHandler(sim::Machine& m, u16 offset, u8 vector) : at{offset, kSegment} {
        m.cpu().place(at, &CountingHandler::run, this, "counting handler");
        m.cpu().setVector(vector, at);
    }
    static void run(void* self, Regs&) { ++static_cast<CountingHandler*>(self)->calls; }
    FarPtr at;
    u32 calls = 0;
};

class TimerPc : public test::DriverPc {
public:
    explicit TimerPc(const sim::MachineDescription& d = sim::MachineDescription::standard())
        : DriverPc(d, 1) {}

    Regs call(u16 ax, u16 cx = 0, u16 dx = 0) { return DriverPc::call(ax, 0, cx, dx); }
    u8 al(u16 ax, u16 dx = 0) { return lowByte(call(ax, 0, dx).ax); }

    // INT 08h runs so far.
    u32 ticks() { return machine().bios().counters().timerTicks; }
    // Idles until `n` more ticks have come (and not much longer).
    void idleTicks(u32 n) {
        const u32 until = ticks() + n;
        ASSERT_TRUE(idleUntil([&] { return ticks() >= until; }, (n + 1) * sim::TickSource::kPeriod));
    }
    FarPtr vector(u8 n) { return pc().vector(n); }
    FarPtr tickHook() { return pc().entry(platform::Entry::Tick); }
    FarPtr breakHook() { return pc().entry(platform::Entry::Break); }
};

}  // namespace timer_test
