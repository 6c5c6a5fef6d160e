// What the timer and break services answer.
#pragma once
#include "platform/platform.h"

// AL of a hook or port-timer switch: carried out, or refused (already so, or no such port).
constexpr u8 kDone = 0x00;
constexpr u8 kRefused = 0xFF;

// AX of a countdown service: the countdown runs (the hook is in, or the port timer is on),
// or it does not (or there is no such port).
constexpr u16 kRunning = 0x0000;
constexpr u16 kNotRunning = 0x00FF;
