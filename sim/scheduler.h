// Simulated time and the device events that run when their time comes.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

// Nanoseconds since the machine was built.
using Time = std::uint64_t;
constexpr Time kNever = ~Time(0);
constexpr Time kMicrosecond = 1000;
constexpr Time kMillisecond = 1000 * kMicrosecond;
constexpr Time kSecond = 1000 * kMillisecond;

// One pending event of a device; a device owns its timers and arms them through the scheduler.
struct Timer {
    void (*fire)(void* owner);
    void* owner;
    Time due = kNever;
};

class Scheduler {
public:
    Time now() const { return now_; }
    Time nextEvent() const { return next_; }

    void add(Timer& t) { timers_.push_back(&t); }
    // For devices that go away before the machine: peers and cables.
    void remove(Timer& t);
    void arm(Timer& t, Time due);
    void cancel(Timer& t) { arm(t, kNever); }

    // Moves the clock to `until`, running every event that falls due on the way, in time order.
    void advanceTo(Time until) {
        if (until >= next_) runEventsUntil(until);
        if (until > now_) now_ = until;
    }
    void advance(Time by) { advanceTo(now_ + by); }
    // Moves the clock to the next event, but no further than `horizon` from now.
    void advanceToNextEvent(Time horizon) {
        const Time limit = now_ + horizon;
        advanceTo(next_ < limit ? next_ : limit);
    }
    // The same when no event falls due on the way; false, with the clock left alone, otherwise.
    bool advanceQuietly(Time by) {
        const Time until = now_ + by;
        if (until >= next_) return false;
        now_ = until;
        return true;
    }

private:
    void runEventsUntil(Time until);
    void recomputeNext();

    Time now_ = 0;
    Time next_ = kNever;  // the earliest due time of all timers: the fast path compares against it only
    std::vector<Timer*> timers_;
};

}  // namespace sim
