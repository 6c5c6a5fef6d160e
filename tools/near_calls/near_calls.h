// The compiler's 16-bit output (.code16gcc) rewritten to 16-bit near calls and returns, and
// to 16-bit addressing.
//
// g++ -m16 calls with a 32-bit near call (66 E8 rel32, a 4-byte return address) and returns
// with a 32-bit RET, 3 bytes more and a prefix each than the 16-bit forms. A tiny-model
// program lives in one segment, so a 2-byte return address is enough:
//   - every `call` becomes `callw` (an indirect one through the 16-bit half of the register,
//     or the low word of the pointer in memory, which is the whole offset);
//   - every `ret` becomes `retw`;
//   - a function that reaches above its return address (frame_reach.h) keeps the caller's
//     stack exactly as the compiler laid it out: on entry it pushes a copy of the 2-byte return
//     address (`pushw (%esp)`), which makes 4 bytes of it, returns with `retw $2` (the copy
//     dropped), and drops the copy (`popw (%esp)`, which stores the return address over it)
//     before a tail jump to another function, whose frame then starts as a call's does: a
//     direct one (a local alias of another function too), an indirect one with ESP at the
//     return address, and a conditional one where it is taken. An indirect jump to a label of
//     its own (a computed goto) or after ESP was loaded from memory (a nonlocal goto) keeps it;
//   - an interrupt handler (left by IRET) is entered by INT, whose frame near calls do not
//     change: it keeps the compiler's layout and returns with a 16-bit IRET;
//   - an asm statement outside any function is hand-written assembly and stays as it is.
// Memory operands take 16-bit addressing where that computes the same address
// (sixteen_bit_address.h). The call-frame directives are dropped: they describe the 4-byte layout, and nothing of
// this system unwinds. Every line keeps its number, so the assembler's messages still point
// at the compiler's line.
#pragma once
#include <string>
#include <string_view>

namespace near_calls {

// True for the compiler's output in 16-bit mode; hand-written assembly (.code16) is left alone.
bool isCompilerOutput(std::string_view text);

// The rewritten text; throws RewriteError where the code is not one the rewrite can vouch
// for (see frame_reach.h), or where an instruction lies outside a function with call-frame
// information (compiled without -fasynchronous-unwind-tables; an asm statement excepted). The
// error names the function and, from the line tables (-g1), the source line.
std::string rewriteNearCalls(std::string_view text);

}  // namespace near_calls
