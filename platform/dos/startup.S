// Start-up of the .COM: DOS enters at 100h with CS = DS = ES = SS = the PSP's segment
// and hands the program the largest free memory block.
    .code16

    .section .stack, "aw", @nobits
    .balign 16
    .globl programStack, programStackTop
    // The DOS tests measure at most 628 bytes used, the driver's handlers and the BIOS's and
    // DOS's on top of the program's own: near three times that, for a program of the kit's
    // users that goes deeper.
programStack:
    .skip 1792
programStackTop:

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

    // Compiled code calls and returns with 16-bit near calls (tools/near_calls).
    callw installEndHandlers
    callw _Z10driverLoadv
    callw programStart
    // The exit status waits in AL while what the program still holds goes back.
    pushl %eax
    callw programEnd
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
