/*
 * Plays the ROM BIOS of the simulated PC: installing it fills the data area, places C++ code at
 * ROM addresses and points the interrupt vectors there. After that, control comes in through
 * interrupts, and the static handlers that need state get their object back through the context
 * pointer. The timer and break-key handlers issue a further INT that a program can hook, then end
 * the interrupt at the PIC. The serial service finds its port in the data area and polls the UART
 * while simulated time runs on. UARTs must be on the machine before installation, which probes for
 * them once.
 */
#include "sim/bios.h"

#include "sim/fail.h"
#include "sim/machine.h"

namespace sim {

namespace {
// Divisors of the 115200 Hz UART clock, indexed by the rate bits of INT 14h: 0417h is 1047, which
// gives 110 baud, and 000Ch is 12, which gives 9600.
constexpr u16 kRomDivisors[8] = {0x0417, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030, 0x0018, 0x000C};
constexpr u16 kStandardComBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr u8 kIret = 0xCF;
}  // namespace

void Bios::install(bool romDivisorTable) {
    Machine& m = machine_;
    Memory& mem = m.memory();
    u16 found = 0;
    // Ports are packed with no gaps: if only 2F8h has a UART, it takes the first word and so
    // becomes port 0 for INT 14h.
    for (u16 base : kStandardComBases)
        if (m.uartAt(base)) mem.writeWord(bda::kComBase + u16(2 * found++), base);
    // The count goes into bits 11-9, so two ports give 0400h.
    mem.writeWord(bda::kEquipment, u16(found << 9));
    for (u16 i = 0; i < 4; ++i) mem.writeByte(bda::kComTimeout + i, 1);

    if (romDivisorTable)
        for (u16 i = 0; i < 8; ++i) {
            u32 at = linearOf(kRomDivisorTable) + 2 * i;
            mem.loadRom(at, lowByte(kRomDivisors[i]));
            mem.loadRom(at + 1, highByte(kRomDivisors[i]));
        }

    struct Handler {
        Slot slot;
        Code code;
        const char* name;
    };
    static constexpr Handler kHandlers[] = {
        {kTimer, &Bios::timer, "BIOS INT 08h"},          {kKeyboard, &Bios::keyboard, "BIOS INT 09h"},
        {kInt14, &Bios::serial, "BIOS INT 14h"},         {kInt16, &Bios::keyBuffer, "BIOS INT 16h"},
        {kInt1B, &Bios::breakDummy, "BIOS INT 1Bh"},
        {kInt1C, &Bios::tickDummy, "BIOS INT 1Ch"},      {kUnclaimed, &Bios::unclaimed, "BIOS unclaimed IRQ"},
    };
    for (const Handler& h : kHandlers) {
        // The address holds a real IRET opcode for anyone who reads the bytes, while the CPU runs
        // the code registered there.
        mem.loadRom(linearOf(handler(h.slot)), kIret);
        m.cpu().place(handler(h.slot), h.code, this, h.name);
    }
    Cpu& cpu = m.cpu();
    cpu.setVector(0x08, handler(kTimer));
    cpu.setVector(0x09, handler(kKeyboard));
    for (u8 v = 0x0A; v <= 0x0F; ++v) cpu.setVector(v, handler(kUnclaimed));
    cpu.setVector(0x14, handler(kInt14));
    cpu.setVector(0x16, handler(kInt16));
    cpu.setVector(0x1B, handler(kInt1B));
    cpu.setVector(0x1C, handler(kInt1C));
}

void Bios::timer(void* self, Regs&) {
    auto* b = static_cast<Bios*>(self);
    Machine& m = b->machine_;
    ++b->counters_.timerTicks;
    // The new count is tested before it is stored, so memory never shows the full-day value: after
    // 1800AFh comes 0, with the midnight flag set.
    u32 ticks = (u32(m.memory().readWord(bda::kTickCount + 2)) << 16 | m.memory().readWord(bda::kTickCount)) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        m.memory().writeByte(bda::kMidnight, 1);
    }
    m.memory().writeWord(bda::kTickCount, u16(ticks));
    m.memory().writeWord(bda::kTickCount + 2, u16(ticks >> 16));
    Regs r{};
    // The hook runs before the EOI below, so the PIC still holds back the timer and the
    // lower-priority lines meanwhile.
    m.softwareInterrupt(0x1C, r);
    m.out(Pic::kCommandPort, 0x20);
}

void Bios::keyboard(void* self, Regs&) {
    auto* b = static_cast<Bios*>(self);
    Machine& m = b->machine_;
    if (m.in(Keyboard::kDataPort) == Keyboard::kBreakScanCode) {
        // Set before INT 1Bh, so that a hooked handler already finds the flag. Other scan codes
        // are read and dropped.
        m.memory().writeByte(bda::kBreakFlag, 0x80);
        Regs r{};
        m.softwareInterrupt(0x1B, r);
    }
    m.out(Pic::kCommandPort, 0x20);
}

// A look at the buffer finds it empty; waiting for a key would wait for ever.
void Bios::keyBuffer(void*, Regs& r) {
    if (r.ah() != 0x01) fail("INT 16h function %02Xh: no key ever arrives on the simulated PC", r.ah());
    r.flags = u16(r.flags | kFlagZero);
}

