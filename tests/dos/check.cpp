/*
 * Each check prints its verdict at once and adds to one of two counters, from which checkSummary
 * takes the exit status.
 */
#include "tests/dos/check.h"

namespace {
int passed = 0;
int failed = 0;
const char* group = nullptr;

void line(const char* verdict, const char* name) {
    printf("%s ", verdict);
    if (group) printf("%s: ", group);
    printf("%s", name);
}
}  // namespace

void checkGroup(const char* name) { group = name; }

void check(const char* name, bool ok) {
    line(ok ? "ok  " : "FAIL", name);
    printf("\n");
    ++(ok ? passed : failed);
}

void checkEqual(const char* name, u32 got, u32 want) {
    if (got == want) {
        check(name, true);
        return;
    }
    // Not through check, which would end the line before the two values are printed.
    line("FAIL", name);
    printf(": %xh, expected %xh\n", got, want);
    ++failed;
}

int checkSummary() {
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
