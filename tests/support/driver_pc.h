// A simulated PC with the driver loaded and started by the client library, as a program
// leaves it after kv_entr; services are issued as software interrupts on the vector it took.
//
//     test::DriverPc pc;
//     Regs r = pc.call(0x1401, 0, 0, 0);          // PortOpen COM1
//     pc.record(0).rxBytes;                      // the port table as a client sees it
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "client/korvel.h"
#include "contract/port_record.h"
#include "platform/host/pc.h"
#include "tests/support/service_call.h"
#include "tests/support/spied_uart.h"

namespace test {

class DriverPc {
public:
    enum class Start { Now, Later };

    explicit DriverPc(const sim::MachineDescription& d = sim::MachineDescription::standard(),
                      int blocks = 8, Start when = Start::Now,
                      const host::ProgramImage& program = host::korvelProgram())
        : pc_(d, program), blocks_(blocks) {
        if (when == Start::Now) start();
    }
    // kv_entr, for a fixture that first sets the machine up as its BIOS would leave it.
    void start() {
        const int entered = kv_entr(blocks_);
        EXPECT_EQ(entered, 0) << "kv_entr";
        vector_ = u8(kv_vector);
    }
    ~DriverPc() { kv_exit(); }
    DriverPc(const DriverPc&) = delete;
    DriverPc& operator=(const DriverPc&) = delete;

    // A device of the test's own on the machine's bus; it lives as long as the driver, whose
    // teardown still reaches it.
    template <class Device, class... Args>
    Device& attach(Args&&... args) {
        auto device = std::make_unique<Device>(machine(), std::forward<Args>(args)...);
        Device& attached = *device;
        devices_.push_back(std::move(device));
        return attached;
    }
    // A logged UART at a base where the machine has none.
    SpiedUart& spy(u16 base, u8 irq, sim::UartKind kind = sim::UartKind::U16550A, u8 quirks = 0) {
        return attach<SpiedUart>(base, irq, kind, quirks);
    }

    host::Pc& pc() { return pc_; }
    sim::Machine& machine() { return pc_.machine(); }
    sim::Uart& uart(u16 base) { return pc_.uart(base); }
    u8 serviceVector() const { return vector_; }

    // The service interrupt with every register the caller sets.
    Regs call(Regs r) {
        platform::softwareInterrupt(vector_, r);
        return r;
    }
    Regs call(u16 ax, u16 bx, u16 cx, u16 dx, u16 si = 0) { return serviceCall(ax, bx, cx, dx, si); }
    // INT 14h as a program written for the BIOS issues it.
    Regs int14(u8 ah, u8 al, u8 port) {
        Regs r{};
        r.ax = makeWord(ah, al);
        r.dx = port;
        platform::softwareInterrupt(0x14, r);
        return r;
    }

    PortRecord& record(u8 port) { return reinterpret_cast<PortRecord*>(pc_.sharedMemory())[port]; }

    // PortOpen with a handshake mask; AL of the result.
    u8 open(u8 port, u8 handshake = 0) { return lowByte(call(0x1401, 0, handshake, port).ax); }
    u8 close(u8 port) { return lowByte(call(0x1402, 0, 0, port).ax); }

    // Total and free blocks of the pool (PoolInfo).
    u16 poolTotal() { return call(0x0011, 0, 0, 0).bx; }
    u16 poolFree() { return call(0x0011, 0, 0, 0).cx; }

    // A frame arrives at `u` as its own line settings expect, and the handler takes it in.
    void receive(sim::Uart& u, u8 byte, sim::LineError error = sim::LineError::None) {
        const sim::Uart::Registers& regs = u.registers();
        u.receiveFrame(sim::Frame{byte, u8(regs.lcr & sim::Uart::kLcrFormat), regs.dl, error});
        EXPECT_TRUE(idleUntil([&] { return u.rxCount() == 0; }, sim::kMillisecond)) << "not taken in";
    }

    // Bounded: false when `done` did not come to hold within `limit` of simulated time.
    template <typename F>
    bool idleUntil(F done, sim::Time limit) {
        return machine().idleUntil(done, limit);
    }

private:
    host::Pc pc_;
    int blocks_;
    u8 vector_ = 0;
    // After pc_: gone only once kv_exit has closed the ports that use them.
    std::vector<std::unique_ptr<sim::IoDevice>> devices_;
};

}  // namespace test
