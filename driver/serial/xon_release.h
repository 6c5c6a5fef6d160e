// Letting a peer that our XOFF stopped go on again.
#pragma once
#include "contract/port_record.h"

// Sends the XON that the port owes its peer and clears xoffSent. It goes out between two bytes
// of a block under way, never over one.
void releasePeer(PortRecord& rec);
