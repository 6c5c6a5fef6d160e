/*
 * Prints a fault to stderr and aborts, flushing stdout first because abort() need not write out
 * buffered text.
 */
#include "sim/fail.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace sim {

void fail(const char* format, ...) {
    std::fflush(stdout);
    std::fputs("simulated PC: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace sim
