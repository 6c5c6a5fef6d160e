// The driver's entry points. Each saves every register of the interrupted program,
// makes the driver's segment current, moves to the driver's own stack when the
// interrupted code runs on another segment's stack (DOS, the BIOS, another program),
// and calls its C++ function with a Regs frame of the caller's registers. The caller
// gets the frame's registers back and its own flags, through IRET; or, when the C++
// side asked for a chain, the saved handler gets the stack as the interrupt left it.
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
    .balign 4
// The top of the highest free slice.
driverStackFree:
    .long driverStackTop

    .bss
    .balign 4
    // Set by chainInterrupt for the innermost entry under way: its stub then ends in
    // that handler instead of IRET. Each entry keeps the value it found and gives it
    // back at its exit, so an entry nested in another leaves the outer one's alone.
    .globl pendingChain
pendingChain:
    .skip 4

    .section .rodata
    .balign 2
    // The stubs' offsets in the order of platform::Entry.
    .globl entryStubOffsets
entryStubOffsets:
    .word serviceEntryStub, com1Stub, com2Stub, boardAStub, boardBStub, int14Stub, tickStub
    .word breakStub

    .text

// Where pushal and the four segment pushes leave the caller's registers, from the
// frame's lowest address up; then the far address the stub ends in (pushed first,
// filled at the exit), and the CPU's IRET frame.
    .set F_GS, 0
    .set F_FS, 2
    .set F_ES, 4
    .set F_DS, 6
    .set F_DI, 8
    .set F_SI, 12
    .set F_BP, 16
    .set F_BX, 24
    .set F_DX, 28
    .set F_CX, 32
    .set F_AX, 36
    .set F_EXIT, 40
    .set F_FLAGS, 48

// The Regs struct: ax, bx, cx, dx, si, di, bp, ds, es, flags, a word each, in the order the
// copies below go in.
    .set R_SIZE, 20

// Above the Regs on the stack we run on: where the frame lies on the caller's stack, and
// the bytes of driver stack this entry took.
    .set S_FRAME, R_SIZE
    .set S_OLDSS, R_SIZE + 2
    .set S_OLDESP, R_SIZE + 4
    .set S_OUTERCHAIN, R_SIZE + 8
    .set S_TAKEN, R_SIZE + 12

.macro STUB name, handler
    .globl \name
\name:
    pushl $0
    pushal
    movw $\handler, %bx
    jmp enterDriver
.endm

// The caller's frame at FS:SI, field by field in the Regs order, to the Regs at ES:DI; and
// from the Regs at DS:SI back to the frame at FS:DI.
.macro FRAME_TO_REGS f
    movw %fs:\f(%si), %ax
    stosw
.endm
.macro REGS_TO_FRAME f
    lodsw
    movw %ax, %fs:\f(%di)
.endm

    .globl serviceEntryStub
serviceEntryStub:
    // A short jump over the signature word, by which clients recognise the driver.
    .byte 0xeb, 0x02, 0x6a, 0xa6
    pushl $0
    pushal
    movw $_Z12serviceEntryR4Regs, %bx
    jmp enterDriver

    STUB com1Stub, _Z7com1Isrv
    STUB com2Stub, _Z7com2Isrv
    STUB boardAStub, _Z9boardAIsrv
    STUB boardBStub, _Z9boardBIsrv
    STUB int14Stub, _Z9int14HookR4Regs
    STUB tickStub, _Z8tickHookv
    STUB breakStub, _Z9breakHookv

// BX = the C++ function; the exit's slot and the caller's 32-bit registers are pushed.
    .globl enterDriver
enterDriver:
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %sp, %si
    movw %ss, %dx
    movl %esp, %ecx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movl pendingChain, %edi
    movl $0, pendingChain
    cmpw %ax, %dx
    je 1f
    // Compiled code takes SS = DS: an IRQ may have come while DOS ran on its own stack.
    // Interrupts are off until the C++ side turns them on: the slice is taken whole.
    movw %ax, %ss
    movl driverStackFree, %esp
    xorl %eax, %eax
    cmpl $driverStack + SLICE, %esp
    jbe 2f
    movl $SLICE, %eax
    subl %eax, driverStackFree
    jmp 2f
1:  movzwl %sp, %esp
    xorl %eax, %eax
2:  pushl %eax
    pushl %edi
    pushl %ecx
    pushw %dx
    pushw %si
    subl $R_SIZE, %esp
    movw %sp, %bp
    movw %dx, %fs
    movw %bp, %di
    FRAME_TO_REGS F_AX
    FRAME_TO_REGS F_BX
    FRAME_TO_REGS F_CX
    FRAME_TO_REGS F_DX
    FRAME_TO_REGS F_SI
    FRAME_TO_REGS F_DI
    FRAME_TO_REGS F_BP
    FRAME_TO_REGS F_DS
    FRAME_TO_REGS F_ES
    FRAME_TO_REGS F_FLAGS

    // The C++ function's one argument, the Regs frame, in EAX (-mregparm=3); a 16-bit near
    // call, as compiled code makes them (tools/near_calls).
    movzwl %bp, %eax
    callw *%bx

    // Far memory access in C++ may have changed FS; BP survives the call, and the C++ code
    // leaves the direction flag clear.
    movw S_OLDSS(%bp), %fs
    movw S_FRAME(%bp), %di
    movw %bp, %si
    REGS_TO_FRAME F_AX
    REGS_TO_FRAME F_BX
    REGS_TO_FRAME F_CX
    REGS_TO_FRAME F_DX
    REGS_TO_FRAME F_SI
    REGS_TO_FRAME F_DI
    REGS_TO_FRAME F_BP
    REGS_TO_FRAME F_DS
    REGS_TO_FRAME F_ES

    // From here to the IRET or the chain's jump, interrupts are off, as an INT leaves
    // them for the handler chained to: no entry can take the slice back before this one
    // has left it.
    cli
    movl S_TAKEN(%bp), %eax
    addl %eax, driverStackFree

    // The far jump of a chain becomes a far return through the slot below the IRET
    // frame: no register is left to hold the target once the caller's are back.
    movl pendingChain, %eax
    testl %eax, %eax
    jnz 3f
    movw %cs, %ax
    shll $16, %eax
    movw $returnFromInterrupt, %ax
3:  movl %eax, %fs:F_EXIT(%di)
    movl S_OUTERCHAIN(%bp), %eax
    movl %eax, pendingChain

    movl S_OLDESP(%bp), %ecx
    movw S_OLDSS(%bp), %ss
    movl %ecx, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    // To the chained handler with the stack as the interrupt left it, or to the IRET.
    lretw
returnFromInterrupt:
    iret
