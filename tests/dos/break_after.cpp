// KVBRKAT.COM [/KEY] ticks PROGRAM [ARGUMENTS]: runs PROGRAM as a child and, once the timer
// has ticked `ticks` times, issues INT 1Bh from the tick, as the BIOS keyboard handler does
// from its interrupt when Ctrl-Break is pressed: DOSBox's keyboard handler never issues it.
// With /KEY it asks for a real press instead: a byte to I/O port E9h, on which the QEMU
// harness presses the key through the monitor, so the BIOS's own keyboard path runs.
// Ends with the child's exit status; 255 when the child cannot be run or ended before.
#include "platform/platform.h"

namespace {

constexpr u8 kTick = 0x1C;
constexpr u8 kBreak = 0x1B;
constexpr u16 kKeyRequestPort = 0xE9;
constexpr int kRefused = 255;

FarPtr oldTick;
volatile u16 ticksLeft;
bool realKey;

u16 parseTicks(const char* text) {
    u32 n = 0;
    for (; *text >= '0' && *text <= '9' && n < 0x10000; ++text) n = n * 10 + u32(*text - '0');
    return *text == 0 && n < 0x10000 ? u16(n) : 0;
}

}  // namespace

void programHook(Regs&) {
    const u16 left = ticksLeft;
    if (left != 0) ticksLeft = u16(left - 1);
    if (left == 1 && realKey) platform::outb(kKeyRequestPort, 1);
    if (left == 1 && !realKey) {
        Regs press{};
        press.flags = platform::saveFlags();
        platform::softwareInterrupt(kBreak, press);
    }
    platform::chainInterrupt(oldTick);
}

int programMain(int argc, char** argv) {
    realKey = argc >= 2 && argv[1][0] == '/' && (argv[1][1] == 'K' || argv[1][1] == 'k');
    if (realKey) {
        --argc;
        ++argv;
    }
    const u16 ticks = argc >= 3 ? parseTicks(argv[1]) : 0;
    if (ticks == 0) {
        printf("usage: KVBRKAT [/KEY] ticks program [arguments]\n");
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
