// The real-mode platform layer in DOSBox, under stand-in driver functions that record
// what the entry stubs hand them: output, far memory, the heap, vectors, the interrupt
// gate, every entry stub from the program's stack and from a foreign one, chaining,
// and a real UART interrupt and timer tick.
#include "platform/dos/segment.h"
#include "tests/dos/check.h"

using namespace platform;

extern "C" {
extern const u8 __paragraphs[];  // from the linker script: the program's size in paragraphs
extern u32 probeBefore[12];
extern u32 probeAfter[12];
KORVEL_STACK_ARGUMENTS void registerProbe(u8 vector);
KORVEL_STACK_ARGUMENTS void foreignStackInterrupt(u8 vector, u16 segment);
KORVEL_STACK_ARGUMENTS void spinOnForeignStack(u16 segment, const volatile int* counter);
extern u8 driverStack[], driverStackTop[];
extern const u8 foreignHandler[];
extern volatile u16 foreignCalls;
}

namespace {

u16 segmentRegister(int which) {
    u16 s = 0;
    if (which == 0) asm volatile("movw %%ds, %0" : "=r"(s));
    if (which == 1) asm volatile("movw %%es, %0" : "=r"(s));
    if (which == 2) asm volatile("movw %%ss, %0" : "=r"(s));
    return s;
}

u32 stackPointer() {
    u32 sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

// What the stand-ins saw.
struct Seen {
    Regs regs;
    u16 ds, es, ss;
    u32 esp;
    u16 flags;
    int calls;
};
Seen service;
int tickCalls;
int breakCalls;
int com1Calls;
FarPtr tickChain;
// A vector that the next service or tick stand-in issues an interrupt on, once, to nest
// one entry inside another; from a stack in that segment when it is not 0.
u8 nestedVector;
u16 nestedStack;
// ESP and the flags as the last stand-in found them: compiled code needs ESP's upper
// half clear and the direction flag clear.
u32 handlerEsp;
u16 handlerSs;
u16 handlerFlags;
// Whether the INT 14h quick stand-in answers, and with what AX.
bool quickAnswers;
constexpr u16 kQuickAnswer = 0xA55A;

void noteStack() {
    handlerEsp = stackPointer();
    handlerSs = segmentRegister(2);
    handlerFlags = saveFlags();
}

void record(Seen& s) {
    s.ds = segmentRegister(0);
    s.es = segmentRegister(1);
    s.ss = segmentRegister(2);
    s.esp = stackPointer();
    s.flags = saveFlags();
    ++s.calls;
}

// A vector nobody uses, for the duration of one check; given back after.
class BorrowedVector {
public:
    BorrowedVector(u8 vector, Entry e) : vector_(vector), old_(getVector(vector)) {
        setVector(vector, entryAddress(e));
    }
    ~BorrowedVector() { setVector(vector_, old_); }
    BorrowedVector(const BorrowedVector&) = delete;
    BorrowedVector& operator=(const BorrowedVector&) = delete;

private:
    u8 vector_;
    FarPtr old_;
};

constexpr u8 kTestVector = 0x7E;
constexpr u8 kChainVector = 0x7D;

void nest() {
    if (nestedVector == 0) return;
    Regs r{};
    r.ds = r.es = segmentRegister(0);
    r.flags = saveFlags();
    const u8 v = nestedVector;
    nestedVector = 0;
    if (nestedStack != 0) {
        foreignStackInterrupt(v, nestedStack);
    } else {
        softwareInterrupt(v, r);
    }
}

bool sameRegs(const Regs& a, const Regs& b) {
    return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si && a.di == b.di &&
           a.bp == b.bp && a.ds == b.ds && a.es == b.es;
}

Regs patternRegs() {
    Regs r{};
    r.ax = 0x1111;
    r.bx = 0x2222;
    r.cx = 0x3333;
    r.dx = 0x4444;
    r.si = 0x5555;
    r.di = 0x6666;
    r.bp = 0x7777;
    r.ds = segmentRegister(0);
    r.es = 0x1234;
    r.flags = saveFlags();
    return r;
}

void checkOutput() {
    printf("printf: [%d] [%i] [%5d] [%-5d] [%05d] [%u] [%x] [%X] [%04x] [%c] [%3c] [%s] [%-6s] [%6s] [%%] [%d]\n",
           -42, 0, 42, 42, -42, 4000000000u, 0xbeefu, 0xbeefu, 0x1fu, 'K', 'v', "COM1", "ab", "cd",
           int(0x80000000u));
}

// The program's own memory block, as DOS's arena header before the PSP tells it.
u16 programParagraphs() { return farReadWord(FarPtr{3, u16(segmentRegister(0) - 1)}); }

void checkStartup() {
    checkEqual("start-up: the program's memory block shrunk to image, BSS and stacks", programParagraphs(),
               u16(reinterpret_cast<usize>(__paragraphs)));
}

void checkFarMemory() {
    FarPtr block = heapAllocate(64);
    u16 ds = segmentRegister(0);
    check("heap: a block of 64 bytes at offset 0, outside the program's memory",
          !isNull(block) && block.off == 0 && (block.seg + 4 <= ds || block.seg >= ds + programParagraphs()));
    farWriteByte(block, 0x80);
    checkEqual("far memory: a byte written reads back unsigned", farReadByte(block), 0x80);
    farWriteWord(block + 2, 0xA66A);
    check("far memory: a word lies low byte first",
          farReadByte(block + 2) == 0x6A && farReadByte(block + 3) == 0xA6 && farReadWord(block + 2) == 0xA66A);
    farWriteFarPtr(block + 4, FarPtr{0x1234, 0x5678});
    check("far memory: a far address lies offset word first, and reads back whole",
          farReadWord(block + 4) == 0x1234 && farReadWord(block + 6) == 0x5678 &&
              farReadFarPtr(block + 4) == FarPtr{0x1234, 0x5678});

    // 64 KB and a paragraph, so that offsets 0 and FFFFh of its segment are both ours.
    Regs r = programRegs(0x4800);
    r.bx = 0x1001;
    softwareInterrupt(0x21, r);
    if (r.flags & kFlagCarry) {
        check("far memory: 64 KB to test a word at offset FFFFh", false);
    } else {
        FarPtr last{0xFFFF, r.ax};
        farWriteByte(FarPtr{0, r.ax}, 0);
        farWriteWord(last, 0xC3D4);
        check("far memory: a word at offset FFFFh wraps to offset 0 of its segment, as on an 8086",
              farReadByte(last) == 0xD4 && farReadByte(FarPtr{0, r.ax}) == 0xC3 && farReadWord(last) == 0xC3D4);
        heapFree(FarPtr{0, r.ax});
    }
    heapFree(block);

    auto* shared = static_cast<u8*>(sharedMemory());
    shared[10] = 0x5A;
    FarPtr at = farAddressOf(shared + 10);
    check("shared memory: its far address is DS:offset", at.seg == segmentRegister(0) && farReadByte(at) == 0x5A);
    farWriteByte(at + 1, 0xA5);
    compilerBarrier();
    checkEqual("shared memory: a far write is seen by the program", shared[11], 0xA5);
}

void checkHeap() {
    // The most a client asks for: 60 blocks of 1 KB and 15 bytes to align them.
    FarPtr big = heapAllocate(61455);
    check("heap: 61455 bytes to be had after start-up shrank the program's block", !isNull(big));
    FarPtr blocks[16];
    int got = 0;
    while (got < 16 && !isNull(blocks[got] = heapAllocate(60000))) ++got;
    check("heap: allocation fails with a null pointer once conventional memory is gone", got > 0 && got < 16);
    for (int i = 0; i < got; ++i) heapFree(blocks[i]);
    heapFree(big);
    FarPtr again = heapAllocate(61455);
    check("heap: freed memory is given out again", again == big);
    heapFree(again);
}

void checkVectors() {
    FarPtr old = getVector(kTestVector);
    FarPtr mine{0x1234, 0x5678};
    setVector(kTestVector, mine);
    FarPtr table{u16(kTestVector * 4), 0};
    check("vectors: set through DOS, read back through DOS and in the table",
          getVector(kTestVector) == mine && farReadWord(table) == 0x1234 && farReadWord(table + 2) == 0x5678);
    setVector(kTestVector, old);
    check("vectors: given back", getVector(kTestVector) == old);
}

// The timer's request waiting at the 8259 (its request register, read after OCW3 0Ah).
bool timerRequestWaiting() {
    outb(0x20, 0x0A);
    return (inb(0x20) & 0x01) != 0;
}

// DOS enables interrupts inside INT 21h; a caller with them off must not see one come.
void checkVectorsWithInterruptsOff() {
    FarPtr clock{0x006C, 0x0040};
    disableInterrupts();
    bool waiting = false;
    for (u32 i = 0; i < 10000000 && !waiting; ++i) waiting = timerRequestWaiting();
    u16 ticks = farReadWord(clock);
    FarPtr v = getVector(kTestVector);
    setVector(kTestVector, v);
    bool quiet = farReadWord(clock) == ticks;
    enableInterrupts();
    bool later = false;
    for (u32 i = 0; i < 10000000 && !later; ++i) later = farReadWord(clock) != ticks;
    check("vectors: with interrupts off, no interrupt comes while DOS reads and sets a vector",
          waiting && quiet);
    check("vectors: the request that waited comes once interrupts are on", later);
}

void checkServiceEntry() {
    FarPtr entry = entryAddress(Entry::Service);
    check("service entry: EB 02 6A A6 in the program's segment",
          entry.seg == segmentRegister(0) && farReadByte(entry) == 0xEB && farReadByte(entry + 1) == 0x02 &&
              farReadByte(entry + 2) == 0x6A && farReadByte(entry + 3) == 0xA6);

    BorrowedVector vector(kTestVector, Entry::Service);
    Regs in = patternRegs();
    in.flags |= kFlagCarry;
    Regs r = in;
    service = Seen{};
    softwareInterrupt(kTestVector, r);
    check("service entry: the handler sees every register of the caller",
          service.calls == 1 && sameRegs(service.regs, in));
    check("service entry: DS = ES = SS = the program's segment inside, direction flag clear",
          service.ds == entry.seg && service.es == entry.seg && service.ss == entry.seg &&
              (service.flags & kFlagDirection) == 0);
    check("service entry: ESP's upper half is clear inside", (service.esp >> 16) == 0);
    Regs want = in;
    want.ax = 0x0400;
    want.bx = 0xB0B0;
    want.si = 0x5151;
    want.di = 0xD1D1;
    want.bp = 0xB9B9;
    want.es = segmentRegister(0);
    check("service entry: the handler's registers come back", sameRegs(r, want));
    check("service entry: the caller's carry comes back, not the handler's flags",
          (r.flags & kFlagCarry) != 0 && (r.flags & kFlagZero) == 0);

    r = patternRegs();
    r.flags &= u16(~kFlagInterrupt);
    softwareInterrupt(kTestVector, r);
    check("service entry: a caller with interrupts off gets them off back", (r.flags & kFlagInterrupt) == 0);

    FarPtr stack = heapAllocate(1024);
    service = Seen{};
    foreignStackInterrupt(kTestVector, stack.seg);
    check("service entry: from a foreign stack, the handler runs on the program's segment",
          service.calls == 1 && service.ss == entry.seg && (service.esp >> 16) == 0);
    heapFree(stack);
}

void checkPassInterrupt() {
    Regs in = patternRegs();
    Regs r = in;
    service = Seen{};
    passInterrupt(entryAddress(Entry::Service), r);
    check("pass: the saved handler runs with the frame's registers and returns its own",
          service.calls == 1 && sameRegs(service.regs, in) && r.ax == 0x0400 && r.bx == 0xB0B0);
    check("pass: interrupts are off in the handler, as after INT", (service.flags & kFlagInterrupt) == 0);
}

// ax: what AX is to be after the interrupt; the pattern's own unless a handler answers in it.
void checkRegisterProbe(const char* name, u8 vector, u16 ax = 0x3C4D) {
    u32 pattern[12] = {0x1A2B3C4D, 0x21324354, 0x31425364, 0x41526374, 0x51627384, 0x61728394,
                             0x71829314, 0x5EED0000, 0x3456, 0x4567, 0x5678, 0x6789};
    for (int i = 0; i < 12; ++i) probeBefore[i] = pattern[i];
    pattern[0] = (pattern[0] & 0xFFFF0000u) | ax;
    bool all = true;
    handlerEsp = 0xFFFFFFFF;
    registerProbe(vector);
    if (handlerEsp >> 16) {
        printf("     ESP in the handler: %xh\n", handlerEsp);
        all = false;
    }
    if (handlerFlags & kFlagDirection) {
        printf("     direction flag set in the handler\n");
        all = false;
    }
    static const char* const kNames[12] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI",
                                           "EBP", "ESP's upper half", "DS", "ES", "FS", "GS"};
    for (int i = 0; i < 12; ++i) {
        u32 got = i == 7 ? probeAfter[i] & 0xFFFF0000u : probeAfter[i];
        if (got != pattern[i]) {
            printf("     %s: %xh, was %xh\n", kNames[i], got, pattern[i]);
            all = false;
        }
    }
    check(name, all);
}

void checkStubs() {
    const struct {
        Entry entry;
        const char* name;
    } stubs[] = {
        {Entry::Com1, "stubs: COM1 handler: clear ESP and DF inside, every 32-bit and segment register kept"},
        {Entry::Com2, "stubs: COM2 handler: clear ESP and DF inside, every 32-bit and segment register kept"},
        {Entry::BoardA, "stubs: board A handler: clear ESP and DF inside, every 32-bit and segment register kept"},
        {Entry::BoardB, "stubs: board B handler: clear ESP and DF inside, every 32-bit and segment register kept"},
        {Entry::Tick, "stubs: tick hook: clear ESP and DF inside, every 32-bit and segment register kept"},
        {Entry::Break, "stubs: break hook: clear ESP and DF inside, every 32-bit and segment register kept"},
    };
    for (const auto& s : stubs) {
        BorrowedVector vector(kTestVector, s.entry);
        checkRegisterProbe(s.name, kTestVector);
    }
    // The INT 14h hook takes a frame: its stand-in leaves it alone, so all must survive. The
    // quick answer saves less: all but AX must survive it too.
    BorrowedVector vector(kTestVector, Entry::Int14);
    checkRegisterProbe("stubs: INT 14h hook: clear ESP and DF inside, every 32-bit and segment register kept",
                       kTestVector);
    quickAnswers = true;
    checkRegisterProbe("stubs: INT 14h quick answer: clear ESP and DF inside, AX answered, every other register kept",
                       kTestVector, kQuickAnswer);
    FarPtr stack = heapAllocate(1024);
    handlerSs = 0;
    foreignStackInterrupt(kTestVector, stack.seg);
    check("stubs: INT 14h quick answer from a foreign stack runs on the program's segment",
          handlerSs == dataSegment() && (handlerEsp >> 16) == 0);
    heapFree(stack);
    quickAnswers = false;
}

void checkChaining() {
    BorrowedVector tick(kTestVector, Entry::Tick);
    tickCalls = breakCalls = 0;
    tickChain = entryAddress(Entry::Break);
    Regs r = patternRegs();
    softwareInterrupt(kTestVector, r);
    check("chaining: the tick hook ends in the saved handler, which returns to the caller",
          tickCalls == 1 && breakCalls == 1 && sameRegs(r, patternRegs()));
    tickChain = FarPtr{0, 0};
    softwareInterrupt(kTestVector, r);
    check("chaining: without it, the hook returns by itself", tickCalls == 2 && breakCalls == 1);
}

// A tick that comes while a service runs with interrupts on, and an interrupt that comes
// after a hook asked to chain: each entry ends as it itself asked, the hook in the
// handler it chains to (another program's), the service in a return to its caller.
void checkNestedChaining() {
    BorrowedVector serviceVector(kTestVector, Entry::Service);
    BorrowedVector tickVector(kChainVector, Entry::Tick);
    tickChain = farAddressOf(foreignHandler);
    tickCalls = 0;
    foreignCalls = 0;
    service = Seen{};
    nestedVector = kChainVector;
    Regs r = patternRegs();
    softwareInterrupt(kTestVector, r);
    checkEqual("chaining: a hook that chains inside a service: the service returns, not in the chained handler",
               foreignCalls, 1);
    check("chaining: ... and both ran, the service's registers come back",
          service.calls == 1 && tickCalls == 1 && r.ax == 0x0400);

    tickCalls = 0;
    foreignCalls = 0;
    service = Seen{};
    nestedVector = kTestVector;
    r = patternRegs();
    softwareInterrupt(kChainVector, r);
    check("chaining: an entry nested after the hook asked to chain leaves the chain to it",
          service.calls == 1 && tickCalls == 1 && foreignCalls == 1 && sameRegs(r, patternRegs()));
    tickChain = FarPtr{0, 0};
}

// A tick on the BIOS's own stack inside a service that came on a foreign stack (both then
// run on the driver's stack): the tick must run below the service's frame, which the
// service's exit needs whole to return to its caller's stack.
void checkNestedForeignEntries() {
    BorrowedVector serviceVector(kTestVector, Entry::Service);
    BorrowedVector tickVector(kChainVector, Entry::Tick);
    FarPtr outer = heapAllocate(1024);
    FarPtr inner = heapAllocate(1024);
    service = Seen{};
    tickCalls = 0;
    handlerEsp = 0;
    nestedVector = kChainVector;
    nestedStack = inner.seg;
    foreignStackInterrupt(kTestVector, outer.seg);
    nestedStack = 0;
    const Seen first = service;
    service = Seen{};
    foreignStackInterrupt(kTestVector, outer.seg);
    heapFree(inner);
    heapFree(outer);
    const usize bottom = usize(driverStack), top = usize(driverStackTop);
    check("stacks: a foreign-stack entry nested in another runs on the driver's stack below the first's frame",
          first.calls == 1 && tickCalls == 1 && first.ss == segmentRegister(0) && handlerSs == segmentRegister(0) &&
              usize(handlerEsp) >= bottom && usize(handlerEsp) < usize(first.esp) && usize(first.esp) < top);
    check("stacks: ... the first came back to its caller, and the next entry gets its slice again",
          service.calls == 1 && service.esp == first.esp);
}

// Bounded by the BIOS tick count at 0040:006Ch: about 55 ms a tick.
bool waitTicks(const int& counter, int atLeast, u16 biosTicks) {
    FarPtr clock{0x006C, 0x0040};
    u16 start = farReadWord(clock);
    while (u16(farReadWord(clock) - start) < biosTicks) {
        compilerBarrier();
        if (counter >= atLeast) return true;
    }
    return counter >= atLeast;
}

void checkTimerTick() {
    FarPtr old = getVector(0x1C);
    tickCalls = 0;
    tickChain = old;
    setVector(0x1C, entryAddress(Entry::Tick));
    bool ticked = waitTicks(tickCalls, 3, 10);
    setVector(0x1C, old);
    tickChain = FarPtr{0, 0};
    check("timer: the BIOS tick reaches the tick hook, which chains on", ticked);
}

// A tick while the program runs on a stack of another segment, as when DOS or another
// program is interrupted: the hook must run on the driver's own stack.
void checkTickOnForeignStack() {
    FarPtr old = getVector(0x1C);
    FarPtr stack = heapAllocate(1024);
    tickCalls = 0;
    tickChain = old;
    handlerEsp = 0;
    handlerSs = 0;
    setVector(0x1C, entryAddress(Entry::Tick));
    spinOnForeignStack(stack.seg, &tickCalls);
    setVector(0x1C, old);
    tickChain = FarPtr{0, 0};
    heapFree(stack);
    usize esp = usize(handlerEsp);
    check("timer: a tick on a foreign stack runs the hook on the driver's own stack",
          tickCalls > 0 && handlerSs == segmentRegister(0) && esp >= usize(driverStack) &&
              esp < usize(driverStackTop));
}

// COM1's UART raises "transmit holding register empty" as soon as IER asks for it.
void checkUartInterrupt() {
    constexpr u16 kBase = 0x3F8;
    constexpr u8 kVector = 0x0C;
    constexpr u8 kIrqBit = 0x10;
    FarPtr old = getVector(kVector);
    u8 mask = inb(0x21);
    com1Calls = 0;
    disableInterrupts();
    setVector(kVector, entryAddress(Entry::Com1));
    outb(kBase + 3, 0x03);
    outb(kBase + 4, 0x08);
    outb(kBase + 1, 0x02);
    outb(0x21, mask & u8(~kIrqBit));
    enableInterrupts();
    bool served = waitTicks(com1Calls, 1, 4);
    disableInterrupts();
    outb(kBase + 1, 0x00);
    outb(kBase + 4, 0x00);
    outb(0x21, mask);
    setVector(kVector, old);
    enableInterrupts();
    check("IRQ 4: COM1's UART interrupt reaches the COM1 handler", served);
}

}  // namespace

