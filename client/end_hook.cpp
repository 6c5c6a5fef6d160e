// The program's own clean-up for the ends DOS makes (kv_atend), called by the platform.
#include "client/korvel.h"

namespace {
kv_endhook endHook;
}  // namespace

void kv_atend(kv_endhook hook) { endHook = hook; }

int programInterrupted(int cause) { return endHook ? endHook(cause) : kEndStatus; }
