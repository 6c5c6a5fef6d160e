// The entry of the program's own interrupt hook: the same way in and out as the driver's
// entries, to the C++ function programHook. Linked only into programs that define it. With a
// filter set, an interrupt whose AH and DL it does not name goes on to the next handler before
// anything is saved, as the vector took it.
    .code16

    .bss
    .globl programHookFilter, programHookNext
    // Filtered (nonzero or not), then the AH and the DL that reach programHook.
programHookFilter:
    .skip 3
    .balign 2
programHookNext:
    .skip 4

    .text
    .globl programHookStub
programHookStub:
    testb $1, %cs:programHookFilter
    jz 1f
    cmpb %cs:programHookFilter+1, %ah
    jne 2f
    cmpb %cs:programHookFilter+2, %dl
    jne 2f
1:  pushw %es
    pushw %ds
    pushw %bp
    movw $_Z11programHookR4Regs, %bp
    jmp enterDriver
2:  ljmpw *%cs:programHookNext
