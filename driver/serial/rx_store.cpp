#include "driver/serial/rx_store.h"

#include "driver/core/pool.h"
#include "driver/serial/port_table.h"

bool StoreByte(PortRecord& rec, u8 c) {
    platform::farWriteByte(rec.rxTail + rec.rxTailPos, c);
    ++rec.rxBytes;
    const u16 next = u16(rec.rxTailPos + 1);
    if (next < kChainBlockEnd) {
        rec.rxTailPos = next;
        return true;
    }
    FarPtr block;
    if (!BlockTake(block)) {
        --rec.rxBytes;
        return false;
    }
    ChainAppend(rec, block);
    return true;
}
