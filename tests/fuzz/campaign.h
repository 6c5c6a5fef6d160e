// A run of the campaign over a range of seeds, as the environment asks for it:
//   KORVEL_FUZZ_SEED   first seed (default 1)
//   KORVEL_FUZZ_SEEDS  number of seeds (default: the suite's bounded run)
//   KORVEL_FUZZ_CALLS  calls per seed (default 4000)
//   KORVEL_FUZZ_TRACE  1: every step of every case to stderr (for replaying one seed)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct CampaignSettings {
    std::uint64_t firstSeed;
    std::uint32_t seeds;
    std::uint32_t callsPerSeed;
    bool trace;
};

CampaignSettings settingsFromEnvironment(std::uint32_t defaultSeeds);

struct CampaignReport {
    std::uint64_t calls = 0;
    std::uint64_t bytesDelivered = 0;  // received bytes held against their UART
    std::uint64_t bytesSent = 0;       // sent bytes held against what was asked
    std::uint32_t seeds = 0;
    std::vector<std::string> faults;  // one line per failing seed, with how to replay it
    double seconds = 0;
};

// Runs the seeds of `settings` whose index is `slice` modulo `slices`.
CampaignReport runCampaign(const CampaignSettings& settings, std::uint32_t slice, std::uint32_t slices);

}  // namespace fuzz
