// Giving back what a port's opening took, for PortClose and for the teardown.
#pragma once
#include "platform/platform.h"

// Port p's UART stops interrupting, its interrupt route is given back, its flow control
// cleared and its chain returned to the pool; `state` is left to the caller.
void portRelease(u16 p);
