// Whether a compiled function reaches above its return address: its incoming stack arguments,
// or anything addressed from a frame that is not at a known distance from ESP.
//
// A 16-bit near call leaves a return address of 2 bytes where the compiler counts 4. Locals
// and outgoing arguments are addressed from ESP below the return address and do not move;
// what lies above it does. The call-frame information (-fasynchronous-unwind-tables) gives
// the distance from ESP to the caller's stack (the CFA) before every instruction, so an
// ESP-relative operand is a local when it lies below the return address. A function that
// reaches higher keeps the 4-byte layout instead (see near_calls.h).
#pragma once
#include <vector>

#include "tools/near_calls/statement.h"

namespace near_calls {

enum class FrameReach {
    BelowReturnAddress,  // only locals and outgoing arguments: nothing moves
    AboveReturnAddress,  // its arguments, a frame pointer, a realigned stack, or a stack
                         // address it cannot place: keeps the 4-byte layout
};

struct Frame {
    FrameReach reach;
    // For each line: whether ESP points at the return address before its instructions (the
    // CFA on ESP, a return address above it), as it must at a tail jump.
    std::vector<bool> atReturnAddress;
};

// The function whose statements are `lines`, from its .cfi_startproc to its .cfi_endproc;
// `firstLine` numbers the first of them in errors. Throws RewriteError where the function
// reads its own return address (its value would be wrong in either layout) or the
// call-frame information is not understood.
Frame frameOf(const std::vector<Line>& lines, size_t firstLine);

}  // namespace near_calls
