#include "tests/dos/stack_use.h"

#include "platform/platform.h"

extern "C" {
extern u8 programStack[], programStackTop[], driverStack[], driverStackTop[];
}

namespace {

constexpr u8 kPaint = 0xA5;
// Left alone below the painter's own frame.
constexpr usize kMargin = 256;

u8* stackPointer() {
    u32 sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return reinterpret_cast<u8*>(usize(sp));
}

void paint(u8* from, u8* to) {
    for (u8* p = from; p < to; ++p) *p = kPaint;
}

usize used(const u8* bottom, const u8* top) {
    const u8* p = bottom;
    while (p < top && *p == kPaint) ++p;
    return usize(top - p);
}

}  // namespace

void stackPaint() {
    paint(programStack, stackPointer() - kMargin);
    // The driver's stack is only in use inside an interrupt that came on a foreign stack.
    platform::InterruptsOff off;
    paint(driverStack, driverStackTop);
}

void stackReport() {
    printf("figure: program stack %u of %u bytes used, driver stack %u of %u\n",
           unsigned(used(programStack, programStackTop)), unsigned(programStackTop - programStack),
           unsigned(used(driverStack, driverStackTop)), unsigned(driverStackTop - driverStack));
}
