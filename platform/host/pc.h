// A simulated PC with a program loaded in it: what tests and the host `korvel` run on.
//
//     host::Pc pc;                           // default machine, KORVEL loaded, current
//     Regs r{}; r.ax = 0x1411; pc.callService(r);
//     pc.uart(0x3F8).registers().mcr;        // inspect the hardware
//     std::string out; int status = pc.runProgram(out, " SEND 0 9600 F.BIN");
//
// While a Pc lives it is the current one: platform.h's functions act on its machine. Loading
// puts the driver's segment at 1000h: the entry points at 1000:0100 (16 bytes apart, the
// service entry first, starting EB 02 6A A6), the shared memory at 1000:0200.
#pragma once
#include <string>

#include "platform/command_tail.h"
#include "platform/host/program_image.h"
#include "platform/platform.h"
#include "sim/machine.h"

namespace host {

constexpr u16 kDriverSegment = 0x1000;
constexpr u16 kEntryOffset = 0x0100;
constexpr u16 kEntrySpacing = 16;
constexpr u16 kSharedMemoryOffset = 0x0200;

class Pc {
public:
    explicit Pc(const sim::MachineDescription& d = sim::MachineDescription::standard())
        : Pc(d, korvelProgram()) {}
    Pc(const sim::MachineDescription& d, const ProgramImage& program);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    static Pc* current() { return current_; }

    sim::Machine& machine() { return machine_; }
    sim::Memory& memory() { return machine_.memory(); }
    sim::Pic& pic() { return machine_.pic(); }
    // The UART at `base`; a loud failure when the machine has none there.
    sim::Uart& uart(u16 base);
    FarPtr vector(u8 n) { return machine_.cpu().vector(n); }

    FarPtr entry(platform::Entry e) const;
    // Where the program's own hook is entered: the slot after the driver's entry points.
    FarPtr programHookEntry() const;
    // Only interrupts with this AH and DL reach the program's hook from now on; the others go
    // on to next.
    void filterProgramHook(u8 ah, u8 dl, FarPtr next) { hookFilter_ = HookFilter{true, ah, dl, next}; }
    u8* sharedMemory() { return machine_.memory().host(linearOf(FarPtr{kSharedMemoryOffset, kDriverSegment})); }
    FarPtr farAddressOf(const void* p);

    // Enters the service entry as a client's INT on the service vector does.
    void callService(Regs& r);
    // Runs the program's main with a command tail as DOS would hand it over (" 0 9600");
    // `runProgram` captures its standard output.
    int run(const char* commandTail = "");
    int runProgram(std::string& output, const char* commandTail = "");

private:
    template <void (*ProgramImage::*F)(Regs&)>
    static void withRegs(void* pc, Regs& r) {
        (static_cast<Pc*>(pc)->program_.*F)(r);
    }
    template <void (*ProgramImage::*F)()>
    static void handler(void* pc, Regs&) {
        (static_cast<Pc*>(pc)->program_.*F)();
    }
    static void enterProgramHook(void* pc, Regs& r);
    void placeEntries();

    struct HookFilter {
        bool on;
        u8 ah, dl;
        FarPtr next;
    };

    static Pc* current_;
    sim::Machine machine_;
    ProgramImage program_;
    platform::Arguments arguments_;
    Pc* previous_;
    HookFilter hookFilter_{};
};

}  // namespace host
