// Interrupts issued from states that C++ cannot set up: every 32-bit register, ESP's
// upper half and the segment registers loaded with patterns, or a stack in another segment.
#include "platform/dos/calls.inc"
    .code16
    // The first stack argument, above the caller's registers (SAVE_CALLER) and the return address.
    .set FIRST_ARGUMENT, 40+RETURN_ADDRESS_SIZE

    .bss
    .balign 4
    .globl probeBefore, probeAfter
// eax, ebx, ecx, edx, esi, edi, ebp, esp, ds, es, fs, gs (the last four as dwords)
probeBefore:
    .skip 48
probeAfter:
    .skip 48
savedEsp:
    .skip 4
savedSs:
    .skip 2

    .text

// The C caller's registers, kept across a probe: every 32-bit and segment register
// (FIRST_ARGUMENT(%esp) is then the first argument).
.macro SAVE_CALLER
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
.endm
.macro RESTORE_CALLER
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
.endm

// Rewrites the operand of the INT instruction at `label` from the byte at FIRST_ARGUMENT(%esp).
.macro SET_VECTOR label
    movb FIRST_ARGUMENT(%esp), %al
    movb %al, %cs:\label
    jmp 1f
1:
.endm

// void registerProbe(u8 vector): probeBefore in the registers, INT vector, the
// registers into probeAfter. ESP keeps its low half: only its upper half is a pattern.
// The direction flag is set, as a caller in the middle of a backward copy may leave it.
    .globl registerProbe
registerProbe:
    SAVE_CALLER
    SET_VECTOR probeVector
    movl %esp, %cs:savedEsp
    movl %cs:probeBefore+28, %eax
    andl $0xffff0000, %eax
    movw %sp, %ax
    movl %eax, %esp
    movw %cs:probeBefore+36, %es
    movw %cs:probeBefore+40, %fs
    movw %cs:probeBefore+44, %gs
    movl %cs:probeBefore+0, %eax
    movl %cs:probeBefore+4, %ebx
    movl %cs:probeBefore+8, %ecx
    movl %cs:probeBefore+12, %edx
    movl %cs:probeBefore+16, %esi
    movl %cs:probeBefore+20, %edi
    movl %cs:probeBefore+24, %ebp
    movw %cs:probeBefore+32, %ds
    std
    .byte 0xcd
probeVector:
    .byte 0
    movl %eax, %cs:probeAfter+0
    movl %ebx, %cs:probeAfter+4
    movl %ecx, %cs:probeAfter+8
    movl %edx, %cs:probeAfter+12
    movl %esi, %cs:probeAfter+16
    movl %edi, %cs:probeAfter+20
    movl %ebp, %cs:probeAfter+24
    movl %esp, %cs:probeAfter+28
    movw %ds, %cs:probeAfter+32
    movw %es, %cs:probeAfter+36
    movw %fs, %cs:probeAfter+40
    movw %gs, %cs:probeAfter+44
    cld
    movl %cs:savedEsp, %esp
    RESTORE_CALLER
    NEAR_RETURN

// void spinOnForeignStack(u16 segment, const volatile int* counter): interrupts on, on
// a stack at segment:0400h, until *counter changes (an interrupt handler raises it) or
// 2^26 passes have gone by.
    .globl spinOnForeignStack
spinOnForeignStack:
    SAVE_CALLER
    movw FIRST_ARGUMENT(%esp), %dx
    movw FIRST_ARGUMENT+4(%esp), %bx
    movl (%bx), %eax
    movl $0x4000000, %ecx
    movl %esp, %cs:savedEsp
    movw %ss, %cs:savedSs
    cli
    movw %dx, %ss
    movl $0x400, %esp
    sti
1:  cmpl %eax, (%bx)
    jne 2f
    decl %ecx
    jnz 1b
2:  cli
    movw %cs:savedSs, %ss
    movl %cs:savedEsp, %esp
    sti
    RESTORE_CALLER
    NEAR_RETURN

// void foreignStackInterrupt(u8 vector, u16 segment): INT vector on a stack at
// segment:0400h, as when an interrupt comes while DOS or another program runs. The
// caller's SS:ESP wait on that stack, so that a handler may issue one in turn.
    .globl foreignStackInterrupt
foreignStackInterrupt:
    SAVE_CALLER
    SET_VECTOR foreignVector
    movw FIRST_ARGUMENT+4(%esp), %dx
    movl %esp, %ecx
    movw %ss, %bx
    movw %dx, %ss
    movl $0x400, %esp
    pushw %bx
    pushl %ecx
    .byte 0xcd
foreignVector:
    .byte 0
    popl %ecx
    popw %bx
    movw %bx, %ss
    movl %ecx, %esp
    RESTORE_CALLER
    NEAR_RETURN

// A handler of another program's, as a hook chains to it: it counts its calls in
// foreignCalls and returns from the interrupt; it knows nothing of the driver's stubs.
    .bss
    .balign 2
    .globl foreignCalls
foreignCalls:
    .skip 2

    .text
    .globl foreignHandler
foreignHandler:
    incw %cs:foreignCalls
    iret
