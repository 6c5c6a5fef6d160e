// Every stretch the CPU runs with interrupts off, measured as the cost model counts it: port
// accesses, I/O delays and simulated time, with the far-memory accesses that the model lets
// take no time (a loop over a chain shows there) and the INTs issued in it (a DOS call's own
// length is unknown, and it may turn interrupts on), and where it began (the software interrupt or the
// hardware interrupt being served then, or the program itself). What a handler that cannot
// run meanwhile waits, and so what a UART's FIFO must hold.
#pragma once
#include <map>

#include "platform/platform.h"
#include "sim/scheduler.h"

namespace sim {

struct StretchOrigin {
    enum class Kind : u8 { Program, Software, Hardware };
    Kind kind = Kind::Program;
    u8 vector = 0;
    u16 ax = 0;  // a software interrupt's AX as it was issued

    // All three in one word, in the order origins sort.
    u32 key() const { return u32(kind) << 24 | u32(vector) << 16 | ax; }
    bool operator<(const StretchOrigin& o) const { return key() < o.key(); }
};

struct Stretch {
    Time start = 0;
    Time length = 0;
    u32 accesses = 0;
    u32 delays = 0;
    u32 memoryAccesses = 0;
    u32 softwareInterrupts = 0;  // INT instructions issued in it: a DOS or BIOS call among them
    StretchOrigin origin;
};

class InterruptsOffMeter {
public:
    // The cost counters at the moment IF changes.
    struct Counters {
        Time now;
        u32 accesses;
        u32 delays;
        u32 memoryAccesses;
    };

    // What the CPU serves while one lives (an INT, a hardware interrupt), for the stretches that
    // begin in it; what it served before comes back when it ends.
    class Serving {
    public:
        Serving(InterruptsOffMeter& meter, const StretchOrigin& origin) : meter_(meter), outer_(meter.serving_) {
            meter_.serving_ = origin;
        }
        ~Serving() { meter_.serving_ = outer_; }
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

    private:
        InterruptsOffMeter& meter_;
        const StretchOrigin outer_;
    };

    void begin(const Counters& at) {
        open_ = Stretch{at.now, 0, at.accesses, at.delays, at.memoryAccesses, 0, serving_};
    }
    // An INT issued while interrupts are off.
    void softwareInterrupt() { ++open_.softwareInterrupts; }
    void end(const Counters& at) {
        const Time length = at.now - open_.start;
        ++count_;
        totalByKind_[u8(open_.origin.kind)] += length;
        if (length > longest_.length) record(longest_, at, length);
        Stretch& byOrigin = longestByOrigin_[open_.origin];
        if (length >= byOrigin.length) record(byOrigin, at, length);
        if (open_.softwareInterrupts) {
            u32& most = softwareInterruptsByOrigin_[open_.origin];
            if (open_.softwareInterrupts > most) most = open_.softwareInterrupts;
        }
    }
    void clear() {
        longest_ = {};
        softwareInterruptsByOrigin_.clear();
        longestByOrigin_.clear();
        count_ = 0;
        for (Time& t : totalByKind_) t = 0;
    }

    const Stretch& longest() const { return longest_; }
    // The most INTs one stretch issued, for each place where a stretch issued any.
    const std::map<StretchOrigin, u32>& softwareInterruptsByOrigin() const { return softwareInterruptsByOrigin_; }
    // The longest stretch that began in each place.
    const std::map<StretchOrigin, Stretch>& longestByOrigin() const { return longestByOrigin_; }
    unsigned long long count() const { return count_; }
    // The time all stretches that began in one kind of place took together: for hardware
    // interrupts, the share of the CPU their handlers keep.
    Time total(StretchOrigin::Kind kind) const { return totalByKind_[u8(kind)]; }

private:
    // Writes the stretch that ends now into a record.
    void record(Stretch& to, const Counters& at, Time length) const {
        to = open_;
        to.length = length;
        to.accesses = at.accesses - open_.accesses;
        to.delays = at.delays - open_.delays;
        to.memoryAccesses = at.memoryAccesses - open_.memoryAccesses;
    }

    // The stretch now open, with the counters as they stood when it began.
    Stretch open_;
    StretchOrigin serving_;  // the program itself while no interrupt is served
    Stretch longest_;
    std::map<StretchOrigin, Stretch> longestByOrigin_;
    std::map<StretchOrigin, u32> softwareInterruptsByOrigin_;
    unsigned long long count_ = 0;
    Time totalByKind_[3] = {};
};

}  // namespace sim
