// Software interrupts on a vector known only at run time, and passing an interrupt on
// to a saved handler. Both load every register of a Regs frame (its flags too, less the
// trap flag), issue the interrupt as INT would and store what comes back into the same frame.
#include "platform/dos/regs_words.inc"
    .code16
    .text

    .set FLAGS_PASSED, 0x0ed5

// DS:SI = the Regs; loads all of them, DS and SI last and the flags at the very end.
.macro LOAD_REGS
    movw 18(%si), %ax
    andw $FLAGS_PASSED, %ax
    pushw %ax
    movw 0(%si), %ax
    movw 2(%si), %bx
    movw 4(%si), %cx
    movw 6(%si), %dx
    movw 10(%si), %di
    movw 12(%si), %bp
    movw 16(%si), %es
    pushw 8(%si)
    pushw 14(%si)
    popw %ds
    popw %si
    popf
.endm

// The registers into the Regs whose offset lies on the stack, below the handler's far
// address and the saved ES and DS of the C++ caller.
.macro STORE_REGS
    pushf
    pushw %es
    pushw %ds
    pushw %bp
    PUSH_REGS_DI_TO_AX
    movw 24+4(%esp), %ds
    movw 22+4(%esp), %es
    movw 20(%esp), %di
    movw %sp, %si
    movw $10, %cx
    cld
    rep movsw
    addl $22+4, %esp
    popw %es
    popw %ds
    popal
    popf
    // A 16-bit near return: compiled code calls with 16-bit near calls (tools/near_calls).
    retw
.endm

// void platform::softwareInterrupt(u8 vector, Regs& r): AL = vector, DX = &r (-mregparm=3)
// INT n is the flags pushed, interrupts and the trap flag off, and a far call through the
// vector: so the interrupt is passed to what the vector holds now.
    .globl _ZN8platform17softwareInterruptEhR4Regs
_ZN8platform17softwareInterruptEhR4Regs:
    movzbw %al, %bx
    shlw $2, %bx
    pushw $0
    popw %fs
    movl %fs:(%bx), %eax

// void platform::passInterrupt(FarPtr handler, Regs& r): EAX = handler (offset in the low
// word), DX = &r (-mregparm=3)
    .globl _ZN8platform13passInterruptE6FarPtrR4Regs
_ZN8platform13passInterruptE6FarPtrR4Regs:
    pushf
    pushal
    pushw %ds
    pushw %es
    movw %dx, %si
    pushl %eax
    pushw %si
    LOAD_REGS
    // As INT would: flags pushed, interrupts off, then the far call.
    pushf
    cli
    lcall *%ss:4(%esp)
    STORE_REGS
