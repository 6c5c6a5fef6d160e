// Software interrupts on a vector known only at run time, and passing an interrupt on
// to a saved handler. Both load every register of a Regs frame (its flags too, less the
// trap flag), issue the interrupt and store what comes back into the same frame.
#include "platform/dos/calls.inc"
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

// The registers into the Regs whose offset lies on the stack, below the issuer, the
// handler's far address and the saved ES and DS of the C++ caller.
.macro STORE_REGS
    pushf
    pushw %es
    pushw %ds
    pushw %bp
    PUSH_REGS_DI_TO_AX
    movw 24+6(%esp), %ds
    movw 22+6(%esp), %es
    movw 20(%esp), %di
    movw %sp, %si
    movw $10, %cx
    cld
    rep movsw
    addl $22+6, %esp
    popw %es
    popw %ds
    popal
    popf
    NEAR_RETURN
.endm

// void platform::softwareInterrupt(u8 vector, Regs& r): AL = vector, DX = &r (-mregparm=3)
    .globl _ZN8platform17softwareInterruptEhR4Regs
_ZN8platform17softwareInterruptEhR4Regs:
    movb %al, %cs:gateVector
    // A short jump between the write and the instruction: the processor then
    // fetches the rewritten operand, not a stale one from its prefetch queue.
    jmp 1f
1:  movw $issueInt, %cx
    jmp gate

// void platform::passInterrupt(FarPtr handler, Regs& r): EAX = handler (offset in the low
// word), DX = &r (-mregparm=3)
    .globl _ZN8platform13passInterruptE6FarPtrR4Regs
_ZN8platform13passInterruptE6FarPtrR4Regs:
    movw $issuePass, %cx

// CX = how the interrupt goes out, called with every register loaded: a near call through
// the stack, which changes no register and no flag.
gate:
    pushf
    pushal
    pushw %ds
    pushw %es
    movw %dx, %si
    pushl %eax
    pushw %cx
    pushw %si
    LOAD_REGS
    callw *%ss:2(%esp)
    STORE_REGS

// The software interrupt, its vector written in above.
issueInt:
    .byte 0xcd
gateVector:
    .byte 0
    ret

// As INT would: flags pushed, interrupts off, then the far call to the handler, which lies
// above the return address, the Regs offset and the issuer.
issuePass:
    pushf
    cli
    lcall *%ss:8(%esp)
    ret
