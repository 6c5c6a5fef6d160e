// The DOS-side test programs' report: one line per check, then "N passed, N failed".
#pragma once
#include "platform/platform.h"

void check(const char* name, bool ok);
// Names the checks that follow, in front of their own names; null for none.
void checkGroup(const char* group);
// A check of a value, which the failure line shows beside the expected one.
void checkEqual(const char* name, u32 got, u32 want);
// Prints the closing line; the exit status is 1 when any check failed.
int checkSummary();
