// The program's end, however it comes: from its main, or from DOS for Ctrl-C, Ctrl-Break
// or a critical error's Abort. Each runs programEnding, when the program has one, first.
#include "platform/dos/program_end.h"

#include "platform/dos/segment.h"

// A program that holds nothing at its end (no driver, no client) has none.
void programEnding() __attribute__((weak));

extern "C" {
extern const u8 ctrlBreakEnd[], criticalErrorEnd[];
// The handler that held INT 24h at start-up: it chooses what a critical error comes to.
FarPtr oldInt24;
}

namespace platform {
bool dosEnding;
}  // namespace platform

namespace {
constexpr u8 kCtrlBreakExit = 0x23;
constexpr u8 kCriticalError = 0x24;
}  // namespace

// Only a program with something to give back takes the two vectors.
extern "C" void installEndHandlers() {
    if (!&programEnding) return;
    oldInt24 = platform::getVector(kCriticalError);
    platform::setVector(kCtrlBreakExit, platform::farAddressOf(ctrlBreakEnd));
    platform::setVector(kCriticalError, platform::farAddressOf(criticalErrorEnd));
}

extern "C" void programEnd() {
    if (&programEnding) programEnding();
}

extern "C" void programEndInCriticalError() {
    platform::dosEnding = true;
    programEnd();
}
