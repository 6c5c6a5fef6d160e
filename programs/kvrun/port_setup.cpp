#include "programs/kvrun/port_setup.h"

#include "client/korvel.h"
#include "contract/port_record.h"
#include "contract/results.h"
#include "programs/kvrun/flow_marks.h"

namespace {

// FIFO on, both emptied, an interrupt at 8 bytes: half the FIFO is left for the time the
// handler takes to come, about 0.7 ms at 115200 baud.
constexpr u8 kFifoTrigger8 = 0x87;

constexpr u8 kPicMaskPort = 0x21;
constexpr int kUartAnswers = 0;

// The interrupt identification register: bits 7-6 set while the FIFO is on.
constexpr u16 kIir = 2;
constexpr u8 kFifoEnabled = 0xC0;

// What the port was before KVRUN took it, to be put back.
u8 savedMaskBit = 0;
u8 portIrqBit = 0;
bool fifoWasOn = false;

RegBlock call(u16 function, u8 port, u16 cx = 0, u16 bx = 0, u8 dh = 0) {
    RegBlock regs{function, bx, cx, makeWord(dh, port)};
    kv_call(u8(kv_vector), regs);
    return regs;
}

FarPtr recordAt(u8 port) {
    FarPtr at;
    kv_recaddr(port, &at.off, &at.seg);
    return at;
}

// The room first: the driver holds the peer by it from the first byte on.
void enableXonXoff(u8 port, const FlowMarks& marks) {
    const FarPtr room = fieldAt(recordAt(port), offsetof(PortRecord, rxRoom));
    kv_pokeb(room, lowByte(marks.room));
    kv_pokeb(room + 1, highByte(marks.room));
    call(kvcode::FlowEnable, port, marks.high, marks.low, flowReceiveSide | flowTransmitSide);
}

}  // namespace

PortSetup openPort(const RunOptions& o, int blocks) {
    if (kv_status(o.port) != kUartAnswers) return PortSetup::NoUart;
    // Opening leaves the line alone: it is set first, which also asks the driver the rate.
    if (kv_line(o.port, o.rate, o.lineBits) != 0) return PortSetup::NoRate;
    FlowMarks marks{};
    if (o.flow == FlowControl::XonXoff && !flowMarksFor(o.rate, blocks, marks)) return PortSetup::PoolTooSmall;
    const PortRecord rec = readPortRecord(recordAt(o.port));
    // The bit of the 8259 mask that the port's open clears and its close sets.
    portIrqBit = u8(~rec.picMask);
    savedMaskBit = platform::inb(kPicMaskPort) & portIrqBit;
    // A BIOS-polling program run after KVRUN expects the FIFO as it was: DOSBox's INT 14h,
    // for one, stops receiving for good at its first overrun with the FIFO on.
    fifoWasOn = (kv_inb(u16(rec.base + kIir)) & kFifoEnabled) == kFifoEnabled;
    const u8 handshake = o.flow == FlowControl::Cts ? handshakeCts : 0;
    const u8 opened = lowByte(call(kvcode::PortOpen, o.port, handshake).ax);
    if (opened == kNoBlock) return PortSetup::NoBlock;
    if (opened != kDone) return PortSetup::Refused;
    // A program on the line finds the terminal ready, whatever the flow control.
    call(kvcode::DtrOn, o.port);
    call(kvcode::RtsOn, o.port);
    if (o.fifo) call(kvcode::FifoOn, o.port, kFifoTrigger8);
    else call(kvcode::FifoOff, o.port);
    if (o.flow == FlowControl::XonXoff) enableXonXoff(o.port, marks);
    return PortSetup::Ready;
}

void closePort(const RunOptions& o) {
    call(kvcode::PortClose, o.port);
    if (!fifoWasOn && o.fifo) call(kvcode::FifoOff, o.port);
    if (fifoWasOn && !o.fifo) call(kvcode::FifoOn, o.port, kFifoTrigger8);
    platform::InterruptsOff off;
    const u8 mask = platform::inb(kPicMaskPort);
    platform::outb(kPicMaskPort, u8((mask & ~portIrqBit) | savedMaskBit));
}
