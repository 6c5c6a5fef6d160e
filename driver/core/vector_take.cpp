/*
 * Exchanges an interrupt vector's handler for a driver entry.
 */
#include "driver/core/vector_take.h"

FarPtr takeVector(u8 vector, platform::Entry entry) {
    platform::InterruptsOff off;
    // Read first: setVector overwrites it.
    const FarPtr old = platform::getVector(vector);
    platform::setVector(vector, platform::entryAddress(entry));
    return old;
}
