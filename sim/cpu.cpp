/*
 * Runs placed C++ code as interrupt handlers. interruptTo() and passTo() keep the flags in a
 * local, and enter() resolves the far address and runs the code inside a Frame, which chainTo()
 * reaches through running_. A chained jump is only recorded there; enter() takes it once the
 * handler has returned.
 */
#include "sim/cpu.h"

#include "sim/fail.h"

namespace sim {

namespace {
constexpr u16 kFlagTrap = 0x0100;
}

void Cpu::place(FarPtr at, Code code, void* context, const char* name) {
    // Keyed by linear address, so 0100:0000 and 00FF:0010 name the same code.
    code_[linearOf(at)] = Placed{code, context, name};
}

Cpu::Placed& Cpu::lookUpPlaced(FarPtr target, const char* how, int vector) {
    auto it = code_.find(linearOf(target));
    // An unordered_map never moves its elements, so the remembered pointer survives later
    // placements.
    if (it != code_.end()) return *recentCode_.remember(linearOf(target), &it->second);
    if (vector >= 0)
        fail("%s %02Xh leads to %04X:%04X, where no code is", how, unsigned(vector), target.seg, target.off);
    fail("%s %04X:%04X, where no code is", how, target.seg, target.off);
}

void Cpu::enter(FarPtr target, Regs& r, const char* how, int vector) {
    const Placed& placed = placedAt(target, how, vector);
    FarPtr chainTarget;
    bool chained;
    {
        Frame frame(*this);
        placed.code(placed.context, r);
        chained = frame.chained;
        chainTarget = frame.chainTarget;
    }
    // The Frame is gone by now, so the target gets its own and may chain again.
    if (chained) enter(chainTarget, r, "a chained interrupt jumps to", -1);
}

void Cpu::interruptTo(FarPtr handler, Regs& r, int vector) {
    u16 pushed = flags_;
    r.flags = pushed;
    assignFlags(u16(flags_ & ~(kFlagInterrupt | kFlagTrap)));
    enter(handler, r, vector >= 0 ? "interrupt vector" : "an interrupt entered at", vector);
    // Whatever the handler did to the flags or r.flags is overwritten.
    assignFlags(pushed);
    r.flags = pushed;
}

void Cpu::passTo(FarPtr handler, Regs& r) {
    u16 pushed = flags_;
    r.flags = pushed;
    enter(handler, r, "an interrupt passed on to", -1);
    assignFlags(pushed);
    r.flags = pushed;
}

void Cpu::chainTo(FarPtr handler) {
    if (!running_) fail("a far jump to %04X:%04X outside any interrupt handler", handler.seg, handler.off);
    Frame& f = *running_;
    if (f.chained) fail("a second far jump out of one handler, to %04X:%04X", handler.seg, handler.off);
    f.chained = true;
    f.chainTarget = handler;
}

}  // namespace sim
