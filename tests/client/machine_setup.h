// Things a client test puts in the simulated PC's memory before the program loads the driver.
#pragma once
#include <array>
#include <cstring>

#include "platform/host/pc.h"

namespace client_test {

// Handlers of other programs, in RAM no test otherwise uses. None of them has code placed
// behind it: a call into one is a loud failure, which shows that the client never calls them.
constexpr FarPtr kForeignHandler{0x0000, 0x9000};  // an IRET, no signature
constexpr FarPtr kResidentCopy{0x0000, 0x8000};    // starts as the driver's entry does

inline void placeForeignHandler(host::Pc& pc) {
    pc.memory().writeByte(kForeignHandler, 0xCF);
}

inline void placeResidentCopy(host::Pc& pc) {
    constexpr u8 kPrologue[4] = {0xEB, 0x02, 0x6A, 0xA6};
    for (u16 i = 0; i < 4; ++i) pc.memory().writeByte(kResidentCopy + i, kPrologue[i]);
}

inline void takeVectors(host::Pc& pc, u8 highest, u8 lowest, FarPtr handler) {
    for (int v = highest; v >= lowest; --v) pc.machine().cpu().setVector(u8(v), handler);
}

using VectorTable = std::array<u8, 1024>;

inline VectorTable vectorTable(host::Pc& pc) {
    VectorTable t;
    std::memcpy(t.data(), pc.memory().data(), t.size());
    return t;
}

// The far address the redirecting front below hands out in place of the driver's entry.
constexpr FarPtr kFrontEntry{0x0000, 0x7000};
constexpr FarPtr kFrontInt21{0x0010, 0x7000};

// A resident program that puts its own front before every handler a program sets on the
// vectors 41h to 7Fh: the driver then works through the front, but no vector shows the
// driver's signature.
struct RedirectingFront {
    host::Pc& pc;

    explicit RedirectingFront(host::Pc& p) : pc(p) {
        sim::Cpu& cpu = pc.machine().cpu();
        pc.memory().writeByte(kFrontEntry, 0xCF);
        pc.memory().writeByte(kFrontInt21, 0xCF);
        cpu.place(kFrontEntry, &front, this, "redirecting front");
        cpu.place(kFrontInt21, &int21, this, "redirecting INT 21h");
        cpu.setVector(0x21, kFrontInt21);
    }

    static void front(void* self, Regs& r) {
        host::Pc& pc = static_cast<RedirectingFront*>(self)->pc;
        pc.machine().passInterrupt(pc.entry(platform::Entry::Service), r);
    }
    static void int21(void* self, Regs& r) {
        host::Pc& pc = static_cast<RedirectingFront*>(self)->pc;
        const bool setsServiceVector = r.ah() == 0x25 && r.al() >= 0x41 && r.al() <= 0x7F;
        if (setsServiceVector && !(r.dx == 0 && r.ds == 0)) {
            r.dx = kFrontEntry.off;
            r.ds = kFrontEntry.seg;
        }
        pc.machine().passInterrupt(sim::Dos::kInt21Handler, r);
    }
};

}  // namespace client_test
