// DOS as the program meets it: INT 21h functions 25h (set vector), 35h (get vector) and
// 4400h (device information), and the memory arena behind the program's heap. The heap hands
// out blocks the way a C runtime does, behind a small header, so a block's far address need
// not start a paragraph.
#pragma once
#include <map>

#include "platform/platform.h"

namespace sim {

class Machine;

class Dos {
public:
    static constexpr FarPtr kInt21Handler{0x0000, 0x0100};
    static constexpr u32 kArenaStart = 0x20000;   // linear; the program's segment lies below
    static constexpr u32 kArenaEnd = 0xA0000;     // conventional memory ends here
    static constexpr u32 kBlockHeader = 4;        // bytes the runtime keeps before each block

    explicit Dos(Machine& m) : machine_(m) {}
    void install(u32 heapLimit);

    // The heap: a null FarPtr when `bytes` do not fit under the limit.
    FarPtr allocate(u16 bytes);
    void free(FarPtr block);
    // Bytes of the arena the heap may use; lowering it below what is in use takes effect for
    // later allocations only.
    void setHeapLimit(u32 bytes) { limit_ = bytes; }
    u32 heapLimit() const { return limit_; }
    usize blocksInUse() const { return blocks_.size(); }

    u32 int21Calls(u8 function) const { return calls_[function]; }

private:
    static void int21(void* self, Regs& r);

    Machine& machine_;
    u32 limit_ = 0;
    std::map<u32, u32> blocks_;  // linear start of each block's header -> bytes taken with it
    u32 calls_[256] = {};
};

}  // namespace sim
