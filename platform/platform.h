// The narrow seam between the portable code (utility, client, driver) and the machine.
// platform/dos/ implements it in real mode; platform/host/ over the simulated PC.
#pragma once

using u8 = __UINT8_TYPE__;
using u16 = __UINT16_TYPE__;
using u32 = __UINT32_TYPE__;
using i8 = __INT8_TYPE__;
using i16 = __INT16_TYPE__;
using i32 = __INT32_TYPE__;
using usize = __SIZE_TYPE__;

// Real-mode far address: offset word first, then segment word, as it lies in memory.
struct FarPtr {
    u16 off;
    u16 seg;
};

constexpr u32 linearOf(FarPtr p) { return ((u32(p.seg) << 4) + p.off) & 0xFFFFFu; }
constexpr bool isNull(FarPtr p) { return p.off == 0 && p.seg == 0; }
constexpr bool operator==(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }
// Offset arithmetic wraps inside the segment, as 16-bit address arithmetic does.
constexpr FarPtr operator+(FarPtr p, u16 n) { return FarPtr{u16(p.off + n), p.seg}; }

constexpr u8 lowByte(u16 w) { return u8(w); }
constexpr u8 highByte(u16 w) { return u8(w >> 8); }
constexpr u16 makeWord(u8 high, u8 low) { return u16((u16(high) << 8) | low); }

// The registers of one software interrupt, as its handler sees and returns them.
struct Regs {
    u16 ax, bx, cx, dx, si, di, bp, ds, es, flags;

    u8 al() const { return lowByte(ax); }
    u8 ah() const { return highByte(ax); }
    u8 bl() const { return lowByte(bx); }
    u8 cl() const { return lowByte(cx); }
    u8 ch() const { return highByte(cx); }
    u8 dl() const { return lowByte(dx); }
    u8 dh() const { return highByte(dx); }
    void setAl(u8 v) { ax = u16((ax & 0xFF00) | v); }
    void setAh(u8 v) { ax = u16((ax & 0x00FF) | v << 8); }
};

constexpr u16 kFlagCarry = 0x0001;
constexpr u16 kFlagZero = 0x0040;
constexpr u16 kFlagInterrupt = 0x0200;
constexpr u16 kFlagDirection = 0x0400;

// The BIOS's own UART divisor table: eight words, 110 to 9600 baud.
constexpr FarPtr kRomDivisorTable{0xE729, 0xF000};

// Far memory, port I/O and the interrupt flag are single instructions on DOS, defined inline in
// platform/dos/primitives.h, each a compiler barrier: memory that an interrupt handler changes
// is read again after any of them. On the host they reach the simulated PC.
#ifdef KORVEL_DOS
#define KORVEL_PRIMITIVE inline
#else
#define KORVEL_PRIMITIVE
#endif
// The DOS code passes arguments in registers (-mregparm=3); a function written in assembly
// that takes its arguments from the stack is declared with this.
#ifdef KORVEL_DOS
#define KORVEL_STACK_ARGUMENTS __attribute__((regparm(0)))
#else
#define KORVEL_STACK_ARGUMENTS
#endif

