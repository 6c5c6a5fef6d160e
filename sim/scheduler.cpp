#include "sim/scheduler.h"

namespace sim {

void Scheduler::arm(Timer& t, Time due) {
    Time old = t.due;
    t.due = due;
    if (due < next_)
        next_ = due;
    else if (old == next_)
        recomputeNext();
}

void Scheduler::remove(Timer& t) {
    std::erase(timers_, &t);
    recomputeNext();
}

void Scheduler::recomputeNext() {
    Time n = kNever;
    for (Timer* t : timers_)
        if (t->due < n) n = t->due;
    next_ = n;
}

void Scheduler::runEventsUntil(Time until) {
    while (next_ <= until) {
        // One pass finds the first timer due now, in the order they were added, and the
        // earliest due time of all the others.
        Timer* first = nullptr;
        Time after = kNever;
        for (Timer* t : timers_) {
            if (!first && t->due == next_)
                first = t;
            else if (t->due < after)
                after = t->due;
        }
        if (next_ > now_) now_ = next_;
        first->due = kNever;
        next_ = after;
        first->fire(first->owner);
    }
}

}  // namespace sim
