#include "sim/cpu.h"

#include "sim/fail.h"

namespace sim {

namespace {
constexpr u16 kFlagTrap = 0x0100;
}

void Cpu::place(FarPtr at, Code code, void* context, const char* name) {
    code_[linearOf(at)] = Placed{code, context, name};
}

Cpu::Placed* Cpu::lookUpPlaced(u32 linear) {
    auto it = code_.find(linear);
    return it == code_.end() ? nullptr : recentCode_.remember(linear, &it->second);
}

void Cpu::enter(FarPtr target, Regs& r, const char* how, int vector) {
    const Placed* placed = placedAt(linearOf(target));
    if (!placed) {
        if (vector >= 0)
            fail("%s %02Xh leads to %04X:%04X, where no code is", how, unsigned(vector), target.seg, target.off);
        fail("%s %04X:%04X, where no code is", how, target.seg, target.off);
    }
    frames_.push_back(Frame{&r, false, {}});
    placed->code(placed->context, r);
    Frame done = frames_.back();
    frames_.pop_back();
    if (done.chained) enter(done.chainTarget, r, "a chained interrupt jumps to", -1);
}

void Cpu::interruptTo(FarPtr handler, Regs& r, int vector) {
    u16 pushed = flags_;
    r.flags = pushed;
    assignFlags(u16(flags_ & ~(kFlagInterrupt | kFlagTrap)));
    enter(handler, r, vector >= 0 ? "interrupt vector" : "an interrupt entered at", vector);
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
    if (frames_.empty()) fail("a far jump to %04X:%04X outside any interrupt handler", handler.seg, handler.off);
    Frame& f = frames_.back();
    if (f.chained) fail("a second far jump out of one handler, to %04X:%04X", handler.seg, handler.off);
    f.chained = true;
    f.chainTarget = handler;
}

}  // namespace sim
