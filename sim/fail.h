// A fault that a real PC would punish: printed to stderr, then the process aborts, so a test
// run can never pass over it.
#pragma once

namespace sim {

[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sim
