#include "tests/dos/check.h"

namespace {
int passed = 0;
int failed = 0;
}  // namespace

void check(const char* name, bool ok) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", name);
    ++(ok ? passed : failed);
}

void checkEqual(const char* name, u32 got, u32 want) {
    if (got == want) {
        check(name, true);
        return;
    }
    printf("FAIL %s: %xh, expected %xh\n", name, got, want);
    ++failed;
}

int checkSummary() {
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
