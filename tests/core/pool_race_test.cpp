// The pool shared by services and a receive handler, with interrupts cutting in at every
// point the simulated PC offers: no block may end up in two places.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/korvel.h"
#include "driver/core/pool.h"
#include "driver/serial/port_table.h"
#include "platform/host/pc.h"
#include "sim/peer.h"
#include "tests/support/service_call.h"

namespace {

constexpr int kBlocks = 20;
constexpr usize kBytes = 15 * 1020 + 100;

FarPtr linkOf(host::Pc& pc, FarPtr block) {
    return FarPtr{pc.memory().readWord(block), pc.memory().readWord(block + 2)};
}

}  // namespace

TEST(PoolUnderInterrupts, ServicesAndTheReceiveHandlerNeverShareABlock) {
    host::Pc pc(sim::MachineDescription::standard().withStress());
    ASSERT_EQ(kv_entr(kBlocks), 0);
    ASSERT_EQ(test::serviceCall(0x1401, 0, 0, 0).al(), 0x00) << "COM1 opens";
    test::serviceCall(0x1425, 0, 0x03, 0);  // 115200 8N1
    sim::Peer peer(pc.machine().scheduler(), pc.uart(0x3F8), 1);
    std::string sent(kBytes, '\0');
    for (usize i = 0; i < kBytes; ++i) sent[i] = char(0x20 + i % 0x5F);
    peer.send(sent);

    // A service caller taking and giving back blocks while the handler appends to the chain.
    const PortRecord& rec = *portTable[0];
    const sim::Time end = pc.machine().now() + 5 * sim::kSecond;
    while ((peer.sending() || rec.rxBytes < kBytes) && pc.machine().now() < end) {
        const Regs taken = test::serviceCall(0x0012, 0, 0, 0);
        if (taken.al() == 0x00) test::serviceCall(0x0013, taken.bx, 0, taken.dx);
    }
    ASSERT_EQ(u32(rec.rxBytes), kBytes);

    // Every block is either in the chain or in the free list, once.
    std::set<u32> seen;
    std::string chained;
    FarPtr block = rec.rxHead;
    for (u16 k = 0; k < rec.rxBlocks; ++k) {
        EXPECT_TRUE(seen.insert(linearOf(block)).second) << "block " << k << " of the chain twice";
        const u16 last = k + 1 == rec.rxBlocks ? rec.rxTailPos : kChainBlockEnd;
        for (u16 at = k == 0 ? rec.rxHeadPos : kChainDataStart; at < last; ++at) {
            chained.push_back(char(pc.memory().readByte(block + at)));
        }
        block = linkOf(pc, block);
    }
    block = freeHead;
    for (u16 k = 0; k < freeCount; ++k) {
        EXPECT_TRUE(seen.insert(linearOf(block)).second) << "free block " << k << " held elsewhere";
        block = linkOf(pc, block);
    }
    EXPECT_EQ(seen.size(), usize(kBlocks));
    EXPECT_EQ(chained, sent);
    kv_exit();
}
