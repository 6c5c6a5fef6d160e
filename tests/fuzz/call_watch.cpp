/*
 * A scheduler timer and the machine's relax callback share the work through due_. The timer runs
 * the releases until the limit has passed, then only sets the flag. The relax callback finds it
 * and judges.
 */
#include "tests/fuzz/call_watch.h"

namespace fuzz {

namespace {
constexpr sim::Time kReleaseAfter = 200 * sim::kMillisecond;
constexpr int kQuickReleases = 4;  // then one a second
}  // namespace

CallWatch::CallWatch(sim::Machine& machine) : machine_(machine), scheduler_(machine.scheduler()) {
    timer_ = sim::Timer{&CallWatch::fire, this};
    scheduler_.add(timer_);
    machine_.watchRelax(&CallWatch::onRelax, this);
}

CallWatch::~CallWatch() {
    machine_.watchRelax(nullptr, nullptr);
    scheduler_.cancel(timer_);
    scheduler_.remove(timer_);
}

void CallWatch::watch(sim::Time limit, std::function<void(int)> release, std::function<void()> judge) {
    release_ = std::move(release);
    judge_ = std::move(judge);
    limit_ = limit;
    started_ = scheduler_.now();
    stage_ = 0;
    scheduler_.arm(timer_, started_ + kReleaseAfter);
}

void CallWatch::fire(void* self) {
    auto* w = static_cast<CallWatch*>(self);
    // The limit is tested only when the timer fires: releases come at 0.2, 0.4, 0.6, 0.8, then 1.8
    // s, so a limit of 1 s takes effect at 1.8 s.
    if (w->scheduler_.now() - w->started_ < w->limit_) {
        w->release_(w->stage_++);
        w->scheduler_.arm(w->timer_, w->scheduler_.now() + (w->stage_ < kQuickReleases ? kReleaseAfter : sim::kSecond));
        return;
    }
    w->scheduler_.cancel(w->timer_);
    w->due_ = true;
}

void CallWatch::onRelax(void* self) {
    auto* w = static_cast<CallWatch*>(self);
    if (!w->due_) return;
    // Cleared first, since judge_ leaves by throwing and a later pass would judge again.
    w->due_ = false;
    w->judge_();
}

}  // namespace fuzz
