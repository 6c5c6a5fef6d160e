// The 34 port records in the driver's shared memory, the driver-wide settings and the
// receive-chain operations.
#include "driver/core/pool.h"
#include "driver/serial/board.h"
#include "driver/serial/port_route.h"
#include "driver/serial/port_table.h"

PortRecord* portTable[kPortCount];

u16 baudTable[8];
u16 waitCount;
u16 boardMcr;
u8 xonChar;
u8 xoffChar;

namespace {

// The records must fill the shared memory exactly, so a change to the record's size or to the port
// count stops the build here.
static_assert(kPortCount * sizeof(PortRecord) == platform::kSharedMemorySize);

// Divisors for 110, 150, 300, 600, 1200, 2400, 4800 and 9600 baud.
constexpr u16 kBuiltInDivisors[8] = {0x0417, 0x0300, 0x0180, 0x00C0,
                                     0x0060, 0x0030, 0x0018, 0x000C};

struct PortHardware {
    u16 base;
    u8 vector;
    // All bits set but the IRQ's own: IRQ4 clears bit 4, giving 0xEF.
    u8 picMask;
    platform::Entry isr;
};

constexpr PortHardware kCom1{0x3F8, 0x0C, 0xEF, platform::Entry::Com1};      // IRQ4
constexpr PortHardware kCom2{0x2F8, 0x0B, 0xF7, platform::Entry::Com2};      // IRQ3
constexpr PortHardware kBoardPort{0, 0x0D, 0xDF, platform::Entry::BoardA};   // IRQ5

const PortHardware& hardwareOf(u8 port) {
    return port == 0 ? kCom1 : port == 1 ? kCom2 : kBoardPort;
}

}  // namespace

PortRecord* portRecords() { return static_cast<PortRecord*>(platform::sharedMemory()); }

void portTableLoad() {
    PortRecord* records = portRecords();
    for (u8 p = 0; p < kPortCount; ++p) {
        PortRecord& rec = records[p];
        // Clears the whole record, so the hardware fields have to be filled in after it.
        rec = PortRecord{};
        const PortHardware& hw = hardwareOf(p);
        rec.base = hw.base;
        rec.vector = hw.vector;
        rec.picMask = hw.picMask;
        rec.isr = platform::entryAddress(hw.isr);
        portTable[p] = &rec;
    }
    for (u8 i = 0; i < 8; ++i) baudTable[i] = kBuiltInDivisors[i];
    waitCount = 0xFFFF;
    boardMcr = 0x0008;
    xonChar = 0x11;
    xoffChar = 0x13;
    boardsLoad();
    routesLoad();
}

// Blocks still chained are not given back here: detach them first, or the pool loses them.
void chainReset(PortRecord& rec, FarPtr block) {
    rec.rxBlocks = 1;
    rec.rxTail = block;
    rec.rxHead = block;
    rec.rxTailPos = kChainDataStart;
    rec.rxHeadPos = kChainDataStart;
    rec.rxBytes = 0;
    rec.rxAbort = 0;
    rec.lineStatus = 0;
    rec.rxLost = 0;
}

void chainAppend(PortRecord& rec, FarPtr block) {
    ++rec.rxBlocks;
    // Written through the old tail, so it must come before rxTail moves on.
    setLink(rec.rxTail, block);
    rec.rxTail = block;
    rec.rxTailPos = kChainDataStart;
}

DetachedChain chainDetach(PortRecord& rec) {
    // Copied before the counts are zeroed. rxHead and rxTail keep their old values, so chainReset
    // must supply a block before storeByte runs again.
    const DetachedChain chain{rec.rxHead, rec.rxBlocks};
    rec.rxBlocks = 0;
    rec.rxBytes = 0;
    return chain;
}

void chainGiveBack(DetachedChain chain) {
    FarPtr block = chain.head;
    // The count ends the walk, not a link value: chainAppend never sets the new tail's link. With
    // 3 blocks the third's link is read but not followed; with 0 the head is not touched.
    for (u16 n = chain.blocks; n != 0; --n) {
        // Giving a block back overwrites its link: read it first.
        const FarPtr next = linkOf(block);
        poolGive(block);
        block = next;
    }
}

void chainRelease(PortRecord& rec) { chainGiveBack(chainDetach(rec)); }
