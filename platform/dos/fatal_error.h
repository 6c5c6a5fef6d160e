// The end of a program that cannot go on: the message, then what it holds goes back and it
// ends with exit status 255. No destructor or atexit function runs.
#pragma once

namespace platform {

[[noreturn]] void fatalError(const char* message);

}  // namespace platform
