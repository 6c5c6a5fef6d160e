#include "programs/kvrun/port_setup.h"

#include "client/korvel.h"
#include "contract/port_record.h"
#include "contract/results.h"

namespace {

// FIFO on, both emptied, an interrupt at 8 bytes: half the FIFO is left for the time the
// handler takes to come, about 0.7 ms at 115200 baud.
constexpr u8 kFifoTrigger8 = 0x87;

constexpr u8 kPicMaskPort = 0x21;
constexpr int kUartAnswers = 0;

// The driver compares the low word of the count with the water marks as signed numbers: a
// count past 32767 would read as below the XON mark. The XOFF mark stays low enough that
// what the peer still sends after it cannot carry the count there.
constexpr u32 kMostHighWater = 24 * 1024;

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

PortRecord recordOf(u8 port) {
    FarPtr at;
    kv_recaddr(port, &at.off, &at.seg);
    return readPortRecord(at);
}

// XOFF when three quarters of the pool is full, XON again at a third of that: a quarter is
// left for what the peer sends before the XOFF reaches it.
void enableXonXoff(u8 port, int blocks) {
    u32 high = u32(blocks) * (kChainBlockEnd - kChainDataStart) * 3 / 4;
    if (high > kMostHighWater) high = kMostHighWater;
    call(kvcode::FlowEnable, port, u16(high), u16(high / 3), flowReceiveSide | flowTransmitSide);
}

}  // namespace

PortSetup openPort(const RunOptions& o, int blocks) {
    if (kv_status(o.port) != kUartAnswers) return PortSetup::NoUart;
    // Opening leaves the line alone: it is set first, which also asks the driver the rate.
    if (kv_line(o.port, o.rate, o.lineBits) != 0) return PortSetup::NoRate;
    const PortRecord rec = recordOf(o.port);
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
    call(kvcode::FifoOn, o.port, kFifoTrigger8);
    if (o.flow == FlowControl::XonXoff) enableXonXoff(o.port, blocks);
    return PortSetup::Ready;
}

void closePort(const RunOptions& o) {
    call(kvcode::PortClose, o.port);
    if (!fifoWasOn) call(kvcode::FifoOff, o.port);
    platform::InterruptsOff off;
    const u8 mask = platform::inb(kPicMaskPort);
    platform::outb(kPicMaskPort, u8((mask & ~portIrqBit) | savedMaskBit));
}
