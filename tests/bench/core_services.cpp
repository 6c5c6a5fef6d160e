// What the spine costs: the port report in simulated PC time, a service call by the position
// of its code in the dispatch table, and a block taken and given back.
#include <chrono>
#include <cstdio>
#include <string>

#include "client/korvel.h"
#include "driver/core/pool.h"
#include "platform/host/pc.h"

namespace {

constexpr int kCalls = 200'000;

// The result is a mean over n calls that includes the loop's own cost, so n must not be zero.
template <typename F>
double nanosecondsEach(int n, F f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / n;
}

}  // namespace

int main() {
    {
        // This machine lives only in the inner block, so it is gone before the next one is built.
        host::Pc pc;
        std::string output;
        const sim::Time start = pc.machine().now();
        pc.runProgram(output);
        // Simulated time does not depend on the host's speed, unlike the figures below.
        std::printf("port report, default machine: %.1f us of simulated PC time\n",
                    double(pc.machine().now() - start) / sim::kMicrosecond);
    }

    host::Pc pc;
    if (kv_entr(4) != 0) return 1;
    struct Probe {
        const char* what;
        u16 code;
    } probes[] = {
        {"140Dh PortAddress (entry 13)", 0x140D},
        {"142Eh NoOp (entry 40)", 0x142E},
        {"0011h PoolInfo (entry 45)", 0x0011},
        {"1499h unknown (all 66 compared)", 0x1499},
    };
    for (const Probe& p : probes) {
        const double ns = nanosecondsEach(kCalls, [&] {
            // Built anew for each call, so every call starts from the same registers whatever the
            // last one left behind.
            RegBlock regs{p.code, 0, 0, 0};
            kv_call(u8(kv_vector), regs);
        });
        std::printf("service call %-34s %7.1f ns host time\n", p.what, ns);
    }

    // Giving the block back within each round keeps 200,000 rounds from using up the pool.
    const double pair = nanosecondsEach(kCalls, [] {
        FarPtr block;
        poolTake(block);
        poolGive(block);
    });
    std::printf("BlockTake + BlockGive, internal:        %7.1f ns host time\n", pair);
    kv_exit();
    return 0;
}
