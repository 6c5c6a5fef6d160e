// The driver's entry points. Each makes the driver's segment current, moves to the
// driver's own stack when the interrupted code runs on another segment's stack (DOS, the
// BIOS, another program), and calls its C++ function. The service entry and the hooks save
// every register of the interrupted program and pass a Regs frame of them: the caller gets
// the frame's registers back and its own flags, through IRET; or, when the C++ side asked
// for a chain, the saved handler gets the stack as the interrupt left it. The UART handlers
// and INT 14h's quick answers run with interrupts off throughout and save only what compiled
// code changes.
#include "platform/dos/calls.inc"
#include "platform/dos/regs_words.inc"
    .code16

// The driver's stack, in slices: an entry that comes on a foreign stack takes the next free
// slice from the top down and gives it back at its exit. A tick or the break key can come on
// the BIOS's own stack while an entry that came on a foreign one is under way (the service
// entry or the INT 14h hook with interrupts on), and must not run over that entry's frame.
// Nesting that deep needs an entry with interrupts on below each level, so four slices cover
// it (service or INT 14h, break key, tick, and one to spare); a deeper one shares the last.
// The DOS tests measure at most 112 to 180 bytes of a slice used (a receive interrupt that
// comes on the slice of a service with interrupts on adds one handler's frame): twice that.
    .set SLICE, 384
    .set SLICES, 4

    .section .stack, "aw", @nobits
    .balign 16
    .globl driverStack, driverStackTop
driverStack:
    .skip SLICE * SLICES
driverStackTop:

    .data
    .balign 2
// The top of the highest free slice: the driver's stack lies in the program's segment, so
// its addresses and a slice's size are 16-bit.
driverStackFree:
    .word driverStackTop

    .bss
    .balign 4
    // Set by chainInterrupt for the innermost entry under way: its stub then ends in
    // that handler instead of IRET. Each entry keeps the value it found and gives it
    // back at its exit, so an entry nested in another leaves the outer one's alone.
    .globl pendingChain
pendingChain:
    .skip 4
    // The far address the exit of a chaining entry jumps to, set with interrupts off.
chainTarget:
    .skip 4

    .section .rodata
    .balign 2
    // The stubs' offsets in the order of platform::Entry.
    .globl entryStubOffsets
entryStubOffsets:
    .word serviceEntryStub, com1Stub, com2Stub, boardAStub, boardBStub, int14Stub, tickStub
    .word breakStub

    .text

// The frame on the caller's stack, from its lowest address up: GS and FS, the caller's 32-bit
// registers (pushal), then its registers as 16-bit words in the order of the Regs struct
// (ax, bx, cx, dx, si, di, bp, ds, es), then the CPU's IRET frame. The words are the Regs
// but for the flags, so one string move copies them each way; pushal keeps the high halves,
// and at the exit the words, popped after popal, give the caller the low halves back.
    .set F_REGS, 36
    .set F_IP, 54
    .set F_FLAGS, 58
    .set R_WORDS, 9

// The Regs struct: the nine registers above, a word each, then the flags.
    .set R_SIZE, 20

// Above the Regs on the stack we run on: where the frame lies on the caller's stack, and
// the bytes of driver stack this entry took.
    .set S_FRAME, R_SIZE
    .set S_OLDSS, R_SIZE + 2
    .set S_OLDESP, R_SIZE + 4
    .set S_OUTERCHAIN, R_SIZE + 8
    .set S_TAKEN, R_SIZE + 12

// The stub pushes the last three words of the Regs and names its C++ function in BP.
.macro STUB name, handler
    .globl \name
\name:
    pushw %es
    pushw %ds
    pushw %bp
    movw $\handler, %bp
    jmp enterDriver
.endm

    .globl serviceEntryStub
serviceEntryStub:
    // A short jump over the signature word, by which clients recognise the driver.
    .byte 0xeb, 0x02, 0x6a, 0xa6
    pushw %es
    pushw %ds
    pushw %bp
    movw $_Z12serviceEntryR4Regs, %bp
    jmp enterDriver

    STUB int14HookStub, _Z9int14HookR4Regs
    STUB tickStub, _Z8tickHookv
    STUB breakStub, _Z9breakHookv

// The lean way in, for entries that run with interrupts off from start to end and take no
// frame: the UART handlers, and int14Quick. Only what compiled code changes is saved (it keeps
// ESI, EDI, EBP and GS itself), and it runs on the caller's stack when that is the program's,
// else on the top free slice of the driver's: nothing can enter meanwhile and take it.
.macro SAVE_SCRATCH
    pushl %eax
    pushl %ecx
    pushl %edx
    pushl %ebx
    pushw %ds
    pushw %es
    pushw %fs
.endm
.macro RESTORE_SCRATCH
    popw %fs
    popw %es
    popw %ds
    popl %ebx
    popl %edx
    popl %ecx
    popl %eax
