// What a simulated PC is built from. The default machine has a 16550A at 3F8h on IRQ4,
// nothing at 2F8h, and a full BIOS; the builders change one thing at a time:
//
//     auto d = MachineDescription::standard().withUart(0x2F8, 3, UartKind::U16450).withoutRomDivisorTable();
#pragma once
#include <vector>

#include "platform/platform.h"
#include "sim/scheduler.h"
#include "sim/uart.h"

namespace sim {

struct UartSpec {
    u16 base;
    u8 irq;
    UartKind kind;
    u8 quirks;  // quirk:: bits
};

// A multiport board: several UARTs on one IRQ, with a status register of one of seven kinds.
struct BoardSpec {
    u8 type;          // 2, 4, 6, 8, 0Ah, 0Ch or 0Eh: how the status register reports pending ports
    u16 statusPort;   // unused for type 8, which has none
    u8 irq;
    std::vector<u16> uartBases;
    UartKind kind = UartKind::U16550A;
    u8 quirks = 0;  // quirk:: bits of every UART on the board
};

struct MachineDescription {
    std::vector<UartSpec> uarts;
    std::vector<BoardSpec> boards;
    bool romDivisorTable = true;  // some BIOSes leave F000:E729 empty
    u32 heapLimit = 0x70000;      // bytes of DOS memory the program's heap may use
    // Stress mode: every CPU action where IF is 1 runs time on to the next device event and
    // delivers what it raised, so handlers cut into services at every possible point.
    bool stress = false;
    // A waiting loop that still spins when the machine's clock passes this is taken for a hang
    // and fails loudly; the longest wait the system knows, a full tick countdown, is an hour.
    Time watchdog = 2 * 3600 * kSecond;

    static MachineDescription standard() { return MachineDescription{}.withUart(0x3F8, 4); }
    // A machine with no serial hardware at all.
    static MachineDescription bare() { return MachineDescription{}; }

    MachineDescription& withUart(u16 base, u8 irq, UartKind kind = UartKind::U16550A, u8 quirks = 0) {
        uarts.push_back(UartSpec{base, irq, kind, quirks});
        return *this;
    }
    // Gives every UART described so far, single or on a board, these quirk:: bits too.
    MachineDescription& withQuirks(u8 quirks) {
        for (UartSpec& u : uarts) u.quirks |= quirks;
        for (BoardSpec& b : boards) b.quirks |= quirks;
        return *this;
    }
    MachineDescription& withoutUart(u16 base) {
        std::erase_if(uarts, [base](const UartSpec& u) { return u.base == base; });
        return *this;
    }
    MachineDescription& withBoard(BoardSpec b) {
        boards.push_back(std::move(b));
        return *this;
    }
    MachineDescription& withoutRomDivisorTable() {
        romDivisorTable = false;
        return *this;
    }
    MachineDescription& withHeapLimit(u32 bytes) {
        heapLimit = bytes;
        return *this;
    }
    MachineDescription& withWatchdog(Time limit) {
        watchdog = limit;
        return *this;
    }
    MachineDescription& withStress() {
        stress = true;
        return *this;
    }
};

}  // namespace sim
