/*
 * Storage for the per-port transmitter-empty marks.
 */
#include "driver/serial/holding_register.h"

// Starts zeroed: no transmitter counts as empty before an LSR read.
u8 transmitterKnownEmpty[kPortCount];
