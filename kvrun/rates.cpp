/*
 * Looks up a line rate's settings by exact match in a constant table: 14400 gives null.
 */
#include "kvrun/rates.h"

namespace {
constexpr RateSetting kRates[] = {
    {110, 0, 0},        {150, 0, 1},        {300, 0, 2},        {600, 0, 3},
    {1200, 0, 4},       {2400, 0, 5},       {4800, 0, 6},       {9600, 0, 7},
    {19200, 0x1410, 0}, {38400, 0x1418, 0}, {57600, 0x1424, 0}, {115200, 0x1425, 0},
};
}  // namespace

const RateSetting* rateSetting(u32 rate) {
    for (const RateSetting& s : kRates) {
        // Points into static storage, so it stays valid and is not freed.
        if (s.rate == rate) return &s;
    }
    return nullptr;
}
