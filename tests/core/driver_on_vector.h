// The driver's service entry on a vector of its own, called as a client's INT calls it,
// without the client library: tests choose the buffer memory DriverStart gets.
#pragma once
#include <gtest/gtest.h>

#include "platform/host/pc.h"

namespace core_test {

class DriverOnVector : public ::testing::Test {
protected:
    static constexpr u8 kServiceVector = 0x60;

    explicit DriverOnVector(const sim::MachineDescription& d = sim::MachineDescription::standard())
        : pc(d) {
        pc.machine().cpu().setVector(kServiceVector, pc.entry(platform::Entry::Service));
    }

    Regs call(u16 ax, u16 bx = 0, u16 cx = 0, u16 dx = 0) {
        Regs r{};
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        call(r);
        return r;
    }
    void call(Regs& r) { platform::softwareInterrupt(kServiceVector, r); }

    Regs start(FarPtr buffer, u16 blocks) { return call(0x0002, buffer.off, blocks, buffer.seg); }
    Regs stop() { return call(0x0001); }

    // The block that BlockTake hands out, as DX:BX; null when it refused.
    FarPtr take() {
        const Regs r = call(0x0012, 0xBBBB, 0xCCCC, 0xDDDD);
        return r.al() == 0x00 ? FarPtr{r.bx, r.dx} : FarPtr{};
    }
    void give(FarPtr block) { call(0x0013, block.off, 0, block.seg); }

    host::Pc pc;
};

}  // namespace core_test
