// KVBRKAT.COM [/KEY | /CTRLC] ticks PROGRAM [ARGUMENTS]: runs PROGRAM as a child and, once
// the timer has ticked `ticks` times, issues INT 1Bh from the tick, as the BIOS keyboard
// handler does from its interrupt when Ctrl-Break is pressed: DOSBox's keyboard handler
// never issues it. With /CTRLC it puts Ctrl-C in the BIOS's keyboard buffer from the tick,
// as that handler does for a press of Ctrl-C. With /KEY it asks for a real press instead: a
// byte to I/O port E9h, on which the QEMU harness presses the key through the monitor, so
// the BIOS's own keyboard path runs.
// Ends with the child's exit status; 255 when the child cannot be run or ended before.
#include "platform/platform.h"

namespace {

constexpr u8 kTick = 0x1C;
constexpr u8 kBreak = 0x1B;
constexpr u16 kKeyRequestPort = 0xE9;
constexpr int kRefused = 255;
// The BIOS's keyboard buffer: a ring of scan code and character words in segment 40h,
// between the offsets at 80h and 82h, taken at the head (1Ah) and put at the tail (1Ch).
constexpr u16 kBiosData = 0x0040;
constexpr u16 kHead = 0x1A, kTail = 0x1C, kBufferStart = 0x80, kBufferEnd = 0x82;
constexpr u16 kCtrlCKey = 0x2E03;  // the C key's scan code, character 03h

enum class Press : u8 { Break, CtrlC, RealKey };

FarPtr oldTick;
volatile u16 ticksLeft;
Press press;

u16 biosWord(u16 offset) { return platform::farReadWord(FarPtr{offset, kBiosData}); }

// Called from the tick, interrupts off, as the keyboard's handler runs. A full buffer
// takes no key, as it takes no press.
void putCtrlC() {
    const u16 tail = biosWord(kTail);
    u16 next = u16(tail + 2);
    if (next == biosWord(kBufferEnd)) next = biosWord(kBufferStart);
    if (next == biosWord(kHead)) return;
    platform::farWriteWord(FarPtr{tail, kBiosData}, kCtrlCKey);
    platform::farWriteWord(FarPtr{kTail, kBiosData}, next);
}

u16 parseTicks(const char* text) {
    u32 n = 0;
    for (; *text >= '0' && *text <= '9' && n < 0x10000; ++text) n = n * 10 + u32(*text - '0');
    return *text == 0 && n < 0x10000 ? u16(n) : 0;
}

}  // namespace

void programHook(Regs&) {
    const u16 left = ticksLeft;
    if (left != 0) ticksLeft = u16(left - 1);
    if (left == 1 && press == Press::RealKey) platform::outb(kKeyRequestPort, 1);
    if (left == 1 && press == Press::CtrlC) putCtrlC();
    if (left == 1 && press == Press::Break) {
        Regs r{};
        r.flags = platform::saveFlags();
        platform::softwareInterrupt(kBreak, r);
    }
    platform::chainInterrupt(oldTick);
}

int programMain(int argc, char** argv) {
    // /KEY and /CTRLC, by their first letter.
    const char option = argc >= 2 && argv[1][0] == '/' ? char(argv[1][1] | 0x20) : 0;
    press = option == 'k' ? Press::RealKey : option == 'c' ? Press::CtrlC : Press::Break;
    if (press != Press::Break) {
        --argc;
        ++argv;
    }
    const u16 ticks = argc >= 3 ? parseTicks(argv[1]) : 0;
    if (ticks == 0) {
        printf("usage: KVBRKAT [/KEY | /CTRLC] ticks program [arguments]\n");
        return kRefused;
    }
    char tail[platform::kMostTailChars + 1];
    u16 used = 0;
    for (int i = 3; i < argc; ++i) {
        if (used < platform::kMostTailChars) tail[used++] = ' ';
        for (const char* c = argv[i]; *c && used < platform::kMostTailChars; ++c) tail[used++] = *c;
    }
    tail[used] = 0;
    ticksLeft = ticks;
    {
        platform::InterruptsOff off;
        oldTick = platform::getVector(kTick);
        platform::setVector(kTick, platform::programHookAddress());
    }
    // DOS gives control back here however the child ends, Ctrl-C and Abort included.
    const platform::ChildOutcome child = platform::runChild(argv[2], tail);
    platform::setVector(kTick, oldTick);
    if (child.error != 0) {
        printf("KVBRKAT: %s cannot be run (DOS error %u)\n", argv[2], child.error);
        return kRefused;
    }
    if (ticksLeft != 0) {
        printf("KVBRKAT: %s ended before the press\n", argv[2]);
        return kRefused;
    }
    return child.status;
}
