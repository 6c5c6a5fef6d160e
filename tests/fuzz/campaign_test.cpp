// The randomized campaign in the suite: a bounded run of seeds split over a few tests that
// run side by side, and, with KORVEL_FUZZ_SEEDS set, as long a run as asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/campaign.h"

namespace {

constexpr std::uint32_t kSlices = 4;
// The suite's own run: a few seconds of the four tests side by side; under the sanitizers,
// about twenty seconds in all.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint32_t kSuiteSeeds = 96;
#else
constexpr std::uint32_t kSuiteSeeds = 512;
#endif

// Seeds past the suite's run that once found a fault, replayed by the suite from then on.
constexpr std::uint64_t kSeedsThatFoundAFault[] = {5856, 14495, 160428, 268284, 306543};

class Campaign : public testing::TestWithParam<std::uint32_t> {};

TEST_P(Campaign, EveryCallKeepsTheMachineWhole) {
    const fuzz::CampaignSettings settings = fuzz::settingsFromEnvironment(kSuiteSeeds);
    const fuzz::CampaignReport report = fuzz::runCampaign(settings, GetParam(), kSlices);
    std::printf("fuzz slice %u: %u seeds, %llu calls in %.2f s (%.0f calls/s), %zu faults;"
                " %llu bytes received and %llu sent held against their UART\n",
                GetParam(), report.seeds, static_cast<unsigned long long>(report.calls), report.seconds,
                report.seconds > 0 ? double(report.calls) / report.seconds : 0.0, report.faults.size(),
                static_cast<unsigned long long>(report.bytesDelivered), static_cast<unsigned long long>(report.bytesSent));
    for (const std::string& f : report.faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Slice, Campaign, testing::Range(std::uint32_t(0), kSlices));

TEST(Campaign, SeedsThatFoundAFaultStayWhole) {
    // A campaign of one's own runs its seeds alone.
    if (std::getenv("KORVEL_FUZZ_SEEDS")) GTEST_SKIP();
    const fuzz::CampaignSettings asked = fuzz::settingsFromEnvironment(kSuiteSeeds);
    for (const std::uint64_t seed : kSeedsThatFoundAFault) {
        const fuzz::CampaignReport report = fuzz::runCampaign({seed, 1, asked.callsPerSeed, asked.trace}, 0, 1);
        for (const std::string& f : report.faults) ADD_FAILURE() << f;
    }
}

}  // namespace
