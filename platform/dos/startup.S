// Start-up of the .COM: DOS enters at 100h with CS = DS = ES = SS = the PSP's segment
// and hands the program the largest free memory block.
#include "platform/dos/calls.inc"
    .code16

    .section .stack, "aw", @nobits
    .balign 16
    .globl programStack, programStackTop
    // The DOS tests measure at most 628 bytes used, the driver's handlers and the BIOS's and
    // DOS's on top of the program's own: near three times that, for a program of the kit's
    // users that goes deeper.
programStack:
    .skip KORVEL_STACK_BYTES
programStackTop:

    // Linked only into a program that registers exit functions (platform/dos/exit_functions.cpp).
    .weak runExitFunctions

    .section .startup, "ax"
    .globl _start
_start:
    // Keep only what the image, BSS and stacks need, so that INT 21h 48h has memory to give.
    movw $__paragraphs, %bx
    movb $0x4a, %ah
    int $0x21
    jc noMemory

    // Our own stack, and the upper half of ESP clear: -m16 code addresses through ESP.
    cli
    movl $programStackTop, %esp
    sti

    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    NEAR_CALL installEndHandlers
    NEAR_CALL _Z10driverLoadv

    // The constructors of the program's global objects, in order (ESI survives a call).
    movw $__init_array_start, %si
1:  cmpw $__init_array_end, %si
    jae 2f
    NEAR_CALL *(%si)
    addw $4, %si
    jmp 1b

2:  NEAR_CALL programStart
    // The exit status waits in AL while the global objects' destructors run, when the
    // program has any, and what it still holds goes back.
    pushl %eax
    movw $runExitFunctions, %ax
    testw %ax, %ax
    jz 3f
    NEAR_CALL runExitFunctions
3:  NEAR_CALL programEnd
    popl %eax
    movb $0x4c, %ah
    int $0x21

noMemory:
    movw $noMemoryText, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4cff, %ax
    int $0x21

noMemoryText:
    .ascii "Not enough memory\r\n$"
