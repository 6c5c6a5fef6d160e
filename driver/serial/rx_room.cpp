/*
 * Tests whether receive room has fallen to the port's mark, equality included.
 */
#include "driver/serial/rx_room.h"

[[gnu::noinline]] bool rxRoomLow(const PortRecord& rec) { return rxRoomLeft(rec) <= rxRoomMark(rec); }
