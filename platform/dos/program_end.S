// The ways DOS ends a program from outside: Ctrl-C or Ctrl-Break found at a DOS call
// (INT 23h) and a critical error answered with Abort (INT 24h). Either way the program
// gives back what it holds first (programEnd): DOS would free its memory with the
// driver's vectors still pointing into it. DOS puts both vectors back from the PSP as the
// program ends, so they need no giving back of their own.
#include "platform/dos/calls.inc"
    .code16
    .text

// INT 23h, on the stack of the program's DOS call: the program ends here, so its own
// stack is free from the top, with the exit status its clean-up gives (255 without one).
    .globl ctrlBreakEnd
ctrlBreakEnd:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $programStackTop, %esp
    sti
    cld
    movl $1, %eax
    NEAR_CALL programEndedByDos
    movb $0x4c, %ah
    int $0x21

// INT 24h, on DOS's own stack inside the failed call, AH telling what the call allows.
// The handler that held INT 24h before (the shell's) chooses; DOS turns an answer the call
// does not allow into Fail, and Fail where that is not allowed either into Abort. An
// Abort in a call that can fail is failed, and the program ends once the call is back
// (abortAsked); only where it cannot does DOS end the program from inside the call.
    .set IGNORE, 0
    .set RETRY, 1
    .set ABORT, 2
    .set FAIL, 3
    .set IGNORE_ALLOWED, 0x20
    .set RETRY_ALLOWED, 0x10
    .set FAIL_ALLOWED, 0x08

    .globl criticalErrorEnd
criticalErrorEnd:
    pushw %bp
    movw %sp, %bp
    pushw %ax
    pushfw
    lcallw *%cs:oldInt24
    movb -1(%bp), %ah
    cmpb $IGNORE, %al
    jne 1f
    testb $IGNORE_ALLOWED, %ah
    jnz 4f
    movb $FAIL, %al
1:  cmpb $RETRY, %al
    jne 2f
    testb $RETRY_ALLOWED, %ah
    jnz 4f
    movb $FAIL, %al
2:  cmpb $FAIL, %al
    jne 3f
    testb $FAIL_ALLOWED, %ah
    jnz 4f
    movb $ABORT, %al
3:  cmpb $ABORT, %al
    jne 4f
    testb $FAIL_ALLOWED, %ah
    jz 5f
    movb $1, %cs:abortAsked
    movb $FAIL, %al
    jmp 4f
5:  callw abortEnd
4:  movw %bp, %sp
    popw %bp
    iret

// DOS ends the program once INT 24h returns Abort; what it held goes back now, without
// DOS, which takes no call here. On DOS's stack it runs on the program's from the top (the
// program's frames are done with); issued on the program's own stack, it stays there.
abortEnd:
    pushfw
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %ss, %cs:dosSs
    movl %esp, %cs:dosEsp
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ss, %dx
    cmpw %ax, %dx
    je 1f
    movw %ax, %ss
    movl $programStackTop, %esp
    jmp 2f
1:  movzwl %sp, %esp
2:  sti
    cld
    NEAR_CALL programEndInCriticalError
    cli
    movw %cs:dosSs, %ss
    movl %cs:dosEsp, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    popfw
    retw

    .bss
    .balign 4
dosEsp:
    .skip 4
dosSs:
    .skip 2
