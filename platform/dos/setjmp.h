// setjmp and longjmp for programs built with kvcc (the kit ships this as <setjmp.h>).
// longjmp gives back what setjmp saved: the registers the caller keeps (EBX, ESI, EDI, EBP),
// the stack pointer and where setjmp returned to. Nothing of a destructor runs on the way,
// as the language says of longjmp.
#pragma once

typedef unsigned long jmp_buf[6];

extern "C" {
// The buffer in EAX, longjmp's value in EDX, whatever the program's own flags say.
__attribute__((returns_twice, regparm(1))) int setjmp(jmp_buf env);
[[noreturn]] __attribute__((regparm(2))) void longjmp(jmp_buf env, int value);
}
