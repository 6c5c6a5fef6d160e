// COM1 and COM2 of one DOSBox joined by a null-modem line (COM2 connects to COM1's TCP
// port): both single-port handlers, on IRQ 4 and IRQ 3, serving blocks sent each way at once.
#include "client/korvel.h"
#include "tests/dos/check.h"
#include "tests/dos/dos_calls.h"
#include "tests/dos/exchange.h"
#include "tests/dos/stack_use.h"

using namespace platform;

namespace {

constexpr u8 kCom1 = 0;
constexpr u8 kCom2 = 1;
constexpr u8 kCom2Vector = 0x0B;
constexpr int kPoolBlocks = 16;
constexpr u16 kBlockLength = kSendBlockLength;

VectorTable before;
VectorTable after;
u8 blocks[2][kBlockLength];
u8 received[2][kBlockLength];

// Until COM2 has connected, what COM1 sends is lost: repeat a byte until it comes through.
bool lineUp(u8 from, u8 to) {
    Deadline overall(18 * 10);
    while (!overall.passed()) {
        bios(from, 0x01, kReady);
        Deadline answer(3);
        while (!answer.passed()) {
            if ((bios(to, 0x03).ah() & 0x01) != 0 && bios(to, 0x02).al() == kReady) return true;
        }
    }
    return false;
}

void setUp(u8 port) {
    checkEqual("PortOpen", service(0x1401, port).al(), 0);
    checkEqual("FifoOn: trigger 14", service(0x142A, port, 0xC7).ax, 1);
    service(0x1425, port, 0x03);
}

void checkBothWays() {
    const u8 ports[2] = {kCom1, kCom2};
    for (int i = 0; i < 2; ++i) {
        for (u16 j = 0; j < kBlockLength; ++j) blocks[i][j] = exchangeByte(i + 1, j);
    }
    bool started = true;
    for (int i = 0; i < 2; ++i) {
        Regs r = service(0x1412, ports[i], kBlockLength, u16(reinterpret_cast<usize>(blocks[i])), dataSegment());
        started = started && r.ax == 0;
    }
    check("SendBlock: COM1 and COM2 each start a block of 4000 bytes", started);

    u16 got[2] = {0, 0};
    Deadline d(18 * 10);
    while ((got[0] < kBlockLength || got[1] < kBlockLength) && !d.passed()) {
        for (int i = 0; i < 2; ++i) {
            u16 want = u16(kBlockLength - got[i]);
            u16 n = service(0x1415, ports[1 - i], want, u16(reinterpret_cast<usize>(received[i] + got[i])),
                            dataSegment())
                        .ax;
            got[i] = u16(got[i] + (n <= want ? n : 0));
        }
    }
    checkEqual("ReadBlock: COM2 has all of COM1's block", got[0], kBlockLength);
    check("ReadBlock: in order", inOrder(received[0], got[0], 1));
    checkEqual("ReadBlock: COM1 has all of COM2's block", got[1], kBlockLength);
    check("ReadBlock: in order", inOrder(received[1], got[1], 2));
    check("SendCount: both sends ended", service(0x1413, kCom1).ax == 0 && service(0x1413, kCom2).ax == 0);
}

}  // namespace

int programMain() {
    stackPaint();
    readVectorTable(before);
    u8 mask = inb(0x21);
    FarPtr com2Old = getVector(kCom2Vector);
    checkEqual("kv_entr: 0 for a pool of 16 blocks", u16(kv_entr(kPoolBlocks)), 0);
    checkGroup("COM1");
    setUp(kCom1);
    checkGroup("COM2");
    setUp(kCom2);
    checkGroup(nullptr);
    check("IRQ 3: held by the driver while COM2 is open", getVector(kCom2Vector) == entryAddress(Entry::Com2));
    bool up = lineUp(kCom1, kCom2) && lineUp(kCom2, kCom1);
    check("line: a byte gets through each way", up);
    if (up) {
        // A ready byte repeated while the line came up may still be on its way: drop it.
        Deadline settle(2);
        while (!settle.passed()) {
        }
        service(0x140E, kCom1);
        service(0x140E, kCom2);
        checkBothWays();
    }
    checkEqual("PortClose: COM2 closes", service(0x1402, kCom2).ax, 0);
    check("PortClose: IRQ 3's vector given back", getVector(kCom2Vector) == com2Old);
    // COM1 stays open: kv_exit closes it.
    kv_exit();
    checkEqual("kv_exit: the 8259 mask as before", inb(0x21), mask);
    checkEqual("kv_exit: no interrupt left in service at the 8259", inService(), 0);
    readVectorTable(after);
    check("kv_exit: all 256 vectors byte for byte as before kv_entr", sameVectorTable(before, after));
    stackReport();
    return checkSummary();
}
