// KVXFER's own framing (/K): one file between two KVXFERs, or KVXFER and the test's peer.
#pragma once
#include "platform/platform.h"

// The exit status (programs/common/serial_line.h).
int framedTransfer(bool sending, int port, u32 baud, const char* path);
