// DOS EXEC (INT 21h 4B00h) with every register of ours kept across it: DOS returns from a
// child with the stack pointer it saved, but DOS versions differ in what else they keep,
// and a child may leave any value in the 32-bit halves and segment registers.
#include "platform/dos/calls.inc"
    .code16
    .text

    // Where the stack stood at the call, kept where the code is: DS may not be ours after.
    .balign 4
savedEsp:
    .long 0
savedSs:
    .word 0

// u32 dosExec(const char* path, const void* parameterBlock): DOS's AX in the low word,
// 1 in the high word when DOS refused (carry set).
    .globl dosExec
dosExec:
    pushfl
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movl %esp, %cs:savedEsp
    movw %ss, %cs:savedSs
    // Four bytes of flags, 32 of pushal, 8 of segments, then the return address.
    movw 44+RETURN_ADDRESS_SIZE(%esp), %dx
    movw 48+RETURN_ADDRESS_SIZE(%esp), %bx
    movw %ds, %ax
    movw %ax, %es
    movw $0x4b00, %ax
    int $0x21
    // MOV and CLI leave the carry flag alone.
    cli
    movw %cs:savedSs, %ss
    movl %cs:savedEsp, %esp
    sti
    movzwl %ax, %eax
    jnc 1f
    orl $0x10000, %eax
    // Into pushal's EAX slot, the first it pushed, above the segments and the six others.
1:  movl %eax, 36(%esp)
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    popfl
    NEAR_RETURN

// The child's Ctrl-Break handler (INT 23h): the child ends, as DOS ends a program whose
// handler returns by a far return (the flags left on the stack) with the carry flag set.
// The BIOS's break flag is cleared first, or a DOS that looks at it would end this program
// at its next call as well.
    .globl childBreak
childBreak:
    pushw %ds
    pushw $0x40
    popw %ds
    andb $0x7f, 0x71
    popw %ds
    stc
    lretw