.endm
// Where SAVE_SCRATCH left the caller's EAX, from the stack's top.
    .set SCRATCH_EAX, 18
// Leaves AX and DX as the caller had them, and the caller's SS and ESP on the stack it moves to.
.macro ON_DRIVER_STACK
    movw %ss, %cx
    movw %cs, %bx
    movw %bx, %ds
    movw %bx, %es
    cld
    cmpw %bx, %cx
    movl %esp, %ebx
    je 1f
    pushw %ds
    popw %ss
    movzwl driverStackFree, %esp
    jmp 2f
1:  movzwl %sp, %esp
2:  pushw %cx
    pushl %ebx
.endm
.macro OFF_DRIVER_STACK
    popl %ebx
    popw %ss
    movl %ebx, %esp
.endm

// A UART handler's stub names its C++ function in AX.
.macro HANDLER_STUB name, handler
    .globl \name
\name:
    SAVE_SCRATCH
    movw $\handler, %ax
    jmp enterHandler
.endm

    HANDLER_STUB com1Stub, _Z7com1Isrv
    HANDLER_STUB com2Stub, _Z7com2Isrv
    HANDLER_STUB boardAStub, _Z9boardAIsrv
    HANDLER_STUB boardBStub, _Z9boardBIsrv

enterHandler:
    ON_DRIVER_STACK
    NEAR_CALL_REGISTER ax
    OFF_DRIVER_STACK
    RESTORE_SCRATCH
    iret

// INT 14h: int14Quick answers what needs no wait; the caller's EAX is kept but for the answer
// in AX. What it declines goes on to int14Hook as the stack came.
    .globl int14Stub
int14Stub:
    SAVE_SCRATCH
    ON_DRIVER_STACK
    // AX and DX as the caller had them: the arguments (-mregparm=3).
    NEAR_CALL _Z10int14Quicktt
    OFF_DRIVER_STACK
    // kInt14Answered
    testl $0x10000, %eax
    jz 3f
    movw %sp, %bx
    movw %ax, %ss:SCRATCH_EAX(%bx)
    RESTORE_SCRATCH
    iret
3:  RESTORE_SCRATCH
    jmp int14HookStub

// BP = the C++ function; ES, DS and BP are pushed.
    .globl enterDriver
enterDriver:
    PUSH_REGS_DI_TO_AX
    pushal
    pushw %fs
    pushw %gs
    movw %bp, %bx
    movw %sp, %si
    movw %ss, %dx
    movl %esp, %ecx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    xorl %edi, %edi
    xchgl %edi, pendingChain
    cmpw %ax, %dx
    je 1f
    // Compiled code takes SS = DS: an IRQ may have come while DOS ran on its own stack.
    // Interrupts are off until the C++ side turns them on: the slice is taken whole.
    movw %ax, %ss
    movzwl driverStackFree, %esp
    xorl %eax, %eax
    cmpw $driverStack + SLICE, %sp
    jbe 2f
    movw $SLICE, %ax
    subw %ax, driverStackFree
    jmp 2f
1:  movzwl %sp, %esp
    xorl %eax, %eax
2:  pushl %eax
    pushl %edi
    pushl %ecx
    pushw %dx
    pushw %si
    subw $R_SIZE, %sp
    movw %sp, %bp
    // The caller's frame at FS:SI to the Regs at ES:DI, then the flags from its IRET frame.
    movw %dx, %fs
    movw %bp, %di
    addw $F_REGS, %si
    movw $R_WORDS, %cx
    rep movsw %fs:(%si), %es:(%di)
    movw %fs:F_FLAGS-F_IP(%si), %ax
    stosw

    // The C++ function's one argument, the Regs frame, in EAX (-mregparm=3).
    movzwl %bp, %eax
    NEAR_CALL_REGISTER bx

    // The Regs at DS:SI back to the caller's frame at ES:DI, less the flags: the caller
    // gets its own. BP survives the call, and the C++ code leaves the direction flag clear.
    movw S_OLDSS(%bp), %es
    movw S_FRAME(%bp), %di
    addw $F_REGS, %di
    movw %bp, %si
    movw $R_WORDS, %cx
    rep movsw

    // From here to the IRET or the chain's jump, interrupts are off, as an INT leaves
    // them for the handler chained to: no entry can take the slice back, or set the
    // chain's target, before this one has left.
    cli
    movw S_TAKEN(%bp), %ax
    addw %ax, driverStackFree
    movl S_OUTERCHAIN(%bp), %eax
    xchgl %eax, pendingChain
    movl %eax, chainTarget
    // Zero: no chain. No instruction below changes the flags before the jump on them.
    testl %eax, %eax
    movl S_OLDESP(%bp), %ecx
    movw S_OLDSS(%bp), %ss
    movl %ecx, %esp
    popw %gs
    popw %fs
    popal
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    // To the chained handler with the stack as the interrupt left it, or back by IRET.
    jnz 3f
    iret
3:  ljmpw *%cs:chainTarget
