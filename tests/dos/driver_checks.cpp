// The driver in DOSBox, as a program uses it: loaded and found through the client library,
// called through its service interrupt and INT 14h, exchanging blocks on COM1 with the
// host peer at the other end of a null-modem line, and the machine left as it was found.
#include "client/korvel.h"
#include "tests/dos/check.h"
#include "tests/dos/dos_calls.h"
#include "tests/dos/exchange.h"
#include "tests/dos/stack_use.h"

using namespace platform;

namespace {

constexpr u8 kCom1Vector = 0x0C;
constexpr u8 kCom1 = 0;
constexpr int kPoolBlocks = 8;

VectorTable before;
VectorTable after;
u8 sendBuffer[1 + kSendBlockLength];
u8 readBuffer[kReadBlockLength];

// The loader's rule: the highest vector from 7Fh down to 41h whose two words are 0. Which
// one that is depends on the BIOS (7Fh in DOSBox, 79h under SeaBIOS); 0 when none is.
u8 highestFreeVector() {
    for (u8 v = 0x7F; v >= 0x41; --v)
        if (isNull(getVector(v))) return v;
    return 0;
}

void checkLoading() {
    const u8 want = highestFreeVector();
    checkEqual("kv_entr: 0 for a pool of 8 blocks", u16(kv_entr(kPoolBlocks)), 0);
    FarPtr handler = getVector(want);
    checkEqual("kv_entr: the driver is found on the highest vector from 7Fh down that was free", u16(kv_vector),
               want);
    check("kv_entr: that vector leads to the service entry, signed 6Ah A6h at offset 2",
          want != 0 && handler == entryAddress(Entry::Service) && farReadByte(handler + 2) == 0x6A &&
              farReadByte(handler + 3) == 0xA6);
    RegBlock info{0x0000, 0, 0, 0};
    kv_call(u8(kv_vector), info);
    check("DriverInfo: AX = 0400h, BX = CX = 8 blocks, all free",
          info.ax == 0x0400 && info.bx == kPoolBlocks && info.cx == kPoolBlocks);
    check("INT 14h: held by the driver once it has started", getVector(kInt14) == entryAddress(Entry::Int14));
    checkEqual("kv_entr: a second call returns -4", u16(kv_entr(kPoolBlocks)), u16(-4));
}

void checkUnknownCode() {
    const struct {
        const char* name;
        u16 flags;
    } cases[] = {
        {"unknown code 1499h: every register and the carry flag come back as given (CF = 1)", kFlagCarry},
        {"unknown code 1499h: every register and the carry flag come back as given (CF = 0)", 0},
    };
    for (const auto& c : cases) {
        Regs in{};
        in.ax = 0x1499;
        in.bx = 0xB1B2;
        in.cx = 0xC1C2;
        in.dx = 0xD1D2;
        in.si = 0x5152;
        in.di = 0xD3D4;
        in.bp = 0xB3B4;
        in.ds = in.es = dataSegment();
        in.flags = u16((saveFlags() & ~kFlagCarry) | c.flags);
        Regs r = in;
        softwareInterrupt(u8(kv_vector), r);
        check(c.name, r.ax == in.ax && r.bx == in.bx && r.cx == in.cx && r.dx == in.dx && r.si == in.si &&
                          r.di == in.di && r.bp == in.bp && r.ds == in.ds && r.es == in.es &&
                          (r.flags & kFlagCarry) == c.flags);
    }
}

// A service that ran comes back with the caller's flags, interrupts off included, whatever
// its handler left in them: the carry and zero flags set, interrupts off.
void checkCallerFlags() {
    constexpr u16 kGiven = kFlagCarry | kFlagZero;
    Regs r{};
    r.ax = 0x0000;
    r.ds = r.es = dataSegment();
    r.flags = u16((saveFlags() & ~kFlagInterrupt) | kGiven);
    softwareInterrupt(u8(kv_vector), r);
    check("DriverInfo with CF = ZF = 1 and interrupts off: those flags come back so",
          r.ax == 0x0400 && (r.flags & (kGiven | kFlagInterrupt)) == kGiven);
}

// Stands for the BIOS's INT 14h while the driver runs, so that what is passed on is known
// by its answer: mov bx, dx; mov ax, 0B105h; iret.
const u8 kFakeBios[] = {0x89, 0xD3, 0xB8, 0x05, 0xB1, 0xCF};
constexpr u16 kFakeBiosAnswer = 0xB105;

void checkPassedOn() {
    const struct {
        const char* name;
        u16 port;
    } cases[] = {
        {"INT 14h: COM2, not open, is passed on to the previous handler", 1},
        {"INT 14h: port 40, beyond the table, is passed on to the previous handler", 40},
    };
    for (const auto& c : cases) {
        Regs r = bios(u8(c.port), 0x03);
        check(c.name, r.ax == kFakeBiosAnswer && r.bx == c.port);
    }
}

// DOSBox drops what is sent before the peer connects: repeat the ready byte until it answers.
bool peerReady() {
    Deadline overall(18 * 20);
    while (!overall.passed()) {
        bios(kCom1, 0x01, kReady);
        Deadline answer(4);
        while (!answer.passed()) {
            if ((bios(kCom1, 0x03).ah() & 0x01) != 0) return bios(kCom1, 0x02).al() == kAnswer;
        }
    }
    return false;
}

bool sendCompletes() {
    Deadline d(18 * 10);
    while (service(0x1413, kCom1).ax != 0) {
        if (d.passed()) return false;
    }
    return true;
}

u16 readBlockAll() {
    u16 got = 0;
    Deadline d(18 * 10);
    while (got < kReadBlockLength && !d.passed()) {
        Regs r = service(0x1415, kCom1, u16(kReadBlockLength - got), u16(reinterpret_cast<usize>(readBuffer + got)),
                         dataSegment());
        if (r.ax > kReadBlockLength - got) {
            printf("     ReadBlock stored %u bytes of %u asked\n", r.ax, kReadBlockLength - got);
            break;
        }
        got = u16(got + r.ax);
    }
    return got;
}

void checkBlockExchange() {
    sendBuffer[0] = kBlockMarker;
    for (u16 i = 0; i < kSendBlockLength; ++i) sendBuffer[1 + i] = exchangeByte(kSendBlockSeed, i);
    Regs r = service(0x1412, kCom1, sizeof sendBuffer, u16(reinterpret_cast<usize>(sendBuffer)), dataSegment());
    checkEqual("SendBlock: a block of 4001 bytes starts", r.ax, 0);
    check("SendCount: the send counts down to 0", sendCompletes());
    u16 got = readBlockAll();
    checkEqual("ReadBlock: the peer's 3000 bytes arrive complete", got, kReadBlockLength);
    check("ReadBlock: and in order", inOrder(readBuffer, got, kReadBlockSeed));
}

void checkBiosExchange() {
    auto send = [](u8 byte) { return (bios(kCom1, 0x01, byte).ah() & 0x80) == 0; };
    bool sent = send(kBiosMarker);
    for (u16 i = 0; i < kBiosLength && sent; ++i) sent = send(exchangeByte(kBiosSendSeed, i));
    check("INT 14h AH=01h: 300 bytes sent without a time-out", sent);
    u16 got = 0;
    for (; got < kBiosLength; ++got) {
        Regs r = bios(kCom1, 0x02);
        if (r.ah() & 0x80) break;
        readBuffer[got] = r.al();
    }
    checkEqual("INT 14h AH=02h: the peer's 300 bytes arrive complete", got, kBiosLength);
    check("INT 14h AH=02h: and in order", inOrder(readBuffer, got, kBiosReceiveSeed));
}

// DOSBox sends in batches: the program must not end before the last byte has left.
void confirmEnd() {
    bios(kCom1, 0x01, kDone);
    Regs r = bios(kCom1, 0x02);
    check("peer: confirms the end of the exchange", (r.ah() & 0x80) == 0 && r.al() == kAnswer);
}

// The same exchange with the receive FIFO at its highest trigger (the character time-out
// brings in each block's tail) and with the FIFO off (an interrupt for every byte).
void checkExchange() {
    checkEqual("PortOpen: COM1 opens", service(0x1401, kCom1).al(), 0);
    const struct {
        const char* name;
        u16 code;
        u16 fcr;
    } rounds[] = {
        {"FIFO at trigger 14", 0x142A, 0xC7},
        {"FIFO off", 0x1429, 0},
    };
    bool ready = false;
    for (const auto& round : rounds) {
        checkGroup(round.name);
        checkEqual("FifoOn/FifoOff: COM1's UART has a FIFO", service(round.code, kCom1, round.fcr).ax, 1);
        // Line byte 03h: divisor from entry 0 (115200 baud with 1425h), 8 data bits, no parity, 1 stop bit.
        service(0x1425, kCom1, 0x03);
        checkEqual("LineInit115200: 8N1 in the line control register", inb(0x3F8 + 3), 0x03);
        if (!ready) {
            ready = peerReady();
            check("peer: answers the ready byte", ready);
            if (!ready) break;
        }
        checkBlockExchange();
        checkBiosExchange();
    }
    checkGroup(nullptr);
    if (!ready) return;
    confirmEnd();
    // COM1 is left open: kv_exit must close it and give its vector back.
    check("IRQ 4: held by the driver while COM1 is open", getVector(kCom1Vector) == entryAddress(Entry::Com1));
}

}  // namespace

int programMain() {
    stackPaint();
    u8 mask = inb(0x21);
    FarPtr realBios = getVector(kInt14);
    setVector(kInt14, farAddressOf(kFakeBios));
    FarPtr int14 = getVector(kInt14);
    readVectorTable(before);
    checkLoading();
    checkUnknownCode();
    checkCallerFlags();
    checkPassedOn();
    checkExchange();
    bool sendsDone = sendCompletes();
    kv_exit();
    check("kv_exit: the last send had ended", sendsDone);
    check("kv_exit: INT 14h given back", getVector(kInt14) == int14);
    checkEqual("kv_exit: the 8259 mask as before", inb(0x21), mask);
    checkEqual("kv_exit: no interrupt left in service at the 8259", inService(), 0);
    readVectorTable(after);
    check("kv_exit: all 256 vectors byte for byte as before kv_entr", sameVectorTable(before, after));
    setVector(kInt14, realBios);
    stackReport();
    return checkSummary();
}
