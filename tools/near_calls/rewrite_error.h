// What stops the near-call rewrite: code whose use of the stack it cannot vouch for. The
// build fails on it, naming the line, rather than assemble code that might run wrong.
#pragma once
#include <stdexcept>
#include <string>

namespace near_calls {

struct RewriteError : std::runtime_error {
    RewriteError(size_t line, const std::string& message)
        : std::runtime_error(message), line(line) {}
    size_t line;  // from 1
};

}  // namespace near_calls
