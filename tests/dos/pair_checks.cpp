// COM1 and COM2 of one DOSBox joined by a null-modem line (COM2 connects to COM1's TCP
// port), blocks sent each way at once: first as the single ports 0 and 1 with their own
// handlers on IRQ 4 and IRQ 3, then the same two UARTs as the ports of two boards of type
// 8 (no status register: the board handler polls its ports' IIRs) on the same IRQs.
#include "client/korvel.h"
#include "tests/dos/check.h"
#include "tests/dos/dos_calls.h"
#include "tests/dos/exchange.h"
#include "tests/dos/stack_use.h"

using namespace platform;

namespace {

constexpr int kPoolBlocks = 16;
constexpr u16 kBlockLength = kSendBlockLength;
// Index 0 is COM1 and index 1 is COM2 in each two-element array here. The first 8259 maps IRQ n to
// vector 8 + n, so IRQ 4 gives 0x0C and IRQ 3 gives 0x0B.
constexpr u8 kVectors[2] = {0x0C, 0x0B};

// Board A on IRQ 4 from port 2 (COM1's UART), board B on IRQ 3 from port 3 (COM2's).
constexpr u8 kBoardPorts[2] = {2, 3};
constexpr u16 kBases[2] = {0x3F8, 0x2F8};
// One clear bit for the board's own IRQ: 0xEF clears bit 4, 0xF7 clears bit 3.
constexpr u8 kMasks[2] = {0xEF, 0xF7};
constexpr u16 kTypeNoStatus = 8;

struct Round {
    const char* name;
    u8 ports[2];
    Entry handlers[2];
};
// The order matters: programMain takes the entry at index 1 as the last round and leaves its first
// port for kv_exit.
const Round kRounds[] = {
    {"single ports", {0, 1}, {Entry::Com1, Entry::Com2}},
    {"board ports", {kBoardPorts[0], kBoardPorts[1]}, {Entry::BoardA, Entry::BoardB}},
};

VectorTable before;
VectorTable after;
// Static, so that an offset with dataSegment() addresses them, and so that a block stays in place
// while its send goes on after SendBlock has returned.
u8 blocks[2][kBlockLength];
u8 received[2][kBlockLength];

// Runs after kv_entr and before the round that opens ports 2 and 3. kv_bdfirst gets twice the port
// number: 4 for board A, 6 for board B.
void describeBoards() {
    for (int b = 0; b < 2; ++b) {
        kv_bdtype(b, kTypeNoStatus);
        kv_bdfirst(b, u16(kBoardPorts[b] * 2));
        kv_bdpoll(b, 1);
        kv_bdvector(b, kVectors[b]);
        kv_bdmask(b, kMasks[b]);
        kv_setbase(kBoardPorts[b], kBases[b]);
    }
}

void setUp(const Round& round) {
    bool opened = true, fifo = true, held = true;
    for (int i = 0; i < 2; ++i) {
        // The && skips the remaining opens once one has failed; the calls below still run for both
        // ports.
        opened = opened && service(0x1401, round.ports[i]).al() == 0;
        fifo = fifo && service(0x142A, round.ports[i], 0xC7).ax == 1;
        service(0x1425, round.ports[i], 0x03);
        held = held && getVector(kVectors[i]) == entryAddress(round.handlers[i]);
    }
    check("PortOpen: both open", opened);
    check("FifoOn: both FIFOs on at trigger 14", fifo);
    check("IRQ 4 and IRQ 3: held by the handlers of these ports", held);
}

void checkBothWays(const Round& round) {
    for (int i = 0; i < 2; ++i) {
        // Seeds 1 and 2 make the two blocks differ, so a port that reads back its own data fails
        // the order check.
        for (u16 j = 0; j < kBlockLength; ++j) blocks[i][j] = exchangeByte(i + 1, j);
    }
    bool started = true;
    for (int i = 0; i < 2; ++i) {
        Regs r = service(0x1412, round.ports[i], kBlockLength, u16(reinterpret_cast<usize>(blocks[i])),
                         dataSegment());
        started = started && r.ax == 0;
    }
    check("SendBlock: each port starts a block of 4000 bytes", started);

    u16 got[2] = {0, 0};
    Deadline d(18 * 10);
    // The deadline turns a lost byte into failed checks below instead of an endless loop.
    while ((got[0] < kBlockLength || got[1] < kBlockLength) && !d.passed()) {
        for (int i = 0; i < 2; ++i) {
            u16 want = u16(kBlockLength - got[i]);
            // received[i] holds what port i sent, so it is read from the other port, 1 - i, and
            // appended after the bytes already there.
            u16 n = service(0x1415, round.ports[1 - i], want, u16(reinterpret_cast<usize>(received[i] + got[i])),
                            dataSegment())
                        .ax;
            // A result above the request counts as no bytes. With 3990 of 4000 read, want is 10
            // and a return of 0xFFFF adds 0, so got never passes the block length and want cannot
            // wrap.
            got[i] = u16(got[i] + (n <= want ? n : 0));
        }
    }
    checkEqual("ReadBlock: COM2 has all of COM1's block", got[0], kBlockLength);
    check("ReadBlock: in order", inOrder(received[0], got[0], 1));
    checkEqual("ReadBlock: COM1 has all of COM2's block", got[1], kBlockLength);
    check("ReadBlock: in order", inOrder(received[1], got[1], 2));
    check("SendCount: both sends ended",
          service(0x1413, round.ports[0]).ax == 0 && service(0x1413, round.ports[1]).ax == 0);
}


}  // namespace

int programMain() {
    stackPaint();
    readVectorTable(before);
    // Mask and vectors are saved before kv_entr, as the state that the closes and kv_exit must
    // restore.
    u8 mask = inb(0x21);
    FarPtr old[2] = {getVector(kVectors[0]), getVector(kVectors[1])};
    checkEqual("kv_entr: 0 for a pool of 16 blocks", u16(kv_entr(kPoolBlocks)), 0);
    describeBoards();
    bool up = false;
    for (const Round& round : kRounds) {
        checkGroup(round.name);
        setUp(round);
        // Once the line has worked both ways it is not probed again; after a failure the next
        // round tries anew, and the exchange is skipped meanwhile.
        if (!up) {
            up = lineUp(round.ports[0], round.ports[1]) && lineUp(round.ports[1], round.ports[0]);
            check("line: a byte gets through each way", up);
        }
        if (up) {
            // Flushed in each round before the exchange, since one stray byte ahead of a block
            // would shift the order check.
            for (u8 port : round.ports) flushAfterLineUp(port);
            checkBothWays(round);
        }
        // The last round's first port stays open: kv_exit closes it.
        bool last = &round == &kRounds[1];
        checkEqual("PortClose: the second port closes", service(0x1402, round.ports[1]).ax, 0);
        check("PortClose: IRQ 3's vector given back", getVector(kVectors[1]) == old[1]);
        // The first round must free both vectors, because the board handlers take over the same
        // IRQs in the next one.
        if (!last) {
            checkEqual("PortClose: the first port closes", service(0x1402, round.ports[0]).ax, 0);
            check("PortClose: IRQ 4's vector given back", getVector(kVectors[0]) == old[0]);
        }
    }
    checkGroup(nullptr);
    kv_exit();
    checkEqual("kv_exit: the 8259 mask as before", inb(0x21), mask);
    checkEqual("kv_exit: no interrupt left in service at the 8259", inService(), 0);
    readVectorTable(after);
    check("kv_exit: all 256 vectors byte for byte as before kv_entr", sameVectorTable(before, after));
    stackReport();
    return checkSummary();
}
