// 64-bit arithmetic: division and remainder (the runtime's), multiplication, shifts and
// compares, signed and unsigned, over a table of cases.
#include "corpus.h"

using u64 = unsigned long long;
using i64 = long long;

KEEP_CALL u64 udiv(u64 a, u64 b) { return a / b; }
KEEP_CALL u64 umod(u64 a, u64 b) { return a % b; }
KEEP_CALL i64 sdiv(i64 a, i64 b) { return a / b; }
KEEP_CALL i64 smod(i64 a, i64 b) { return a % b; }
KEEP_CALL u64 mul(u64 a, u64 b) { return a * b; }
KEEP_CALL u64 shifts(u64 a, int n) { return (a << n) ^ (a >> (63 - n)) ^ u64(i64(a) >> n); }

int main() {
    printf("div64\n");
    const u64 cases[][2] = {
        {0, 1},
        {1, 1},
        {100, 7},
        {0xffffffffULL, 3},
        {0x100000000ULL, 0x10000ULL},
        {0x123456789abcdefULL, 0x12345ULL},
        {0xffffffffffffffffULL, 1},
        {0xffffffffffffffffULL, 0xffffffffffffffffULL},
        {0xfedcba9876543210ULL, 0x100000001ULL},
        {0x8000000000000000ULL, 0x7fffffffffffffffULL},
        {12345678901234ULL, 0x80000000ULL},
        {999999999999ULL, 1000000ULL},
    };
    for (const auto& c : cases) {
        const u64 q = udiv(c[0], c[1]);
        const u64 r = umod(c[0], c[1]);
        print64("q", q);
        print64("r", r);
        check(q * c[1] + r == c[0] && r < c[1], "unsigned");
        const i64 sa = i64(c[0] >> 1) * ((c[0] & 1) ? -1 : 1);
        const i64 sb = i64(c[1] >> 1 | 1) * ((c[1] & 2) ? -1 : 1);
        const i64 sq = sdiv(sa, sb);
        const i64 sr = smod(sa, sb);
        print64("sq", u64(sq));
        print64("sr", u64(sr));
        check(sq * sb + sr == sa, "signed");
        print64("mul", mul(c[0], c[1]));
        print64("shifts", shifts(c[0], int(c[1] % 63)));
        printf("compare %d %d %d\n", c[0] < c[1], i64(c[0]) < i64(c[1]), c[0] == c[1]);
    }
    return failures;
}
