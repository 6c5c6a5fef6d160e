// Every service of the driver, one per row of the service table: entered by the dispatcher with
// the caller's registers, results left in them. Each subsystem defines its own.
#pragma once
#include "contract/results.h"
#include "contract/service_table.h"
#include "platform/platform.h"

using Service = void (*)(Regs& r);

#define KORVEL_DECLARE_SERVICE(code, name) void name(Regs& r);
KORVEL_SERVICE_TABLE(KORVEL_DECLARE_SERVICE)
#undef KORVEL_DECLARE_SERVICE