// The stand-ins for the driver's functions.
void driverLoad() {}

void serviceEntry(Regs& r) {
    service.regs = r;
    nest();
    record(service);
    r.ax = 0x0400;
    r.bx = 0xB0B0;
    r.si = 0x5151;
    r.di = 0xD1D1;
    r.bp = 0xB9B9;
    r.es = segmentRegister(0);
    // Flags of the handler's own, which must not reach the caller.
    r.flags = kFlagZero;
    asm volatile("stc" ::: "cc");
}

void int14Hook(Regs&) { noteStack(); }

u32 int14Quick(u16, u16) {
    if (!quickAnswers) return 0;
    noteStack();
    return kInt14Answered | kQuickAnswer;
}

void com1Isr() {
    constexpr u16 kBase = 0x3F8;
    noteStack();
    inb(kBase + 2);
    outb(kBase + 1, 0x00);
    outb(0x20, 0x20);
    ++com1Calls;
}

// The register stand-ins clobber what C++ may: FS through far memory, the scratch registers.
void com2Isr() {
    noteStack();
    farReadByte(FarPtr{0, 0});
}
void boardAIsr() {
    noteStack();
    farWriteByte(farAddressOf(&breakCalls), farReadByte(farAddressOf(&breakCalls)));
}
void boardBIsr() { com2Isr(); }

void tickHook() {
    noteStack();
    ++tickCalls;
    farReadByte(FarPtr{0, 0});
    if (!isNull(tickChain)) chainInterrupt(tickChain);
    nest();
}

void breakHook() {
    noteStack();
    ++breakCalls;
    farReadByte(FarPtr{0, 0});
}

int programMain() {
    checkOutput();
    checkStartup();
    checkFarMemory();
    checkHeap();
    checkVectors();
    checkVectorsWithInterruptsOff();
    checkServiceEntry();
    checkPassInterrupt();
    checkStubs();
    checkChaining();
    checkNestedChaining();
    checkNestedForeignEntries();
    checkTimerTick();
    checkTickOnForeignStack();
    checkUartInterrupt();
    return checkSummary();
}
