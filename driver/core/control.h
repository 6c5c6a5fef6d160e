// Control state: whether DriverStart has run without a DriverStop since.
#pragma once
#include "platform/platform.h"

// Load-time state: not started.
void controlLoad();

// Between DriverStart and DriverStop. Services that would take a block, a vector or the 8259's
// mask refuse outside it: the teardown that gives those back has run already, or never will,
// and the client frees the pool's memory after the stop.
bool driverRunning();
