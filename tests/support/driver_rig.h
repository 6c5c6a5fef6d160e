// The driver on a simulated PC as a program drives it through the service interrupt, with the
// block pool checked whole after every service; and COM1 open with a peer on its line.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "driver/core/pool.h"
#include "driver/serial/port_table.h"
#include "driver/serial/uart.h"
#include "sim/peer.h"
#include "tests/support/driver_pc.h"

namespace rig {

namespace code {
constexpr u16 kPortStatus = 0x1400, kPortOpen = 0x1401, kPortClose = 0x1402, kFlowEnable = 0x1409,
              kFlowDisable = 0x140A, kRxFlush = 0x140E, kLineInit115200 = 0x1425, kSendBlock = 0x1412,
              kSendCount = 0x1413, kSendCancel = 0x1414, kReadBlock = 0x1415, kSendResume = 0x1417,
              kSetFlowChar = 0x1428, kFifoOn = 0x142A, kBlockTake = 0x0012, kBlockGive = 0x0013;
}  // namespace code

// 8 data bits, no parity, one stop bit; the baud index in bits 7-5.
constexpr u8 kLine8N1 = 0x03;
constexpr u8 kLine9600_8N1 = 0xE3;
// FIFO on, both FIFOs emptied, receive trigger at 14 bytes.
constexpr u16 kFifoTrigger14 = 0x00C7;

// Caller memory in the simulated PC, above what the DOS heap of these tests reaches.
constexpr u16 kUserSegment = 0x9000;
constexpr u16 kReadSegment = 0x8000;
inline FarPtr userBytes(u16 offset = 0) { return FarPtr{offset, kUserSegment}; }

inline void fill(FarPtr at, const std::string& bytes) {
    for (usize i = 0; i < bytes.size(); ++i) platform::farWriteByte(at + u16(i), u8(bytes[i]));
}

// Printable bytes, so never XON or XOFF; `seed` gives each stream its own.
inline std::string pattern(usize n, u8 seed = 0) {
    std::string s(n, '\0');
    for (usize i = 0; i < n; ++i) s[i] = char(0x20 + (i * 7 + i / 95 + seed * 17) % 0x5F);
    return s;
}

struct Call {
    u16 ax = 0, bx = 0, cx = 0, dx = 0, si = 0;
};

class Driver : public test::DriverPc {
public:
    explicit Driver(const sim::MachineDescription& d = sim::MachineDescription::standard(), int blocks = 8)
        : DriverPc(d, blocks) {}

    PortRecord& port(u8 p) { return *portTable[p]; }

    // One service, as a program issues it; the pool is checked whole after every one.
    Regs call(const Call& c) {
        const Regs r = issue(c);
        expectPoolWhole();
        return r;
    }
    Regs open(u8 p, u8 handshake = 0) { return call({.ax = code::kPortOpen, .cx = handshake, .dx = p}); }
    Regs close(u8 p) { return call({.ax = code::kPortClose, .dx = p}); }
    // The line at 115200 baud, or at 9600 through INT 14h's own line byte.
    void line115200(u8 p) { call({.ax = code::kLineInit115200, .cx = kLine8N1, .dx = p}); }
    void line9600(u8 p) { int14(0x00, kLine9600_8N1, p); }
    u16 fifoOn(u8 p, u16 fcr = kFifoTrigger14) { return call({.ax = code::kFifoOn, .cx = fcr, .dx = p}).ax; }
    u16 sendBlock(u8 p, FarPtr bytes, u16 count) {
        return call({.ax = code::kSendBlock, .bx = bytes.off, .cx = count, .dx = p, .si = bytes.seg}).ax;
    }
    // ReadBlock of up to n bytes; what it stored.
    std::string readBlock(u8 p, u16 n) {
        const FarPtr to{0, kReadSegment};
        const u16 got = call({.ax = code::kReadBlock, .bx = to.off, .cx = n, .dx = p, .si = to.seg}).ax;
        std::string s(got, '\0');
        for (u16 i = 0; i < got; ++i) s[i] = char(platform::farReadByte(to + i));
        return s;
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

private:
    Regs issue(const Call& c) { return DriverPc::call(c.ax, c.bx, c.cx, c.dx, c.si); }

    int heldByTest_ = 0;
};

constexpr u16 kCom1 = 0x3F8;

struct Com1Setup {
    int blocks = 8;
    u8 handshake = 0;
    bool fifo = false;
    u8 quirks = 0;  // sim::quirk:: bits of COM1's UART
};

// COM1 open at 115200 8N1 with a peer at the same speed on its line.
struct Com1 {
    explicit Com1(const Com1Setup& s = {})
        : d(sim::MachineDescription::standard().withQuirks(s.quirks), s.blocks), peer(d.machine().scheduler(), d.uart(kCom1), 1) {
        EXPECT_EQ(d.open(0, s.handshake).al(), 0);
        d.line115200(0);
        if (s.fifo) {
            EXPECT_EQ(d.fifoOn(0), 1);
        }
    }
    PortRecord& rec() { return d.port(0); }
    u8 flowEnable(u8 mechanisms, u16 low, u16 high) {
        return d.call({.ax = code::kFlowEnable, .bx = low, .cx = high, .dx = u16(mechanisms << 8)}).al();
    }
    // SendBlock of `bytes`, put in caller memory at `at` first.
    u16 send(const std::string& bytes, u16 at = 0) {
        fill(userBytes(at), bytes);
        return d.sendBlock(0, userBytes(at), u16(bytes.size()));
    }
    std::string read(u16 n) { return d.readBlock(0, n); }
    // The peer sends `bytes` and the line falls quiet.
    void peerSends(const std::string& bytes) {
        peer.send(bytes);
        EXPECT_TRUE(d.idleUntil([&] { return !peer.sending(); }, 10 * sim::kSecond));
        d.idle(sim::kMillisecond);
    }
    // The send under way has ended and its last byte has left the UART.
    bool sendDone(sim::Time limit = sim::kSecond) {
        return d.idleUntil([&] { return rec().txLeft == 0 && !d.uart(kCom1).transmitting(); }, limit);
    }
    Driver d;
    sim::Peer peer;
};

}  // namespace rig