namespace platform {

// Far memory.
KORVEL_PRIMITIVE u8 farReadByte(FarPtr p);
KORVEL_PRIMITIVE void farWriteByte(FarPtr p, u8 v);
KORVEL_PRIMITIVE u16 farReadWord(FarPtr p);
KORVEL_PRIMITIVE void farWriteWord(FarPtr p, u16 v);
// A far address kept in far memory, its offset word first, read or written whole: a block's
// link, a vector. It must not cross the segment's end (p.off at most FFFCh).
KORVEL_PRIMITIVE FarPtr farReadFarPtr(FarPtr p);
KORVEL_PRIMITIVE void farWriteFarPtr(FarPtr p, FarPtr v);

// The driver's memory that clients reach by far address: the port table, 34 records of 62
// bytes, and nothing else.
constexpr u16 kSharedMemorySize = 34 * 62;
void* sharedMemory();
// Far address of an object inside the program's own data (shared memory included).
FarPtr farAddressOf(const void* object);

// Port I/O.
KORVEL_PRIMITIVE u8 inb(u16 port);
KORVEL_PRIMITIVE void outb(u16 port, u8 value);
KORVEL_PRIMITIVE u16 inw(u16 port);
// Pause after a UART or interrupt-mask access before the next one.
KORVEL_PRIMITIVE void ioDelay();

// The interrupt flag.
KORVEL_PRIMITIVE void disableInterrupts();
KORVEL_PRIMITIVE void enableInterrupts();
KORVEL_PRIMITIVE u16 saveFlags();
KORVEL_PRIMITIVE void restoreFlags(u16 flags);

// Interrupt vectors through DOS (INT 21h 35h and 25h).
FarPtr getVector(u8 vector);
void setVector(u8 vector, FarPtr handler);

// Issue INT n; the registers go in and come back through r.
void softwareInterrupt(u8 vector, Regs& r);
// Pass an interrupt on to a saved handler: flags pushed, far call; results come back in r.
void passInterrupt(FarPtr handler, Regs& r);
// End the current hook by a far jump to the saved handler, which then ends the interrupt.
// Called last in a hook.
void chainInterrupt(FarPtr handler);

// The driver's entry points, as far addresses inside the program.
enum class Entry : u8 { Service, Com1, Com2, BoardA, BoardB, Int14, Tick, Break };
FarPtr entryAddress(Entry e);

// Buffer memory from the program's heap; a null FarPtr when there is none.
FarPtr heapAllocate(u16 bytes);
void heapFree(FarPtr block);

// Called once in every pass of every waiting loop: on the host it lets simulated time run.
KORVEL_PRIMITIVE void relax();

// Running another program as a child (DOS EXEC, INT 21h 4B00h) and how it ended (4Dh).
enum class ChildEnd : u8 { Normal, CtrlC, CriticalError, Resident };
struct ChildOutcome {
    u16 error;     // 0: the child ran; else what DOS refused it with (2 not found, 8 no memory, ...)
    ChildEnd end;  // how a child that ran ended
    u8 status;     // the exit status it gave (normal and resident ends)
};
// Runs the program at path (a full file name, extension included) with the command tail
// (at most kMostTailChars, without DOS's length byte and CR) and this program's environment,
// in all the memory this program's image and the blocks it took from the heap leave free.
constexpr u16 kMostTailChars = 126;
ChildOutcome runChild(const char* path, const char* tail);
// Whether path names a file (not a directory or a volume label).
bool fileExists(const char* path);
// The environment this program was given: NAME=value strings, each ended by a 0, then a 0.
FarPtr environment();
// Whether the paragraph at segment lies in memory that DOS holds for no program.
bool isFreeMemory(u16 segment);

// Keeps the compiler from caching memory that an interrupt handler may change.
inline void compilerBarrier() { asm volatile("" ::: "memory"); }

// Saves the flags and disables interrupts for its lifetime; restores the flags after. Always
// inline: on DOS a call each way costs more than the few instructions it wraps.
class InterruptsOff {
public:
    [[gnu::always_inline]] InterruptsOff() : saved_(saveFlags()) { disableInterrupts(); }
    [[gnu::always_inline]] ~InterruptsOff() { restoreFlags(saved_); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    u16 saved_;
};

}  // namespace platform

// What the platform calls in the portable code.
// The program's body, either of the two; its result is the exit status. The second gets
// the program's arguments: argv[0] its path as DOS gives it (or ""), then the command tail
// split as platform/command_tail.h says; argv[argc] is null.
int programMain();
int programMain(int argc, char** argv);
// Puts the driver's data in its load-time state, before programMain runs.
void driverLoad();
// Gives back what the program holds before DOS frees its memory, however it ends: after
// programMain, and when DOS ends it for Ctrl-C, Ctrl-Break or a critical error's Abort.
// Runs once or more; a program that holds nothing needs none.
void programEnding();
// The program's own clean-up when DOS ends it from outside, before programEnding: what it
// returns is the exit status. `cause`: kEndBreak (Ctrl-C or Ctrl-Break seen by DOS),
// kEndCriticalError (a critical error answered Abort, run once the failed call is back,
// DOS's calls usable) or kEndInsideDos (the same inside DOS, where no DOS call may be
// made, when the call could not fail instead). Without one such an end gives kEndStatus.
constexpr int kEndBreak = 1, kEndCriticalError = 2, kEndInsideDos = 3;
constexpr u8 kEndStatus = 255;
int programInterrupted(int cause);
// The C++ side of each entry point.
void serviceEntry(Regs& r);
void com1Isr();
void com2Isr();
void boardAIsr();
void boardBIsr();
void int14Hook(Regs& r);
// The INT 14h entry calls int14Quick first, with interrupts off and only what compiled code
// changes saved: it answers the requests that need no wait. Its result is kInt14Answered with
// the caller's new AX in the low word, or 0, and then int14Hook serves the request with the
// full frame. It leaves interrupts off.
constexpr u32 kInt14Answered = 0x10000;
u32 int14Quick(u16 ax, u16 dx);
void tickHook();
void breakHook();
// An interrupt hook of the program's own, beside the driver's; a program that installs it
// defines programHook, and platform::programHookAddress() is where the vector must point.
void programHook(Regs& r);
namespace platform {
FarPtr programHookAddress();
// From now on only the interrupts with this AH and DL reach programHook: every other one goes
// straight on to next, as the vector took it, before any register is saved.
void filterProgramHook(u8 ah, u8 dl, FarPtr next);
}

// Formatted output to standard output; "\n" ends a line (CR LF on DOS).
#ifdef KORVEL_DOS
extern "C" int printf(const char* format, ...);
#else
#include <cstdio>
#endif

#ifdef KORVEL_DOS
#include "platform/dos/primitives.h"
#endif
