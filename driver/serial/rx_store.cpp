#include "driver/serial/rx_store.h"

#include "driver/core/pool.h"
#include "driver/serial/port_table.h"
#include "driver/serial/uart.h"

bool storeByte(PortRecord& rec, u8 c) {
    platform::farWriteByte(rec.rxTail + rec.rxTailPos, c);
    ++rec.rxBytes;
    const u16 next = u16(rec.rxTailPos + 1);
    if (next < kChainBlockEnd) {
        rec.rxTailPos = next;
        return true;
    }
    FarPtr block;
    if (!poolTake(block)) {
        // Lost, and said so: an overrun in the line status, and counted.
        --rec.rxBytes;
        rec.lineStatus |= uart::kLsrOverrun;
        ++rec.rxLost;
        return false;
    }
    chainAppend(rec, block);
    return true;
}
