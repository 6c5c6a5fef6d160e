// The watch on a call in progress. A call that waits on a held transmitter may wait without
// limit: from a fifth of a second on, the watch has what could hold it released (stage 0, 1,
// ... : the peer's XON, every modem line up and down, UARTs back), and once the call has
// lasted its limit it has it judged, a wait the Parts allow told from a hang. Releases run
// from the scheduler inside the call's simulated time; the judgement, which ends the call by
// throwing, at the next pass of the waiting loop, never inside a handler or a destructor.
#pragma once
#include <functional>

#include "sim/machine.h"

namespace fuzz {

class CallWatch {
public:
    explicit CallWatch(sim::Machine& machine);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // `judge` ends the case (it throws): the call cannot go on.
    void watch(sim::Time limit, std::function<void(int stage)> release, std::function<void()> judge);
    void stop() {
        scheduler_.cancel(timer_);
        due_ = false;
    }

private:
    static void fire(void* self);
    static void onRelax(void* self);

    sim::Machine& machine_;
    sim::Scheduler& scheduler_;
    bool due_ = false;  // the limit passed: judge at the next pass of the waiting loop
    sim::Timer timer_{};
    std::function<void(int)> release_;
    std::function<void()> judge_;
    sim::Time started_ = 0;
    sim::Time limit_ = 0;
    int stage_ = 0;
};

}  // namespace fuzz
