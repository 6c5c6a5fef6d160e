// One case of the campaign: a simulated PC drawn from a seed, the driver loaded by the client
// library, and a client that drives it as a hostile program would (every code with boundary
// and random registers, INT 14h, board and record settings changed at random, restarts)
// while peers send random bytes with line errors and breaks, modem lines change and UARTs
// vanish and come back. After every call it checks what can be seen from outside.
#pragma once
#include <cstdint>
#include <string>

namespace fuzz {

struct CaseResult {
    std::uint64_t calls = 0;  // service calls and INT 14h requests issued
    // Bytes held against their UART: handed to the client, and gone out on a line.
    std::uint64_t bytesDelivered = 0;
    std::uint64_t bytesSent = 0;
    std::string fault;        // empty when every check held
};

// Runs the case of `seed` for `calls` calls; with `trace`, every step goes to stderr.
CaseResult runCase(std::uint64_t seed, std::uint32_t calls, bool trace);

}  // namespace fuzz
