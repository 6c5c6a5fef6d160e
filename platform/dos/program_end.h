// How the program ends, whoever ends it: what start-up installs, and what DOS allows then.
#pragma once
#include "platform/platform.h"

namespace platform {

// Set while DOS ends the program from inside a call (a critical error answered with Abort):
// DOS takes no vector or memory call then. Vectors are then set in the table itself, and
// buffer memory is left to DOS, which frees every block of the program as it ends it. (What
// is given back at an end only sets vectors, it reads none.)
extern bool dosEnding;

}  // namespace platform
