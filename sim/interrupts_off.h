// Every stretch the CPU runs with interrupts off, measured as the cost model counts it: port
// accesses, I/O delays and simulated time, with the far-memory accesses that the model lets
// take no time (a loop over a chain shows there) and the INTs issued in it (a DOS call's own
// length is unknown, and it may turn interrupts on), and where it began (the software interrupt or the
// hardware interrupt being served then, or the program itself). What a handler that cannot
// run meanwhile waits, and so what a UART's FIFO must hold.
#pragma once
#include <map>

#include "platform/platform.h"
#include "sim/recent_lookups.h"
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

    void begin(const Counters& at, const StretchOrigin& origin) {
        open_ = Stretch{at.now, 0, at.accesses, at.delays, at.memoryAccesses, 0, origin};
    }
    // An INT issued while interrupts are off.
    void softwareInterrupt() { ++open_.softwareInterrupts; }
    void end(const Counters& at) {
        Stretch s = open_;
        s.length = at.now - s.start;
        s.accesses = at.accesses - s.accesses;
        s.delays = at.delays - s.delays;
        s.memoryAccesses = at.memoryAccesses - s.memoryAccesses;
        ++count_;
        totalByKind_[u8(s.origin.kind)] += s.length;
        if (s.length > longest_.length) longest_ = s;
        Stretch& byOrigin = longestFor(s.origin);
        if (s.length >= byOrigin.length) byOrigin = s;
        if (s.softwareInterrupts) {
            u32& most = softwareInterruptsByOrigin_[s.origin];
            if (s.softwareInterrupts > most) most = s.softwareInterrupts;
        }
    }
    void clear() {
        longest_ = {};
        softwareInterruptsByOrigin_.clear();
        longestByOrigin_.clear();
        recentOrigins_.forget();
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
    Stretch& longestFor(const StretchOrigin& o) {
        if (Stretch* known = recentOrigins_.find(o.key())) return *known;
        return *recentOrigins_.remember(o.key(), &longestByOrigin_[o]);
    }

    Stretch open_;
    Stretch longest_;
    std::map<StretchOrigin, Stretch> longestByOrigin_;
    RecentLookups<Stretch> recentOrigins_;  // into longestByOrigin_: a stretch ends every few microseconds
    std::map<StretchOrigin, u32> softwareInterruptsByOrigin_;
    unsigned long long count_ = 0;
    Time totalByKind_[3] = {};
};

}  // namespace sim
