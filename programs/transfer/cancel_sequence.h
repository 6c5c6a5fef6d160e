// The bytes that tell the other end of any of the file-transfer protocols that the transfer
// is off: CAN bytes (two end an XMODEM or YMODEM transfer, five a ZMODEM one), then as many
// backspaces to wipe them from a terminal's screen should one show them.
#pragma once
#include "programs/transfer/channel.h"

namespace transfer {

bool sendCancelSequence(const Channel& c);

}  // namespace transfer
