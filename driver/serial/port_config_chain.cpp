// Low-level work on a closed port's receive chain and on the block pool.
#include "driver/core/control.h"
#include "driver/core/pool.h"
#include "driver/core/services.h"
#include "driver/serial/port_config.h"

namespace {

constexpr u8 kNewChain = 0x01;

// The chain of a port that is not open. An open port's handler stores at the tail while
// these run, and the reader trusts every position before the tail to hold a received byte:
// changing the chain under them would hand out bytes never received.
PortRecord* closedPortOf(const Regs& r) {
    PortRecord* rec = findPort(r.dl());
    return rec && !isOpen(*rec) ? rec : nullptr;
}

// A chain of no blocks has no tail to link behind: the block starts a new one.
void appendBlock(PortRecord& rec, FarPtr block) {
    if (rec.rxBlocks == 0) return chainReset(rec, block);
    chainAppend(rec, block);
}

}  // namespace

void ChainExtend(Regs& r) {
    PortRecord* rec = closedPortOf(r);
    if (!rec || !driverRunning()) {
        r.ax = kRefusedAx;
        return;
    }
    if (r.dh() & kNewChain) {
        // The chain it replaces goes back to the pool rather than being lost to it.
        chainRelease(*rec);
    }
    FarPtr block;
    if (!poolTake(block)) {
        r.ax = 0;
        return;
    }
    appendBlock(*rec, block);
    r.ax = 1;
}

void ChainDiscard(Regs& r) {
    PortRecord* rec = closedPortOf(r);
    if (!rec) return;
    chainRelease(*rec);
}

void BlockFree(Regs& r) {
    platform::InterruptsOff off;
    poolGive(FarPtr{r.bx, r.dx});
}

void NoOp(Regs&) {}
