// A whole simulated PC: memory, CPU, 8259, timer tick, keyboard, UARTs and boards, the BIOS
// and DOS, which it builds and wires together (machine.cpp). The CPU's actions are what
// platform/host calls (cpu_actions.cpp): port accesses, the I/O delay and relax() let simulated
// time run by their cost; memory accesses take none, so nothing can become pending at them.
// Wherever time runs or IF becomes 1, a pending unmasked interrupt is delivered if IF is 1;
// stress mode (stress_mode.h) makes every action such a point. Every stretch with IF 0 is
// measured (interrupts_off.h).
#pragma once
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "sim/bios.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/dos.h"
#include "sim/interrupts_off.h"
#include "sim/io_bus.h"
#include "sim/keyboard.h"
#include "sim/machine_description.h"
#include "sim/memory.h"
#include "sim/pic.h"
#include "sim/scheduler.h"
#include "sim/stress_mode.h"
#include "sim/tick_source.h"
#include "sim/uart.h"

namespace sim {

// What the CPU's own actions cost in simulated time.
constexpr Time kPortAccessCost = 1 * kMicrosecond;   // one ISA bus cycle with its wait states
constexpr Time kIoDelayCost = 1 * kMicrosecond;      // the I/O recovery delay
constexpr Time kInterruptCost = 2 * kMicrosecond;    // entering and leaving a handler
constexpr Time kSpinCost = 1 * kMicrosecond;         // one pass of a waiting loop

class Machine {
public:
    explicit Machine(const MachineDescription& d = MachineDescription::standard());
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine that platform/host drives.
    static Machine* current() { return current_; }
    static void makeCurrent(Machine* m) { current_ = m; }

    Memory& memory() { return *memory_; }
    Cpu& cpu() { return cpu_; }
    Pic& pic() { return pic_; }
    IoBus& io() { return io_; }
    Scheduler& scheduler() { return scheduler_; }
    Keyboard& keyboard() { return keyboard_; }
    Bios& bios() { return bios_; }
    Dos& dos() { return dos_; }
    const TickSource& tick() const { return tick_; }
    Time now() const { return scheduler_.now(); }

    // The UART whose registers start at `base`; null when there is none.
    Uart* uartAt(u16 base);
    Board* board(usize i) { return i < boards_.size() ? boards_[i].get() : nullptr; }

    // ---- the CPU's actions ----
    u8 in(u16 port);
    u16 inWord(u16 port);
    void out(u16 port, u8 value);
    void ioDelay();
    void relax();

    void disableInterrupts();
    void enableInterrupts();
    u16 saveFlags();
    void restoreFlags(u16 f);

    void softwareInterrupt(u8 vector, Regs& r);
    void passInterrupt(FarPtr handler, Regs& r) { cpu_.passTo(handler, r); }
    void chainInterrupt(FarPtr handler) { cpu_.chainTo(handler); }

    u8 readByte(FarPtr p);
    void writeByte(FarPtr p, u8 v);
    u16 readWord(FarPtr p);
    void writeWord(FarPtr p, u16 v);

    // Lets `duration` pass with the CPU idle in a loop, interrupts delivered as IF allows.
    void idle(Time duration);
    // Runs until `done()` holds, idling in relax() steps; false when `limit` passed first.
    template <typename F>
    bool idleUntil(F done, Time limit) {
        Time end = now() + limit;
        while (!done()) {
            if (now() >= end) return false;
            relax();
        }
        return true;
    }

    // A test that must stop a wait of the program sees every pass of a waiting loop, before
    // time runs: the one point where it may end the program's call without leaving a half-done
    // step behind (a handler, a restored flag). Null stops it.
    using RelaxWatch = void (*)(void* context);
    void watchRelax(RelaxWatch watch, void* context) {
        relaxWatch_ = watch;
        relaxContext_ = context;
    }

    // A test that must put an event between two instructions of the program (a tick between the
    // reads of a value's two bytes) sees every far read, just after it. Null stops it.
    using ReadWatch = void (*)(void* context, FarPtr at);
    void watchReads(ReadWatch watch, void* context) {
        readWatch_ = watch;
        readContext_ = context;
    }

    // Delivers pending unmasked interrupts while IF is 1.
    void deliveryPoint() {
        if (pic_.interruptPending() && cpu_.interruptsEnabled()) deliver();
    }

    // How many hardware interrupts have been delivered to the CPU, by vector.
    u32 delivered(u8 vector) const { return delivered_[vector]; }
    // The CPU's port accesses, I/O delays and far-memory accesses since the machine was built.
    u32 portAccesses() const { return accesses_; }
    u32 memoryAccesses() const { return memoryAccesses_; }
    u32 ioDelays() const { return delays_; }
    // Every stretch with interrupts off.
    InterruptsOffMeter& interruptsOff() { return interruptsOff_; }

private:
    // Lets the cost of one action pass, running the device events that fall due on the way.
    void step(Time cost);
    void checkWatchdog() const;
    void deliver();
    // The meter follows IF: told by the CPU of the changes an INT or IRET makes, and by the
    // flag actions above of their own.
    static void interruptFlagChanged(void* self, bool on);
    InterruptsOffMeter::Counters counters() const { return {now(), accesses_, delays_, memoryAccesses_}; }
    void stretchBegins() { interruptsOff_.begin(counters()); }
    void stretchEnds() { interruptsOff_.end(counters()); }
    void setIrq(u8 irq, u32 sourceBit, bool level);
    void pulseIrq(u8 irq);

    struct IrqSource {
        Machine* machine;
        u8 irq;
        u32 bit;
    };
    IrqSource& newIrqSource(u8 irq);

    static Machine* current_;

    Scheduler scheduler_;
    std::unique_ptr<Memory> memory_;
    Cpu cpu_;
    IoBus io_;
    Pic pic_;
    Keyboard keyboard_;
    TickSource tick_;
    std::vector<std::unique_ptr<Uart>> uarts_;
    std::vector<std::unique_ptr<Board>> boards_;
    std::vector<std::unique_ptr<IrqSource>> irqSources_;
    u32 irqLevels_[8] = {};  // a bit per device driving each IRQ line; ISA lines OR them
    u32 delivered_[256] = {};
    u32 accesses_ = 0;
    u32 delays_ = 0;
    u32 memoryAccesses_ = 0;  // far memory, which the cost model lets take no time
    InterruptsOffMeter interruptsOff_;
    StressMode stress_;
    const Time watchdog_;
    RelaxWatch relaxWatch_ = nullptr;
    void* relaxContext_ = nullptr;
    ReadWatch readWatch_ = nullptr;
    void* readContext_ = nullptr;
    Bios bios_;
    Dos dos_;
};

}  // namespace sim
