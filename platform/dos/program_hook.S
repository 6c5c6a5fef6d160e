// The entry of the program's own interrupt hook: the same way in and out as the driver's
// entries, to the C++ function programHook. Linked only into programs that define it.
    .code16
    .text
    .globl programHookStub
programHookStub:
    pushw %es
    pushw %ds
    pushw %bp
    movw $_Z11programHookR4Regs, %bp
    jmp enterDriver
