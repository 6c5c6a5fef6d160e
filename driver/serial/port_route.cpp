// What each open port's opening installed for its interrupt, and giving exactly that back.
#include "driver/serial/port_route.h"

#include "driver/serial/board.h"
#include "driver/serial/port_access.h"

namespace {

// Boards of types 2 and 0Eh drive their IRQ line only once this is written to their status port.
constexpr u8 kBoardIrqEnable = 0x8F;
constexpr bool needsIrqEnable(u16 type) { return type == 0x02 || type == 0x0E; }

// A handler put on a vector: which vector, the mask bit it cleared, what the vector held.
struct Installed {
    u8 vector;
    u8 picMask;
    FarPtr oldVector;
    // The IRQ was masked before: the release masks it again. One that was unmasked (the
    // keyboard's, say) stays so, or its device would be dead once the driver has gone.
    bool wasMasked;
};

struct PortRoute {
    Route route;
    u16 base;         // the UART the opening enabled
    Installed single;  // Route::Single only
};

struct BoardRoute {
    u8 openPorts;  // the board's interrupt is installed while this is not 0
    Installed installed;
};

PortRoute portRoute[kPortCount];
BoardRoute boardRoute[kBoardCount];

constexpr u8 boardOf(Route r) { return r == Route::BoardA ? kBoardA : kBoardB; }

// For IRQ n of the first 8259 the vector is 8 + n and the mask has every bit but bit n set.
// IRQ 0 is the timer's on every PC: a port there would stop the BIOS clock, on which the tick
// timers and the bounds of the driver's waits run.
constexpr u8 kFirstIrqVector = 0x08;
constexpr u8 kTimerVector = 0x08;
constexpr u8 kLastIrqVector = 0x0F;
constexpr bool isIrqOfFirstPic(u8 vector, u8 picMask) {
    return vector > kTimerVector && vector <= kLastIrqVector &&
           picMask == u8(~(1u << (vector - kFirstIrqVector)));
}

bool vectorHeld(u8 vector) {
    for (const PortRoute& r : portRoute) {
        if (r.route == Route::Single && r.single.vector == vector) return true;
    }
    for (const BoardRoute& b : boardRoute) {
        if (b.openPorts != 0 && b.installed.vector == vector) return true;
    }
    return false;
}

// Sets and clears bits of the 8259's mask, in a stretch of its own with interrupts off: the
// handlers change the mask too. Answers the mask as it was.
u8 changePicMask(u8 keep, u8 set) {
    platform::InterruptsOff off;
    inDelayed(pic::kMask);
    const u8 before = inDelayed(pic::kMask);
    const u8 mask = u8((before & keep) | set);
    outDelayed(pic::kMask, mask);
    outDelayed(pic::kMask, mask);
    return before;
}

// Points the vector at the handler, keeping what it held, with the IRQ masked at the 8259, then
// unmasks it: a request already waiting there reaches the new handler, never the old one, which
// may not even acknowledge it. The DOS calls for the vector run with interrupts on: DOS may turn
// them on anyway, and a resident program watching the vectors may take its time.
void install(Installed& what, FarPtr isr) {
    const u8 bit = u8(~what.picMask);
    what.wasMasked = (changePicMask(0xFF, bit) & bit) != 0;
    what.oldVector = platform::getVector(what.vector);
    platform::setVector(what.vector, isr);
    changePicMask(what.picMask, 0);
}

// Masks the IRQ first, so that nothing reaches the vector while DOS puts the old one back, then
// leaves it as the opening found it.
void release(const Installed& what) {
    changePicMask(0xFF, u8(~what.picMask));
    platform::setVector(what.vector, what.oldVector);
    if (!what.wasMasked) changePicMask(what.picMask, 0);
}

void takeBoard(u8 b) {
    BoardRoute& route = boardRoute[b];
    if (route.openPorts++ != 0) return;
    BoardRecord& board = boardRecord[b];
    BoardSettings& s = boardSettings[b];
    s.active = 1;
    s.released = 0;
    route.installed = Installed{board.vector, board.picMask, FarPtr{}, true};
    install(route.installed, board.isr);
    board.oldVector = route.installed.oldVector;
    // Address 0 is the DMA controller's: a board without a status port has nothing to enable.
    if (needsIrqEnable(s.type) && board.statusPort != 0) outDelayed(board.statusPort, kBoardIrqEnable);
}

void giveBoardBack(u8 b) {
    BoardRoute& route = boardRoute[b];
    if (--route.openPorts != 0) return;
    BoardSettings& s = boardSettings[b];
    s.released = 1;
    s.active = 0;
    release(route.installed);
}

}  // namespace

// Board B from its first port up, board A from its own up to board B's. Board B described and
// board A not (its first port still past the table) must not leave board B's ports single: they
// would take their records' vector, where their UARTs' IRQ does not lead, while the board's IRQ
// stayed masked.
Route routeFor(u16 p) {
    const u16 p2 = u16(p * 2);
    if (p2 >= boardSettings[kBoardB].firstPortX2) return Route::BoardB;
    if (p2 >= boardSettings[kBoardA].firstPortX2) return Route::BoardA;
    return Route::Single;
}

bool routeAvailable(u16 p, Route route) {
    u8 vector;
    u8 picMask;
    if (route == Route::Single) {
        const PortRecord& rec = *portTable[p];
        vector = rec.vector;
        picMask = rec.picMask;
    } else {
        const u8 b = boardOf(route);
        if (boardRoute[b].openPorts != 0) return true;
        vector = boardRecord[b].vector;
        picMask = boardRecord[b].picMask;
    }
    return isIrqOfFirstPic(vector, picMask) && !vectorHeld(vector);
}

void routeTake(u16 p, Route route) {
    PortRecord& rec = *portTable[p];
    PortRoute& r = portRoute[p];
    r.route = route;
    r.base = rec.base;
    if (route == Route::Single) {
        r.single = Installed{rec.vector, rec.picMask, FarPtr{}, true};
        install(r.single, rec.isr);
        rec.oldVector = r.single.oldVector;
    } else {
        takeBoard(boardOf(route));
    }
}

bool routed(u16 p) { return portRoute[p].route != Route::None; }

u16 routedBase(u16 p) { return portRoute[p].base; }

void routeGiveBack(u16 p) {
    const PortRoute r = portRoute[p];
    portRoute[p] = PortRoute{};
    if (r.route == Route::Single) {
        release(r.single);
    } else if (r.route != Route::None) {
        giveBoardBack(boardOf(r.route));
    }
}

void routesLoad() {
    for (PortRoute& r : portRoute) r = PortRoute{};
    for (BoardRoute& b : boardRoute) b = BoardRoute{};
}
