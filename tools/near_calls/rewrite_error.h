// What stops the near-call rewrite: code whose use of the stack it cannot vouch for. The
// build fails on it, naming the line, rather than assemble code that might run wrong.
#pragma once
#include <stdexcept>
#include <string>

namespace near_calls {

struct RewriteError : std::runtime_error {
    RewriteError(size_t line, const std::string& message)
        : std::runtime_error(message), line(line) {}
    size_t line;           // of the compiler's output, from 1
    std::string function;  // where it is, demangled; "" outside a function
    std::string source;    // "file.cpp:12" from the line tables (-g1), "" without them
};

}  // namespace near_calls
