/*
 * Ports map to devices through an index, so setPresent() can empty a slot while the port claims
 * stay.
 */
#include "sim/io_bus.h"

#include "sim/fail.h"

namespace sim {

void IoBus::attach(IoDevice& device, u16 first, u16 count) {
    // Indexes are one byte and 0 means no device, which leaves room for 255.
    if (devices_.size() == 0x100) fail("too many I/O devices");
    u8 index = u8(devices_.size());
    devices_.push_back(&device);
    attached_.push_back(&device);
    for (u32 p = first; p < u32(first) + count; ++p) {
        if (owner_[u16(p)] != 0) fail("two devices claim I/O port %04Xh", unsigned(p));
        owner_[u16(p)] = index;
    }
}

void IoBus::setPresent(IoDevice& device, bool present) {
    for (usize i = 1; i < attached_.size(); ++i)
        if (attached_[i] == &device) devices_[i] = present ? &device : nullptr;
}

}  // namespace sim
