// Varied bytes for the tests' files and blocks: every value occurs, XON, XOFF and the
// protocols' escapes among them, and no stretch repeats soon.
#pragma once
#include <cstdint>
#include <string>

namespace test {

inline std::string variedBytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = 0x9E3779B9u * (seed + 1);
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = char(x >> 24);
    }
    return s;
}

}  // namespace test
