// setjmp and longjmp (platform/dos/setjmp.h): the buffer in EAX, longjmp's value in EDX.
// The buffer: EBX, ESI, EDI, EBP, the stack pointer after setjmp's return, and its return address.
#include "platform/dos/calls.inc"
    .code16
    .text

    .globl setjmp
setjmp:
    movl %ebx, 0(%eax)
    movl %esi, 4(%eax)
    movl %edi, 8(%eax)
    movl %ebp, 12(%eax)
    leal RETURN_ADDRESS_SIZE(%esp), %ecx
    movl %ecx, 16(%eax)
.if RETURN_ADDRESS_SIZE == 2
    movzwl (%esp), %ecx
.else
    movl (%esp), %ecx
.endif
    movl %ecx, 20(%eax)
    xorl %eax, %eax
    NEAR_RETURN

// setjmp returns once more, with the value (1 for 0), as if from its call.
    .globl longjmp
longjmp:
    movl 0(%eax), %ebx
    movl 4(%eax), %esi
    movl 8(%eax), %edi
    movl 12(%eax), %ebp
    movl 16(%eax), %esp
    movl 20(%eax), %ecx
    movl %edx, %eax
    testl %eax, %eax
    jnz 1f
    incl %eax
1:  jmp *%ecx
