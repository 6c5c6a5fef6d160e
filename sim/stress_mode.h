// Stress mode flushes out races between the driver's services and its handlers. A pending
// interrupt is delivered at every point where IF is 1, not only where time runs; and a stretch
// with IF 0 lasts until the next device event (within kRelaxHorizon), so that what the event
// raises waits for the stretch's end and cuts in right after it: a service that leaves shared
// state half done just past its stretch then shows it.
#pragma once
#include "sim/cpu.h"
#include "sim/scheduler.h"

namespace sim {

class Machine;

// A waiting loop sees nothing change until the next device event, so relax() jumps to it,
// but never further than this: counted waits then still span a bounded time. Stress mode's
// jumps go no further either.
constexpr Time kRelaxHorizon = 100 * kMicrosecond;

class StressMode {
public:
    StressMode(bool on, Machine& machine);

    bool on() const { return on_; }
    // A point of the program where an interrupt may come: with IF 1, what is pending goes in
    // first (jumping ahead of it would let the next event, the next character say, overrun
    // it), then time jumps to the next event and what that raises goes in too.
    void point() {
        if (on_ && cpu_.interruptsEnabled()) jump();
    }
    // Just before IF goes on: the stretch with IF 0 lasts until the next event.
    void holdStretch() {
        if (on_ && !cpu_.interruptsEnabled()) scheduler_.advanceToNextEvent(kRelaxHorizon);
    }

private:
    void jump();

    const bool on_;
    Machine& machine_;
    Cpu& cpu_;
    Scheduler& scheduler_;
};

}  // namespace sim
