// The program's end, however it comes: from its main, or from DOS for Ctrl-C, Ctrl-Break
// or a critical error's Abort. Each runs programEnding, when the program has one, first.
#include "platform/dos/program_end.h"

#include "platform/dos/segment.h"

// A program that holds nothing at its end (no driver, no client) has none.
void programEnding() __attribute__((weak));
int programInterrupted(int cause) __attribute__((weak));

extern "C" {
extern const u8 ctrlBreakEnd[], criticalErrorEnd[];
// The handler that held INT 24h at start-up: it chooses what a critical error comes to.
FarPtr oldInt24;
u8 abortAsked;
}

namespace platform {
bool dosEnding;
}  // namespace platform

namespace {
constexpr u8 kCtrlBreakExit = 0x23;
constexpr u8 kCriticalError = 0x24;
}  // namespace

// Only a program with something to give back, or to say, takes the two vectors.
extern "C" void installEndHandlers() {
    if (!&programEnding && !&programInterrupted) return;
    oldInt24 = platform::getVector(kCriticalError);
    platform::setVector(kCtrlBreakExit, platform::farAddressOf(ctrlBreakEnd));
    platform::setVector(kCriticalError, platform::farAddressOf(criticalErrorEnd));
}

extern "C" void programEnd() {
    if (&programEnding) programEnding();
}

// The exit status of an end DOS made, the program's clean-up done.
extern "C" u8 programEndedByDos(int cause) {
    const u8 status = &programInterrupted ? u8(programInterrupted(cause)) : kEndStatus;
    programEnd();
    return status;
}

extern "C" void programEndInCriticalError() {
    platform::dosEnding = true;
    programEndedByDos(kEndInsideDos);
}

namespace platform {
void endAborted() {
    abortAsked = 0;
    Regs r = programRegs(makeWord(0x4C, programEndedByDos(kEndCriticalError)));
    softwareInterrupt(0x21, r);
}
}  // namespace platform
