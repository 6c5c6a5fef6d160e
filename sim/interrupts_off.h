// Every stretch the CPU runs with interrupts off, measured as the cost model counts it: port
// accesses, I/O delays and simulated time, with the far-memory accesses that the model lets
// take no time (a loop over a chain shows there) and the INTs issued in it (a DOS call's own
// length is unknown, and it may turn interrupts on), and where it began (the software interrupt or the
// hardware interrupt being served then, or the program itself). What a handler that cannot
// run meanwhile waits, and so what a UART's FIFO must hold.
#pragma once
#include <cstddef>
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
static_assert(sizeof(StretchOrigin) == 4 && offsetof(StretchOrigin, vector) == 1 && offsetof(StretchOrigin, ax) == 2,
              "an origin is copied as one little-endian word");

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

    // Field by field: the one assignment of a whole Open went through a copy on the stack,
    // whose wide reloads of narrow stores stall the host's store forwarding at every stretch.
    void begin(const Counters& at, const StretchOrigin& origin) {
        open_.start = at.now;
        open_.accesses = at.accesses;
        open_.delays = at.delays;
        open_.memoryAccesses = at.memoryAccesses;
        open_.softwareInterrupts = 0;
        open_.origin = origin;
    }
    // An INT issued while interrupts are off.
    void softwareInterrupt() { ++open_.softwareInterrupts; }
    // A stretch ends every few simulated microseconds: the records are compared on its length
    // alone, and the whole stretch is written only into a record it sets. What is rare (a
    // place not looked up lately, INTs in the stretch) is left to calls at the end, which keep
    // this path free of saved registers.
    void end(const Counters& at) {
        const Time length = at.now - open_.start;
        ++count_;
        totalByKind_[u8(open_.origin.kind)] += length;
        if (length > longest_.length) record(longest_, at, length);
        Stretch* byOrigin = recentOrigins_.find(open_.origin.key());
        if (!byOrigin) return endInPlaceLookedUp(at.now, at.accesses, at.delays, at.memoryAccesses);
        if (length >= byOrigin->length) record(*byOrigin, at, length);
        if (open_.softwareInterrupts) noteSoftwareInterrupts();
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
    // The stretch now open, as the counters stood when it began.
    struct Open {
        Time start;
        u32 accesses;
        u32 delays;
        u32 memoryAccesses;
        u32 softwareInterrupts;
        StretchOrigin origin;
    };

    // Writes the stretch that ends now into a record.
    void record(Stretch& to, const Counters& at, Time length) const {
        to.start = open_.start;
        to.length = length;
        to.accesses = at.accesses - open_.accesses;
        to.delays = at.delays - open_.delays;
        to.memoryAccesses = at.memoryAccesses - open_.memoryAccesses;
        to.softwareInterrupts = open_.softwareInterrupts;
        to.origin = open_.origin;
    }
    [[gnu::noinline]] void endInPlaceLookedUp(Time now, u32 accesses, u32 delays, u32 memoryAccesses) {
        const Counters at{now, accesses, delays, memoryAccesses};
        const Time length = now - open_.start;
        Stretch& byOrigin = *recentOrigins_.remember(open_.origin.key(), &longestByOrigin_[open_.origin]);
        if (length >= byOrigin.length) record(byOrigin, at, length);
        if (open_.softwareInterrupts) noteSoftwareInterrupts();
    }
    [[gnu::noinline]] void noteSoftwareInterrupts() {
        u32& most = softwareInterruptsByOrigin_[open_.origin];
        if (open_.softwareInterrupts > most) most = open_.softwareInterrupts;
    }

    Open open_{};
    Stretch longest_;
    std::map<StretchOrigin, Stretch> longestByOrigin_;
    RecentLookups<Stretch> recentOrigins_;  // into longestByOrigin_: a stretch ends every few microseconds
    std::map<StretchOrigin, u32> softwareInterruptsByOrigin_;
    unsigned long long count_ = 0;
    Time totalByKind_[3] = {};
};

}  // namespace sim
