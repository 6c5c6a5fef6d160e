// The processor as the portable code sees it: the flags word with its interrupt flag, the
// interrupt vector table in memory, and C++ code placed at far addresses. An INT, a passed-on
// interrupt and a hardware interrupt all end in code registered at the address they lead to;
// an address without code is a loud failure, never a silent no-op.
#pragma once
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "sim/memory.h"
#include "sim/recent_lookups.h"

namespace sim {

// Code placed at a far address: a handler entered as an interrupt or a far call.
using Code = void (*)(void* context, Regs& r);

class Cpu {
public:
    explicit Cpu(Memory& memory) : memory_(memory) {}

    u16 flags() const { return flags_; }
    bool interruptsEnabled() const { return (flags_ & kFlagInterrupt) != 0; }
    // Raw flag changes; the machine wraps them with its interrupt delivery.
    void setFlags(u16 f) { assignFlags(u16(f | 0x0002)); }  // bit 1 always reads 1 on x86
    // The same without telling the watch: for the machine's STI, CLI and POPF, which tell the
    // interrupts-off meter themselves, at no call.
    void setFlagsUnwatched(u16 f) { flags_ = u16(f | 0x0002); }
    // Told of every change of the interrupt flag that setFlags, an INT or an IRET makes.
    using FlagWatch = void (*)(void* context, bool interruptsOn);
    void watchInterruptFlag(FlagWatch watch, void* context) {
        flagWatch_ = watch;
        flagWatchContext_ = context;
    }

    // Places code at `at`; `name` appears in failure messages.
    void place(FarPtr at, Code code, void* context, const char* name);
    bool hasCode(FarPtr at) const { return code_.count(linearOf(at)) != 0; }

    FarPtr vector(u8 n) const { return FarPtr{memory_.readWord({u16(4 * n), 0}), memory_.readWord({u16(4 * n + 2), 0})}; }
    void setVector(u8 n, FarPtr p) {
        memory_.writeWord({u16(4 * n), 0}, p.off);
        memory_.writeWord({u16(4 * n + 2), 0}, p.seg);
    }

    // INT n, or a hardware interrupt on vector n: flags pushed, IF cleared, the handler runs,
    // and its IRET restores the caller's flags, so only registers carry results.
    void interrupt(u8 n, Regs& r) { interruptTo(vector(n), r, n); }
    // The same entry straight to `handler`, as through a vector that holds it.
    void interruptTo(FarPtr handler, Regs& r, int vector = -1);
    // PUSHF and a far call to `handler`, which returns with IRET: the flags come back as pushed.
    void passTo(FarPtr handler, Regs& r);
    // A far jump from the running interrupt handler to `handler`, which ends that interrupt.
    // As the DOS entry stubs do it, the jump is taken when the handler's code returns, with
    // the registers as it left them.
    void chainTo(FarPtr handler);

private:
    struct Placed {
        Code code;
        void* context;
        std::string name;
    };
    // A handler being run, on the host stack of the call that runs it (no container to grow
    // on the path of every interrupt); the one outside it is innermost again when it ends,
    // thrown through or not.
    struct Frame {
        Cpu& cpu;
        Frame* const outer;
        bool chained = false;  // the handler asked for a far jump; a second one is a fault
        FarPtr chainTarget{};
        explicit Frame(Cpu& c) : cpu(c), outer(c.running_) { cpu.running_ = this; }
        ~Frame() { cpu.running_ = outer; }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
    };

    // The code at `target`; a loud failure where there is none.
    Placed& placedAt(FarPtr target, const char* how, int vector) {
        if (Placed* known = recentCode_.find(linearOf(target))) return *known;
        return lookUpPlaced(target, how, vector);
    }
    Placed& lookUpPlaced(FarPtr target, const char* how, int vector);
    void enter(FarPtr target, Regs& r, const char* how, int vector);
    void assignFlags(u16 f) {
        const bool changed = ((f ^ flags_) & kFlagInterrupt) != 0;
        flags_ = f;
        if (changed && flagWatch_) flagWatch_(flagWatchContext_, (f & kFlagInterrupt) != 0);
    }

    Memory& memory_;
    u16 flags_ = 0x0202;
    FlagWatch flagWatch_ = nullptr;
    void* flagWatchContext_ = nullptr;
    std::unordered_map<u32, Placed> code_;  // never erased from: placing again overwrites
    RecentLookups<Placed> recentCode_;      // into code_: every interrupt looks its code up
    Frame* running_ = nullptr;  // the innermost handler; null while the program's own code runs
};

}  // namespace sim
