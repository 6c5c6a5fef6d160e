/*
 * Runs one share of a range of fuzz seeds and adds up what the cases report. Settings come from
 * environment variables with fallbacks; each seed then goes through runCase in turn, and its
 * counts and any fault text land in one report.
 */
#include "tests/fuzz/campaign.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/hostile_client.h"

namespace fuzz {

namespace {

// Unset or empty gives the fallback, but text that is no number gives 0. Base 0 also takes 0x hex
// and reads a leading 0 as octal.
std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : otherwise;
}

}  // namespace

CampaignSettings settingsFromEnvironment(std::uint32_t defaultSeeds) {
    return CampaignSettings{fromEnvironment("KORVEL_FUZZ_SEED", 1),
                            std::uint32_t(fromEnvironment("KORVEL_FUZZ_SEEDS", defaultSeeds)),
                            std::uint32_t(fromEnvironment("KORVEL_FUZZ_CALLS", 4000)),
                            fromEnvironment("KORVEL_FUZZ_TRACE", 0) != 0};
}

CampaignReport runCampaign(const CampaignSettings& settings, std::uint32_t slice, std::uint32_t slices) {
    CampaignReport report;
    const auto start = std::chrono::steady_clock::now();
    // Shares interleave without overlap: with 10 seeds, slice 1 of 4 takes i = 1, 5, 9. slices
    // must not be 0, or i would never advance.
    for (std::uint32_t i = slice; i < settings.seeds; i += slices) {
        const std::uint64_t seed = settings.firstSeed + i;
        // Printed first: a case that stops the process (a sanitizer report, the simulated PC's
        // own loud stop) is known by the last seed printed.
        std::fprintf(stderr, "fuzz: seed %llu\n", static_cast<unsigned long long>(seed));
        const CaseResult r = runCase(seed, settings.callsPerSeed, settings.trace);
        report.calls += r.calls;
        report.bytesDelivered += r.bytesDelivered;
        report.bytesSent += r.bytesSent;
        ++report.seeds;
        // A fault is recorded and the loop goes on to the next seed.
        if (!r.fault.empty()) {
            char replay[96];
            std::snprintf(replay, sizeof replay, " (replay: KORVEL_FUZZ_SEED=%llu KORVEL_FUZZ_SEEDS=1 KORVEL_FUZZ_CALLS=%u KORVEL_FUZZ_TRACE=1)",
                          static_cast<unsigned long long>(seed), settings.callsPerSeed);
            report.faults.push_back("seed " + std::to_string(seed) + ", " + r.fault + replay);
        }
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace fuzz
