// The watch on a call in progress. A call that waits on a held transmitter may wait without
// limit: from a fifth of a second on, the watch has what could hold it released (stage 0, 1,
// ... : the peer's XON, every modem line up and down, UARTs back), and once the call has
// lasted its limit it has it judged, a wait the Parts allow told from a hang. Both run inside
// the simulated time of the call, from the scheduler.
#pragma once
#include <functional>

#include "sim/scheduler.h"

namespace fuzz {

class CallWatch {
public:
    explicit CallWatch(sim::Scheduler& scheduler);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // `judge` ends the case (it throws): the call cannot go on.
    void watch(sim::Time limit, std::function<void(int stage)> release, std::function<void()> judge);
    void stop() { scheduler_.cancel(timer_); }

private:
    static void fire(void* self);

    sim::Scheduler& scheduler_;
    sim::Timer timer_{};
    std::function<void(int)> release_;
    std::function<void()> judge_;
    sim::Time started_ = 0;
    sim::Time limit_ = 0;
    int stage_ = 0;
};

}  // namespace fuzz
