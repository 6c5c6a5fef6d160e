// KVTIME.COM: the tick timers and the break key on a real PC, and the machine given back
// however the program ends. The argument says how it ends:
//   (none)   kv_exit after the checks: all 256 vectors and the 8259 mask as before;
//   int23    INT 23h issued with COM1 open and both hooks in, as DOS issues it for Ctrl-C:
//            exit status 255, the status of an end no clean-up of the program's chose;
//   int24    INT 24h issued the same way, answered Abort in a call that may fail: DOS is
//            told Fail, and the program ends at its next DOS call, with status 255;
//   int24dos the same in a call that may not fail: everything back before DOS would free
//            the program from inside the call;
//   press    the break hook in, a real Ctrl-Break (the harness presses it): BreakRead sees
//            it and the program carries on through DOS calls to a normal end;
//   nohook   the driver loaded without the break hook, the same press: DOS ends the program
//            through INT 23h, and the batch goes on.
// In the last three the harness compares the vector table and the mask before and after.
#include "client/korvel.h"
#include "tests/dos/check.h"
#include "tests/dos/dos_calls.h"

using namespace platform;

extern "C" {
// The runtime's record of the INT 24h handler that chooses what a critical error comes to.
extern FarPtr oldInt24;
}

namespace {

constexpr u8 kCom1 = 0;
constexpr u8 kTickVector = 0x1C;
constexpr u8 kBreakVector = 0x1B;
constexpr FarPtr kBiosTicks{0x006C, 0x0040};
constexpr FarPtr kBiosBreakFlag{0x0071, 0x0040};
constexpr u8 kBreakPressed = 0x80;
// QEMU's debug console: a byte there asks the harness for a key press.
constexpr u16 kKeyRequestPort = 0xE9;
// A critical error on which every answer is allowed.
constexpr u16 kEveryAnswerAllowed = 0x3800;
constexpr u16 kNoFailAllowed = 0x3000;  // Ignore and Retry only
// The longest wait for a key the harness presses: about 5 s.
constexpr u16 kPressTicks = 91;

VectorTable before;
VectorTable after;
u8 maskBefore;

u16 biosTicks() { return farReadWord(kBiosTicks); }

// An INT 24h handler standing for the shell's, whose user answers Abort: mov al, 2; iret.
const u8 kAnswerAbort[] = {0xB0, 0x02, 0xCF};

u16 ticksOf(u16 waitCode, u16 dx) {
    const u16 start = biosTicks();
    const Regs r = service(waitCode, dx);
    const u16 ticks = u16(biosTicks() - start);
    if (r.ax != 0) printf("     the wait answered AX = %xh\n", r.ax);
    return ticks;
}

void checkTimers() {
    checkEqual("TickHookInstall: AL = 00h", service(0x1C01).al(), 0);
    check("TickHookInstall: INT 1Ch leads to the tick hook", getVector(kTickVector) == entryAddress(Entry::Tick));
    checkEqual("MainTimerSet 18: AX = 0000h with the hook in", service(0x1C03, 0, 18).ax, 0);
    const u16 main = ticksOf(0x1C06, 0);
    printf("figure: MainTimerWait of 18 lasted %u BIOS ticks\n", main);
    check("MainTimerWait of 18: 17 to 19 BIOS ticks", main >= 17 && main <= 19);
    checkEqual("PortTimerEnable port 5: AL = 00h", service(0x1C11, 5).al(), 0);
    service(0x1C13, 5, 3);
    const u16 port = ticksOf(0x1C16, 5);
    printf("figure: PortTimerWait of 3 lasted %u BIOS ticks\n", port);
    check("PortTimerWait of 3 on port 5: 2 to 4 BIOS ticks", port >= 2 && port <= 4);
    checkEqual("PortTimerWait on port 34: AX = 00FFh at once", service(0x1C16, 34).ax, 0x00FF);
}

// DOSBox's keyboard handler never issues INT 1Bh: the test issues it, with the BIOS's
// break flag set as a press sets it.
void checkBreakHook() {
    checkEqual("BreakHookInstall: AL = 00h", service(0x1B01).al(), 0);
    check("BreakHookInstall: INT 1Bh leads to the break hook", getVector(kBreakVector) == entryAddress(Entry::Break));
    for (int press = 0; press < 2; ++press) {
        farWriteByte(kBiosBreakFlag, kBreakPressed);
        Regs r = programRegs(0);
        softwareInterrupt(kBreakVector, r);
    }
    checkEqual("INT 1Bh: the hook takes bit 7 of the BIOS break flag down", farReadByte(kBiosBreakFlag) & kBreakPressed,
               0);
    checkEqual("BreakRead after two presses: 1", service(0x1B03).ax, 1);
    checkEqual("BreakRead again: 0", service(0x1B03).ax, 0);
}

void load(bool breakHook) {
    readVectorTable(before);
    maskBefore = inb(0x21);
    checkEqual("kv_entr: 0", u16(kv_entr(1)), 0);
    checkEqual("PortOpen: COM1 opens", service(0x1401, kCom1).al(), 0);
    checkEqual("TickHookInstall: AL = 00h", service(0x1C01).al(), 0);
    checkEqual("PortTimerEnable port 33: AL = 00h", service(0x1C11, 33).al(), 0);
    if (breakHook) checkEqual("BreakHookInstall: AL = 00h", service(0x1B01).al(), 0);
}

void checkGivenBack() {
    readVectorTable(after);
    check("all 256 vectors byte for byte as before kv_entr, INT 1Ch and 1Bh included", sameVectorTable(before, after));
    checkEqual("the 8259 mask as before", inb(0x21), maskBefore);
}

int endByExit() {
    readVectorTable(before);
    maskBefore = inb(0x21);
    checkEqual("kv_entr: 0", u16(kv_entr(1)), 0);
    checkEqual("PortOpen: COM1 opens", service(0x1401, kCom1).al(), 0);
    checkTimers();
    checkBreakHook();
    kv_exit();
    checkGivenBack();
    return checkSummary();
}

int endByInt23() {
    load(true);
    printf("INT 23h with COM1 open and both hooks in: the program ends here\n");
    Regs r = programRegs(0);
    softwareInterrupt(0x23, r);
    printf("FAIL the program went on after INT 23h\n");
    return 1;
}

// The runtime passes the question to the handler it found at start-up; here that one
// answers Abort. Where the call may fail, DOS is told Fail and the program ends once it is
// back: at the DOS call that prints the check.
int endByInt24() {
    load(true);
    oldInt24 = farAddressOf(kAnswerAbort);
    Regs r = programRegs(kEveryAnswerAllowed);
    softwareInterrupt(0x24, r);
    if (r.al() != 3) printf("FAIL INT 24h answered Abort where Fail is allowed: AL = %02Xh, not 03h\n", r.al());
    else printf("INT 24h answered Abort where Fail is allowed: DOS is told Fail; the program ends at this line\n");
    printf("FAIL the program went on after its next DOS call\n");
    return 1;
}

// Where it may not fail, DOS ends the program inside the call. Issued by the test, not DOS,
// the program goes on to show what it gave back.
int endByInt24InsideDos() {
    load(true);
    oldInt24 = farAddressOf(kAnswerAbort);
    Regs r = programRegs(kNoFailAllowed);
    softwareInterrupt(0x24, r);
    checkEqual("INT 24h answered Abort where Fail is not allowed: AL = 02h for DOS", r.al(), 2);
    checkGivenBack();
    return checkSummary();
}

// Bounded by the BIOS tick count, without DOS: the press comes when it comes.
bool breakSeenWithin(u16 ticks) {
    const u16 start = biosTicks();
    while (u16(biosTicks() - start) < ticks)
        if (service(0x1B03).ax == 1) return true;
    return false;
}

// INT 21h 0Bh (input status) is a call at which every DOS looks for Ctrl-C and Ctrl-Break.
void dosCalls(int n) {
    for (int i = 0; i < n; ++i) {
        Regs r = programRegs(0x0B00);
        softwareInterrupt(0x21, r);
    }
}

// What the BIOS put in the keyboard buffer for the press (0000h) is taken out.
void drainKeyboard() {
    for (int i = 0; i < 16; ++i) {
        Regs r = programRegs(0x0100);
        softwareInterrupt(0x16, r);
        if (r.flags & kFlagZero) return;
        r = programRegs(0x0000);
        softwareInterrupt(0x16, r);
    }
}

int endAfterPress() {
    load(true);
    outb(kKeyRequestPort, 1);
    check("Ctrl-Break: BreakRead sees the press", breakSeenWithin(kPressTicks));
    checkEqual("Ctrl-Break: the hook took bit 7 of the BIOS break flag down", farReadByte(kBiosBreakFlag) & kBreakPressed,
               0);
    drainKeyboard();
    dosCalls(200);
    checkEqual("Ctrl-Break: after 200 DOS calls the driver is still loaded, its tick hook in", service(0x1C00).ax, 1);
    checkEqual("BreakRead: 0 after the press was read", service(0x1B03).ax, 0);
    kv_exit();
    checkGivenBack();
    return checkSummary();
}

int endByPressWithoutHook() {
    load(false);
    printf("Ctrl-Break without the break hook: DOS ends the program at its next call\n");
    outb(kKeyRequestPort, 1);
    const u16 start = biosTicks();
    while (u16(biosTicks() - start) < kPressTicks) dosCalls(1);
    printf("FAIL no Ctrl-Break ended the program\n");
    return 1;
}

bool is(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

int programMain(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "";
    if (is(how, "int23")) return endByInt23();
    if (is(how, "int24")) return endByInt24();
    if (is(how, "int24dos")) return endByInt24InsideDos();
    if (is(how, "press")) return endAfterPress();
    if (is(how, "nohook")) return endByPressWithoutHook();
    return endByExit();
}
