// Sixteen busy ports, two boards of seven and COM1 and COM2, sharing a pool one block short of
// what their bytes need while the program reads none: the machine goes on, the bytes that found
// no block are counted on their ports, and those ports show the overrun; once the program reads,
// every port receives again.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/peer.h"
#include "tests/support/driver_rig.h"

namespace {

constexpr int kBoardPorts = 7;
constexpr u16 kBoardBase[2] = {0x280, 0x300};
constexpr u16 kStatusPort[2] = {0x1A0, 0x1A4};
constexpr u8 kBoardIrq[2] = {5, 7};
constexpr u8 kFirstPort[2] = {2, 2 + kBoardPorts};
constexpr int kPorts = 2 + 2 * kBoardPorts;
constexpr u16 kBlockData = kChainBlockEnd - kChainDataStart;
// Each port's bytes need two blocks; the pool has one fewer than all of them need.
constexpr u32 kBytesEach = kBlockData + 500;
constexpr int kBlocks = 2 * kPorts - 1;

TEST(PoolShort, SixteenBusyPortsGoOnAndCountWhatTheyLose) {
    sim::MachineDescription d = sim::MachineDescription::standard().withUart(0x2F8, 3);
    for (int b = 0; b < 2; ++b) {
        std::vector<u16> bases;
        for (int k = 0; k < kBoardPorts; ++k) bases.push_back(u16(kBoardBase[b] + 8 * k));
        d.withBoard({.type = 0x0A, .statusPort = kStatusPort[b], .irq = kBoardIrq[b], .uartBases = bases});
    }
    rig::Driver drv(d, kBlocks);
    std::vector<u16> bases{0x3F8, 0x2F8};
    for (int b = 0; b < 2; ++b) {
        kv_bdstatus(b, kStatusPort[b]);
        kv_bdtype(b, 0x0A);
        kv_bdfirst(b, u16(kFirstPort[b] * 2));
        kv_bdpoll(b, kBoardPorts);
        kv_bdvector(b, u8(0x08 + kBoardIrq[b]));
        kv_bdmask(b, u8(~(1 << kBoardIrq[b])));
        for (int k = 0; k < kBoardPorts; ++k) {
            bases.push_back(u16(kBoardBase[b] + 8 * k));
            kv_setbase(kFirstPort[b] + k, bases.back());
        }
    }
    std::vector<std::unique_ptr<sim::Peer>> peers;
    for (u8 p = 0; p < kPorts; ++p) {
        ASSERT_EQ(drv.open(p).al(), 0) << int(p);
        drv.line115200(p);
        ASSERT_EQ(drv.fifoOn(p, 0x87), 1);
        peers.push_back(std::make_unique<sim::Peer>(drv.machine().scheduler(), drv.uart(bases[p]), 1));
    }
    auto busy = [&] {
        for (const auto& peer : peers)
            if (peer->sending()) return true;
        return false;
    };

    for (u8 p = 0; p < kPorts; ++p) peers[p]->send(rig::pattern(kBytesEach, p));
    ASSERT_TRUE(drv.idleUntil([&] { return !busy(); }, 2 * sim::kSecond)) << "the machine went on";
    drv.idle(5 * sim::kMillisecond);  // the last time-outs

    u32 lost = 0, held = 0;
    int losing = 0;
    for (u8 p = 0; p < kPorts; ++p) {
        SCOPED_TRACE(int(p));
        const PortRecord& rec = drv.port(p);
        EXPECT_EQ(drv.uart(bases[p]).overruns(), 0u) << "the handlers kept up: only the pool ran short";
        EXPECT_EQ(u32(rec.rxBytes) + rec.rxLost, kBytesEach) << "every byte held or counted lost";
        const bool overrun = (drv.int14(0x03, 0, p).ah() & uart::kLsrOverrun) != 0;
        EXPECT_EQ(overrun, rec.rxLost != 0) << "the overrun shown exactly where bytes were lost";
        lost += rec.rxLost;
        held += u32(rec.rxBytes);
        losing += rec.rxLost != 0;
    }
    std::printf("16 ports, %u bytes each, %d blocks: %u bytes held, %u counted lost on %d ports\n", kBytesEach, kBlocks,
                held, lost, losing);
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(freeCount, 0);

    // The program reads: every port receives again, whole.
    for (u8 p = 0; p < kPorts; ++p) {
        const std::string kept = drv.readBlock(p, 0xFFFF);
        EXPECT_EQ(kept, rig::pattern(kBytesEach, p).substr(0, kept.size())) << "what was kept is the stream's start";
    }
    for (u8 p = 0; p < kPorts; ++p) peers[p]->send(rig::pattern(300, u8(p + 40)));
    ASSERT_TRUE(drv.idleUntil([&] { return !busy(); }, 2 * sim::kSecond));
    drv.idle(5 * sim::kMillisecond);
    for (u8 p = 0; p < kPorts; ++p) EXPECT_EQ(drv.readBlock(p, 0xFFFF), rig::pattern(300, u8(p + 40))) << int(p);
    drv.expectPoolWhole();
}

}  // namespace
