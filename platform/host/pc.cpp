/*
 * Puts a program image into a simulated PC and runs it there. Construction makes the Pc current,
 * binds the image's functions to fixed addresses in the driver's segment, then calls the image's
 * load function. Code bound to an address gets the Pc as its context pointer and calls the image
 * through it. The program's main runs as an ordinary host call, its standard output captured on
 * request.
 */
#include "platform/host/pc.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sim/fail.h"

namespace host {

Pc* Pc::current_ = nullptr;

Pc::Pc(const sim::MachineDescription& d, const ProgramImage& program)
    : machine_(d), program_(program), previous_(current_) {
    // Must come before load runs, because platform.h's functions fail while no Pc is current;
    // previous_ has already taken the old value.
    current_ = this;
    sim::Machine::makeCurrent(&machine_);
    placeEntries();
    if (program_.load) program_.load();
}

// Makes the Pc that was current at construction current again, so Pcs must be destroyed in the
// reverse order of their creation.
Pc::~Pc() {
    current_ = previous_;
    sim::Machine::makeCurrent(previous_ ? &previous_->machine_ : nullptr);
}

sim::Uart& Pc::uart(u16 base) {
    sim::Uart* u = machine_.uartAt(base);
    if (!u) sim::fail("the machine has no UART at %03Xh", base);
    return *u;
}

FarPtr Pc::entry(platform::Entry e) const {
    return FarPtr{u16(kEntryOffset + kEntrySpacing * u16(e)), kDriverSegment};
}

// Break is entry 7, so this slot lies at 0100h + 16 * 8 = 0180h, below the shared memory at 0200h.
FarPtr Pc::programHookEntry() const {
    return FarPtr{u16(kEntryOffset + kEntrySpacing * (u16(platform::Entry::Break) + 1)), kDriverSegment};
}

void Pc::enterProgramHook(void* p, Regs& r) {
    Pc& pc = *static_cast<Pc*>(p);
    const HookFilter& f = pc.hookFilter_;
    // With the filter off every interrupt goes to the hook; with it on, both AH and DL must match.
    if (f.on && (r.ah() != f.ah || r.dl() != f.dl)) return pc.machine_.chainInterrupt(f.next);
    pc.program_.programHook(r);
}

void Pc::placeEntries() {
    using platform::Entry;
    struct Binding {
        Entry entry;
        bool present;
        sim::Code code;
        const char* name;
    };
    const Binding bindings[] = {
        {Entry::Service, program_.service != nullptr, &withRegs<&ProgramImage::service>, "service entry"},
        {Entry::Com1, program_.com1 != nullptr, &handler<&ProgramImage::com1>, "COM1 handler"},
        {Entry::Com2, program_.com2 != nullptr, &handler<&ProgramImage::com2>, "COM2 handler"},
        {Entry::BoardA, program_.boardA != nullptr, &handler<&ProgramImage::boardA>, "board A handler"},
        {Entry::BoardB, program_.boardB != nullptr, &handler<&ProgramImage::boardB>, "board B handler"},
        {Entry::Int14, program_.int14 != nullptr, &withRegs<&ProgramImage::int14>, "INT 14h hook"},
        {Entry::Tick, program_.tick != nullptr, &handler<&ProgramImage::tick>, "INT 1Ch hook"},
        {Entry::Break, program_.breakKey != nullptr, &handler<&ProgramImage::breakKey>, "INT 1Bh hook"},
    };
    sim::Memory& mem = machine_.memory();
    for (const Binding& b : bindings) {
        FarPtr at = entry(b.entry);
        mem.writeByte(at, 0xCF);  // IRET, for anyone who looks at the bytes
        if (b.present) machine_.cpu().place(at, b.code, this, b.name);
    }
    if (program_.programHook) machine_.cpu().place(programHookEntry(), &enterProgramHook, this, "program's hook");
    // The service entry's short jump over the signature word A66Ah.
    static constexpr u8 kServicePrologue[4] = {0xEB, 0x02, 0x6A, 0xA6};
    // Written after the loop, which put an IRET on the service entry's first byte.
    for (u16 i = 0; i < 4; ++i) mem.writeByte(entry(Entry::Service) + i, kServicePrologue[i]);
}

FarPtr Pc::farAddressOf(const void* p) {
    sim::Memory& mem = machine_.memory();
    if (!mem.contains(p)) sim::fail("far address asked for %p, which is not in simulated memory", p);
    u32 linear = mem.linearOfHost(p);
    u32 segmentStart = u32(kDriverSegment) << 4;
    // Inside the driver's 64 KB the segment stays 1000h, so 10210h gives 1000:0210; elsewhere the
    // offset is kept below 16, so 23456h gives 2345:0006.
    if (linear >= segmentStart && linear < segmentStart + 0x10000) return FarPtr{u16(linear - segmentStart), kDriverSegment};
    return FarPtr{u16(linear & 15), u16(linear >> 4)};
}

void Pc::callService(Regs& r) {
    machine_.cpu().interruptTo(entry(platform::Entry::Service), r);
    machine_.deliveryPoint();
}

int Pc::run(const char* commandTail) {
    platform::splitCommandTail("", commandTail, u16(std::strlen(commandTail)), arguments_);
    return program_.main(arguments_.count, arguments_.values);
}

int Pc::runProgram(std::string& output, const char* commandTail) {
    // Text buffered before the run must go out first, or it would land in the capture.
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    if (!capture) sim::fail("no temporary file to capture standard output");
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    int status = run(commandTail);
    // The program's last buffered output has to reach the capture before standard output is
    // pointed back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its file position with capture, so reading has to start
    // over from the beginning.
    std::rewind(capture);
    output.clear();
    char buffer[4096];
    for (usize n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) output.append(buffer, n);
    std::fclose(capture);
    return status;
}

}  // namespace host
