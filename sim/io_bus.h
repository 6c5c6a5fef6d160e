// The PC's I/O address space: each port belongs to at most one device. A port with no device
// reads FFh and drops writes, as an empty ISA bus does; the dropped writes are counted.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace sim {

class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual u8 read(u16 port) = 0;
    virtual void write(u16 port, u8 value) = 0;
    // A device that answers a word-wide input as one access (a board's 16-bit status register)
    // overrides this; others are read as two byte accesses, low port first.
    virtual u16 readWord(u16 port) { return makeWord(read(u16(port + 1)), read(port)); }
};

class IoBus {
public:
    IoBus() {
        owner_.fill(0);
        devices_.push_back(nullptr);
        attached_.push_back(nullptr);
    }

    // Claims ports [first, first + count) for `device`; overlapping claims are a build fault.
    void attach(IoDevice& device, u16 first, u16 count);

    u8 read(u16 port) {
        IoDevice* d = devices_[owner_[port]];
        return d ? d->read(port) : 0xFF;
    }
    u16 readWord(u16 port) {
        IoDevice* d = devices_[owner_[port]];
        if (d && owner_[u16(port + 1)] == owner_[port]) return d->readWord(port);
        return makeWord(read(u16(port + 1)), read(port));
    }
    void write(u16 port, u8 value) {
        IoDevice* d = devices_[owner_[port]];
        if (d)
            d->write(port, value);
        else
            ++droppedWrites_;
    }

    // A device pulled off the bus and put back (a card that loses contact): while absent its
    // ports read FFh and drop writes, as if nothing were there; its state stays as it was.
    void setPresent(IoDevice& device, bool present);

    bool occupied(u16 port) const { return owner_[port] != 0; }
    u32 droppedWrites() const { return droppedWrites_; }

private:
    std::array<u8, 0x10000> owner_;  // index into devices_; 0 is "no device"
    std::vector<IoDevice*> devices_;   // null while absent
    std::vector<IoDevice*> attached_;  // what each index was attached as
    u32 droppedWrites_ = 0;
};

}  // namespace sim