void Bios::breakDummy(void* self, Regs&) { ++static_cast<Bios*>(self)->counters_.int1B; }
void Bios::tickDummy(void* self, Regs&) { ++static_cast<Bios*>(self)->counters_.int1C; }

void Bios::unclaimed(void* self, Regs&) {
    auto* b = static_cast<Bios*>(self);
    Machine& m = b->machine_;
    ++b->counters_.unclaimedIrqs;
    m.out(Pic::kCommandPort, 0x0B);  // OCW3: read the in-service register
    u8 inService = m.in(Pic::kCommandPort);
    // Selects the request register again, so that later reads of the command port get what they
    // normally expect.
    m.out(Pic::kCommandPort, 0x0A);
    m.memory().writeByte(bda::kLastIrq, inService);
    // Nobody owns this line: mask it so that it cannot interrupt again, then end it.
    m.out(Pic::kDataPort, u8(m.in(Pic::kDataPort) | inService));
    m.out(Pic::kCommandPort, 0x20);
}

void Bios::serial(void* self, Regs& r) {
    auto* b = static_cast<Bios*>(self);
    // Copied before serving, because the service overwrites AX in the same registers.
    b->lastRequest_ = r;
    b->serve14(r);
    b->lastResult_ = r;
}

// All bits of the mask must be set at once. A time-out of 0 counts as one second, and the port is
// read before the clock is checked, so even a late call gets one look.
bool Bios::waitFor(u16 port, u8 mask, u8 timeoutSeconds) {
    Machine& m = machine_;
    Time end = m.now() + Time(timeoutSeconds ? timeoutSeconds : 1) * kSecond;
    while ((m.in(port) & mask) != mask) {
        if (m.now() >= end) return false;
        m.relax();
    }
    return true;
}

void Bios::serve14(Regs& r) {
    Machine& m = machine_;
    // The INT cleared IF on entry; without this, no interrupt could be served during waits that
    // may last seconds.
    m.enableInterrupts();
    u16 base = r.dx < 4 ? m.memory().readWord(bda::kComBase + u16(2 * r.dx)) : 0;
    // Such a request returns with its registers untouched, so AH still holds the function number
    // and not a line status.
    if (base == 0 || r.ah() > 3) {
        ++counters_.int14Other;
        return;
    }
    ++counters_.int14[r.ah()];
    const u8 timeout = r.dx < 4 ? m.memory().readByte(bda::kComTimeout + r.dx) : 1;
    const u16 lcr = u16(base + Uart::kLcr), mcr = u16(base + Uart::kMcr), lsr = u16(base + Uart::kLsr),
              msr = u16(base + Uart::kMsr);
    switch (r.ah()) {
    case 0: {
        // AL bits 7-5 choose the rate: E3h gives index 7, divisor 12, and leaves 03h for the line
        // control register, which is 8 data bits, no parity, 1 stop bit.
        u16 divisor = m.memory().readWord(kRomDivisorTable + u16(2 * (r.al() >> 5)));
        if (divisor == 0) divisor = kRomDivisors[r.al() >> 5];  // a ROM without the table uses its own
        m.out(lcr, Uart::kLcrDlab);
        m.out(base, lowByte(divisor));
        m.out(u16(base + 1), highByte(divisor));
        // Must come after both divisor bytes: masking to five bits also clears DLAB, which turns
        // the first two ports back into data and interrupt enable.
        m.out(lcr, r.al() & 0x1F);
        r.ax = makeWord(m.in(lsr), m.in(msr));
        return;
    }
    case 1: {
        u8 c = r.al();
        // The BIOS drives DTR and RTS alone: OUT2 goes off, as on the machines it came with.
        m.out(mcr, Uart::kMcrDtr | Uart::kMcrRts);
        // Each wait has the full time-out to itself, and the first to fail ends the request with
        // the character unsent.
        if (!waitFor(msr, modem::kDsr, timeout) || !waitFor(msr, modem::kCts, timeout) ||
            !waitFor(lsr, Uart::kLsrThrEmpty, timeout)) {
            // Bit 7 of AH tells the caller of the time-out; AL keeps the character.
            r.ax = makeWord(u8(m.in(lsr) | 0x80), c);
            return;
        }
        m.out(base, c);
        r.ax = makeWord(m.in(lsr), c);
        return;
    }
    case 2:
        // Only DTR is raised, so RTS drops during a read.
        m.out(mcr, Uart::kMcrDtr);
        if (!waitFor(msr, modem::kDsr, timeout) || !waitFor(lsr, Uart::kLsrDataReady, timeout)) {
            r.ax = makeWord(u8(m.in(lsr) | 0x80), r.al());
            return;
        }
        {
            // Read before the data, since taking the byte lets the next one in a FIFO move up with
            // its own status. The mask keeps overrun, parity, framing and break, and leaves bit 7
            // clear, as that means time-out.
            u8 status = u8(m.in(lsr) & 0x1E);
            r.ax = makeWord(status, m.in(base));
        }
        return;
    default: r.ax = makeWord(m.in(lsr), m.in(msr)); return;
    }
}

}  // namespace sim
