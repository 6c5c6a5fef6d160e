// How an open port's interrupt reaches the driver: as a single port on its own vector, or
// through its board's. The route and what it installed are fixed when the port opens, from
// the settings of that moment, and closing gives back exactly that: a client that changes a
// record's or a board's vector, mask or first port while ports are open changes the next
// opening, never what an open port holds.
#pragma once
#include "driver/serial/port_table.h"

enum class Route : u8 { None, Single, BoardA, BoardB };

// The route that port p's opening takes by the board settings of now: board B at or above its
// first port, board A at or above its own, single below both.
Route routeFor(u16 p);

// Whether port p can take `route` now: the vector it would install must be an IRQ of the
// first 8259 but the timer's with the mask clearing that IRQ's bit alone (anything else would put a handler
// over the service entry or a BIOS hook, or unmask every IRQ), and no open single port or
// other board may hold it already (a second holder would keep the driver's own handler as
// the vector's old one). Joining a board already installed needs nothing new.
bool routeAvailable(u16 p, Route route);

// Routes port p's interrupt by `route`: a single port's vector, or its board's at the
// board's first open port.
void routeTake(u16 p, Route route);

// Whether port p's opening routed its interrupt and nothing has given it back yet.
bool routed(u16 p);

// The base of the UART that port p's opening enabled, which its closing disables.
u16 routedBase(u16 p);

// Gives back what port p's opening took: a single port's vector and mask bit, or its
// board's once the board's last open port goes.
void routeGiveBack(u16 p);

// No port routed (part of portTableLoad).
void routesLoad();
