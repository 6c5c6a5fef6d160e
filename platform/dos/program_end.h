// How the program ends, whoever ends it: what start-up installs, and what DOS allows then.
#pragma once
#include "platform/platform.h"

namespace platform {

// Set while DOS ends the program from inside a call (a critical error answered with Abort):
// DOS takes no vector or memory call then. Vectors are then set in the table itself, and
// buffer memory is left to DOS, which frees every block of the program as it ends it. (What
// is given back at an end only sets vectors, it reads none.)
extern bool dosEnding;

// A critical error answered Abort in a call that can fail is failed instead, and the
// program ends as soon as the call is back (with DOS usable for its clean-up): every DOS
// call of the platform checks this after it.
extern "C" u8 abortAsked;
void endAborted();
inline void endIfAborted() {
    if (abortAsked) endAborted();
}

}  // namespace platform
