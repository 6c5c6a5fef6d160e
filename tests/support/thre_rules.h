// The two rules a 16550A may follow for an FCR write that empties an already empty transmit
// FIFO or switches FIFO mode: raise the transmit-empty interrupt again or not. Parts differ, so
// the tests of the services that write FCR run under both.
//
//     class SendCancel : public testing::TestWithParam<u8> {};   // the UART's quirk:: bits
//     INSTANTIATE_TEST_SUITE_P(ThreRules, SendCancel, testing::ValuesIn(test::kThreRules), test::threRuleName);
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "sim/uart.h"

namespace test {

inline constexpr u8 kThreRules[] = {0, sim::quirk::kThreOnFifoReset};

inline std::string threRuleName(const testing::TestParamInfo<u8>& info) {
    return info.param & sim::quirk::kThreOnFifoReset ? "ThreOnEveryFifoReset" : "ThreWhenBytesAreLost";
}

}  // namespace test
