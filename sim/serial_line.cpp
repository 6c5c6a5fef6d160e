#include "sim/serial_line.h"

#include <cstdint>

namespace sim {

using u64 = std::uint64_t;

namespace {
constexpr u64 kUartClock = 1843200;  // Hz; 16 clocks per bit
u64 divisorOf(u16 divisor) { return divisor ? divisor : 0x10000; }  // 0 counts the full 16-bit range
}  // namespace

Time characterTime(u16 divisor, u8 lineControl) {
    u64 d = divisorOf(divisor);
    u64 dataBits = 5 + (lineControl & 3);
    u64 parityBits = (lineControl & 0x08) ? 1 : 0;
    // In half bits, since five-bit words with two stop bits send one and a half.
    u64 stopHalves = (lineControl & 0x04) ? (dataBits == 5 ? 3 : 4) : 2;
    u64 halfBits = 2 * (1 + dataBits + parityBits) + stopHalves;
    return d * 16 * halfBits * kSecond / (2 * kUartClock);
}


Time bitTime(u16 divisor) { return divisorOf(divisor) * 16 * kSecond / kUartClock; }

}  // namespace sim
