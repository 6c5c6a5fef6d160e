// A simulated PC with the driver loaded and started through the client library, as a program
// does it; every service goes through the service interrupt on the vector kv_entr found.
#pragma once
#include <gtest/gtest.h>

#include "client/korvel.h"
#include "driver/core/pool.h"
#include "driver/serial/port_table.h"
#include "driver/serial/uart.h"
#include "platform/host/pc.h"

namespace rig {

namespace code {
constexpr u16 kPortStatus = 0x1400, kPortOpen = 0x1401, kPortClose = 0x1402, kFlowEnable = 0x1409,
              kFlowDisable = 0x140A, kRxFlush = 0x140E, kLineInit115200 = 0x1425, kSendBlock = 0x1412,
              kSendCount = 0x1413, kSendCancel = 0x1414, kReadBlock = 0x1415, kSendResume = 0x1417,
              kFifoOn = 0x142A, kBlockTake = 0x0012, kBlockGive = 0x0013;
}  // namespace code

// 8 data bits, no parity, one stop bit; the baud index in bits 7-5.
constexpr u8 kLine8N1 = 0x03;
constexpr u8 kLine9600_8N1 = 0xE3;
// FIFO on, both FIFOs emptied, receive trigger at 14 bytes.
constexpr u16 kFifoTrigger14 = 0x00C7;

struct Call {
    u16 ax = 0, bx = 0, cx = 0, dx = 0, si = 0;
};

class Driver {
public:
    explicit Driver(const sim::MachineDescription& d = sim::MachineDescription::standard(), int blocks = 8)
        : pc_(d) {
        const int entered = kv_entr(blocks);
        EXPECT_EQ(entered, 0) << "kv_entr";
    }
    ~Driver() { kv_exit(); }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    host::Pc& pc() { return pc_; }
    sim::Machine& machine() { return pc_.machine(); }
    sim::Uart& uart(u16 base) { return pc_.uart(base); }
    PortRecord& port(u8 p) { return *portTable[p]; }

    // One service, as a program issues it; the pool is checked whole after every one.
    Regs call(const Call& c) {
        const Regs r = issue(c);
        expectPoolWhole();
        return r;
    }
    // The service alone, without the pool check.
    Regs issue(const Call& c) {
        Regs r{};
        r.ax = c.ax;
        r.bx = c.bx;
        r.cx = c.cx;
        r.dx = c.dx;
        r.si = c.si;
        r.flags = kFlagInterrupt;
        platform::softwareInterrupt(u8(kv_vector), r);
        return r;
    }
    Regs open(u8 p, u8 handshake = 0) { return call({.ax = code::kPortOpen, .cx = handshake, .dx = p}); }
    Regs close(u8 p) { return call({.ax = code::kPortClose, .dx = p}); }
    // The line at 115200 baud, or at 9600 through INT 14h's own line byte.
    void line115200(u8 p) { call({.ax = code::kLineInit115200, .cx = kLine8N1, .dx = p}); }
    void line9600(u8 p) {
        Regs r{};
        r.ax = kLine9600_8N1;
        r.dx = p;
        platform::softwareInterrupt(0x14, r);
    }
    u16 fifoOn(u8 p, u16 fcr = kFifoTrigger14) { return call({.ax = code::kFifoOn, .cx = fcr, .dx = p}).ax; }
    u16 sendBlock(u8 p, FarPtr bytes, u16 count) {
        return call({.ax = code::kSendBlock, .bx = bytes.off, .cx = count, .dx = p, .si = bytes.seg}).ax;
    }

    // Blocks a test takes itself count as held, for the pool check. False: the pool is empty.
    bool takeBlock(FarPtr& block) {
        const Regs r = issue({.ax = code::kBlockTake});
        if (r.al() == 0) {
            ++heldByTest_;
            block = FarPtr{r.bx, r.dx};
        }
        expectPoolWhole();
        return r.al() == 0;
    }
    void giveBlock(FarPtr block) {
        --heldByTest_;
        call({.ax = code::kBlockGive, .bx = block.off, .dx = block.seg});
    }
    // Every block is free, in a receive chain, or held by the test: none lost, none twice.
    void expectPoolWhole() {
        u32 inChains = 0;
        for (u8 p = 0; p < kPortCount; ++p) inChains += portTable[p]->rxBlocks;
        EXPECT_EQ(u32(freeCount) + inChains + u32(heldByTest_), u32(totalBlocks)) << "pool after a service";
    }

    void idle(sim::Time t) { machine().idle(t); }
    template <typename F>
    bool idleUntil(F done, sim::Time limit) {
        return machine().idleUntil(done, limit);
    }

private:
    host::Pc pc_;
    int heldByTest_ = 0;
};

// Caller memory in the simulated PC, above the DOS arena the heap may use.
constexpr u16 kUserSegment = 0x9000;
inline FarPtr userBytes(u16 offset = 0) { return FarPtr{offset, kUserSegment}; }

inline void fill(FarPtr at, const u8* bytes, usize n) {
    for (usize i = 0; i < n; ++i) platform::farWriteByte(at + u16(i), bytes[i]);
}

}  // namespace rig
