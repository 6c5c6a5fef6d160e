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

}  // namespace client_test
