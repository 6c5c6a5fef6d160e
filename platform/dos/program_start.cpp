// From start-up to the program's body: whichever programMain the program defines, with its
// arguments from the PSP or without them.
#include "platform/command_tail.h"
#include "platform/dos/segment.h"

// A program defines one of the two, or main in either of its forms (kvcc sees to it that
// there is one). Those it does not define stay null addresses; a programMain() of its own
// takes the place of the stand-in below.
int programMain(int argc, char** argv) __attribute__((weak));
// Either form of main (platform/dos/main_address.S): both take their arguments in registers
// (-mregparm=3), so a main() called with two ignores them.
extern "C" int (*const mainAddress)(int argc, char** argv);

namespace {

constexpr u16 kTailLength = 0x80;
constexpr u16 kTail = 0x81;
// DOS keeps an environment below 32 KB; a scan that finds no end there gives up.
constexpr u16 kEnvironmentMax = 0x8000;

platform::Arguments arguments;

// The program's path follows the environment's last string, its empty one, and a word
// count of the strings after it (DOS 3 and later); none is "".
void readProgramName(char (&name)[platform::Arguments::kProgramNameMax + 1]) {
    using platform::farReadByte;
    name[0] = 0;
    const u16 segment = platform::environment().seg;
    if (segment == 0) return;
    u16 at = 0;
    while (farReadByte(FarPtr{at, segment}) != 0 || farReadByte(FarPtr{u16(at + 1), segment}) != 0) {
        if (++at >= kEnvironmentMax) return;
    }
    at += 2;
    if (platform::farReadWord(FarPtr{at, segment}) == 0) return;
    at += 2;
    u16 n = 0;
    for (char c; n < platform::Arguments::kProgramNameMax && (c = char(farReadByte(FarPtr{u16(at + n), segment}))) != 0;)
        name[n++] = c;
    name[n] = 0;
}

}  // namespace

extern "C" int programStart() { return programMain(); }

// The stand-in for a program that takes arguments (programMain or main); one that defines
// programMain() itself leaves out the splitting of the tail with this stand-in.
__attribute__((weak)) int programMain() {
    // The tail shares the PSP with the default transfer area: copied before anything runs.
    char tail[platform::kCommandTailMax];
    const u16 psp = platform::dataSegment();
    u16 length = platform::farReadByte(FarPtr{kTailLength, psp});
    if (length > platform::kCommandTailMax) length = platform::kCommandTailMax;
    for (u16 i = 0; i < length; ++i) tail[i] = char(platform::farReadByte(FarPtr{u16(kTail + i), psp}));
    char name[platform::Arguments::kProgramNameMax + 1];
    readProgramName(name);
    platform::splitCommandTail(name, tail, length, arguments);
    int (*const withArguments)(int, char**) = programMain;
    return (withArguments != nullptr ? withArguments : mainAddress)(arguments.count, arguments.values);
}
