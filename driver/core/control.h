// Control state: whether DriverStart has run without a DriverStop since.
#pragma once
#include "platform/platform.h"

// Load-time state: not started.
void controlLoad();
