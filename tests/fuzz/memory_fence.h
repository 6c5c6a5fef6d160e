// Where in the simulated PC's memory the driver may write: its shared port table, the pool
// blocks it does not lend out, the block reader's target, the vectors it may take, and the
// BIOS data the BIOS and the driver own. Every write through the memory accessors is checked
// as it lands; a snapshot catches, at each look, a change made past them.
#pragma once
#include <string>
#include <vector>

#include "sim/memory.h"

namespace fuzz {

class MemoryFence {
public:
    enum class Zone : u8 { Closed, Open, Lent, ReadTarget };

    explicit MemoryFence(sim::Memory& memory);
    ~MemoryFence();
    // From now on every write is checked.
    void arm();
    MemoryFence(const MemoryFence&) = delete;
    MemoryFence& operator=(const MemoryFence&) = delete;

    void open(u32 linear, u32 count) { mark(linear, count, Zone::Open); }
    void openVector(u8 v) { open(4u * v, 4); }
    // A block the client holds: the driver must not write it until it is given back.
    void lend(u32 linear, u32 count) { mark(linear, count, Zone::Lent); }
    void giveBack(u32 linear, u32 count) { mark(linear, count, Zone::Open); }
    void readTarget(u32 linear, u32 count) { mark(linear, count, Zone::ReadTarget); }

    // The block reader's call: writes in the target zone must fall within `count` bytes from
    // `start` of the target's segment, and within what it reports once it returns.
    void beginRead(FarPtr start, u16 count);
    // False when a byte at `reported` or beyond was written.
    bool endRead(u16 reported);
    void endCall() { read_ = Read{}; }

    // Takes the memory as it is now as the state that closed zones must keep.
    void snapshot();
    // Finds a byte of a closed zone that changed since the snapshot, past the accessors.
    bool closedZonesKept();

    // The first write out of bounds since the last clear, described; empty when none.
    const std::string& breach() const { return breach_; }
    void clear() { breach_.clear(); }

private:
    struct Read {
        bool active = false;
        FarPtr start{};
        u16 count = 0;
        u32 furthest = 0;  // 1 + the highest offset from start written
    };

    static void onWrite(void* self, u32 linear);
    void check(u32 linear);
    void mark(u32 linear, u32 count, Zone z);
    void report(u32 linear, const char* why);

    struct Run {
        u32 first, count;
    };

    sim::Memory& memory_;
    std::vector<Zone> zone_;
    std::vector<u8> kept_;
    std::vector<Run> closed_;  // the closed zones as runs, taken at the snapshot
    Read read_;
    std::string breach_;
};

}  // namespace fuzz
