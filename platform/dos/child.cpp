// Running a child program: DOS EXEC with a command tail and this program's environment,
// its end read back with INT 21h 4Dh; and the file look-up a caller needs to find the
// program first.
#include "platform/dos/segment.h"

extern "C" {
KORVEL_STACK_ARGUMENTS u32 dosExec(const char* path, const void* parameterBlock);
extern const u8 childBreak[];
}

namespace platform {

namespace {
constexpr u8 kDos = 0x21;
constexpr u16 kParseFileName = 0x2901;  // AL bit 0: skip leading separators
constexpr u16 kChildEnd = 0x4D00;
constexpr u16 kGetAttributes = 0x4300;
constexpr u16 kAttributeVolume = 0x08;
constexpr u16 kAttributeDirectory = 0x10;
constexpr u8 kCarriageReturn = 0x0D;
constexpr u8 kBreakVector = 0x23;
constexpr u8 kCriticalErrorVector = 0x24;
// Where DOS keeps, in a program's PSP, the critical-error handler it puts back when the
// program ends.
constexpr u16 kParentCriticalError = 0x12;

// DOS's unopened file control block: drive, name, extension, and room for the rest.
struct Fcb {
    u8 bytes[37];
};

struct [[gnu::packed]] ExecParameters {
    u16 environment;  // 0: a copy of ours
    FarPtr tail;
    FarPtr fcb1;
    FarPtr fcb2;
};

// DOS's command tail: a count, the characters, a CR the count leaves out.
struct CommandTail {
    u8 length;
    char text[kMostTailChars + 1];
};

Regs dos(Regs r) {
    softwareInterrupt(kDos, r);
    return r;
}

// What a program started by a shell finds in its FCBs: the first two arguments parsed as
// file names. Returns where the parse stopped, for the second one.
const char* parseInto(Fcb& fcb, const char* from) {
    Regs r = programRegs(kParseFileName);
    r.si = u16(reinterpret_cast<usize>(from));
    r.di = u16(reinterpret_cast<usize>(&fcb));
    r = dos(r);
    return reinterpret_cast<const char*>(usize(r.si));
}

// A child is handed the break and critical-error handlers current at the EXEC. Handlers of
// this program's own would act for it inside the child (a Ctrl-Break there would end this
// program's work under a running child), so the child gets handlers that end only the
// child: for Ctrl-Break one that ends it at once (the shell's would also stop the batch
// that runs this program), for critical errors the one this program was given, which asks
// the user. This program's come back when the child has ended.
class ChildHandlers {
public:
    ChildHandlers() : break_(getVector(kBreakVector)), criticalError_(getVector(kCriticalErrorVector)) {
        setVector(kBreakVector, farAddressOf(childBreak));
        setVector(kCriticalErrorVector, farReadFar(kParentCriticalError));
    }
    ~ChildHandlers() {
        setVector(kBreakVector, break_);
        setVector(kCriticalErrorVector, criticalError_);
    }

private:
    static FarPtr farReadFar(u16 pspOffset) {
        const FarPtr at{pspOffset, dataSegment()};
        return farReadFarPtr(at);
    }
    FarPtr break_;
    FarPtr criticalError_;
};

ChildEnd endOf(u8 type) {
    switch (type) {
    case 1: return ChildEnd::CtrlC;
    case 2: return ChildEnd::CriticalError;
    case 3: return ChildEnd::Resident;
    default: return ChildEnd::Normal;
    }
}
}  // namespace

ChildOutcome runChild(const char* path, const char* tail) {
    CommandTail commandTail{};
    u16 n = 0;
    for (; tail[n] != 0 && n < kMostTailChars; ++n) commandTail.text[n] = tail[n];
    commandTail.length = u8(n);
    commandTail.text[n] = char(kCarriageReturn);

    Fcb fcb1{}, fcb2{};
    parseInto(fcb2, parseInto(fcb1, commandTail.text));

    const ExecParameters parameters{0, farAddressOf(&commandTail), farAddressOf(&fcb1), farAddressOf(&fcb2)};
    u32 result;
    {
        ChildHandlers forTheChild;
        result = dosExec(path, &parameters);
    }
    if (result >> 16) return ChildOutcome{u16(result), ChildEnd::Normal, 0};
    const Regs end = dos(programRegs(kChildEnd));
    return ChildOutcome{0, endOf(end.ah()), end.al()};
}

bool fileExists(const char* path) {
    Regs r = programRegs(kGetAttributes);
    r.dx = u16(reinterpret_cast<usize>(path));
    r = dos(r);
    return (r.flags & kFlagCarry) == 0 && (r.cx & (kAttributeDirectory | kAttributeVolume)) == 0;
}

}  // namespace platform
