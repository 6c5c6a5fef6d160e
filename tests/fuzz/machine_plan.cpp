#include "tests/fuzz/machine_plan.h"

namespace fuzz {

namespace {

using sim::UartKind;

constexpr UartKind kKinds[] = {UartKind::U8250, UartKind::U16450, UartKind::U16550A};
constexpr u8 kBoardTypes[] = {2, 4, 6, 8, 0x0A, 0x0C, 0x0E};

// How many UARTs a board of each type can report.
u32 mostUarts(u8 type) {
    switch (type) {
    case 2: return 4;
    case 0x0E: return 2;
    default: return 6;
    }
}

struct SingleSite {
    u16 base;
    u8 irq;
    u32 percent;  // how often the machine has it
};
constexpr SingleSite kSingles[] = {{0x3F8, 4, 90}, {0x2F8, 3, 70}, {0x3E8, 4, 20}, {0x2E8, 3, 20}};

// Board A's UARTs from 200h, board B's from 240h; their status registers at 1A0h and 1A8h.
constexpr u16 kBoardBases[2] = {0x200, 0x240};
constexpr u16 kStatusPorts[2] = {0x1A0, 0x1A8};
constexpr u8 kBoardIrqs[] = {2, 5, 7};

}  // namespace

MachinePlan planMachine(SeededRandom& random) {
    MachinePlan plan{};
    plan.description = sim::MachineDescription::bare();
    if (random.oneIn(4)) plan.description.withStress();
    if (random.oneIn(4)) plan.description.withoutRomDivisorTable();
    plan.blocks = int(random.between(1, 12));

    for (const SingleSite& s : kSingles) {
        if (!random.percent(s.percent)) continue;
        plan.description.withUart(s.base, s.irq, random.pick(kKinds));
        plan.uarts.push_back(UartSite{s.base, s.irq, -1});
    }
    plan.portBase[0] = 0x3F8;
    plan.portBase[1] = 0x2F8;

    // COM3 and COM4, when present, are given to ports 2 and 3 as single ports.
    u8 nextPort = 2;
    for (const UartSite& u : plan.uarts) {
        if (u.base == 0x3E8 || u.base == 0x2E8) plan.portBase[nextPort++] = u.base;
    }

    const u32 boardCount = random.below(3);
    u8 firstIrq = 0xFF;
    for (u32 b = 0; b < boardCount; ++b) {
        BoardPlan board{};
        board.type = random.pick(kBoardTypes);
        board.statusPort = kStatusPorts[b];
        do board.irq = random.pick(kBoardIrqs);
        while (board.irq == firstIrq);
        firstIrq = board.irq;
        board.firstPort = nextPort;
        const u32 n = random.between(1, mostUarts(board.type));
        for (u32 k = 0; k < n; ++k) {
            const u16 base = u16(kBoardBases[b] + 8 * k);
            board.bases.push_back(base);
            plan.portBase[nextPort++] = base;
            plan.uarts.push_back(UartSite{base, board.irq, int(b)});
        }
        plan.description.withBoard(
            {.type = board.type, .statusPort = board.statusPort, .irq = board.irq, .uartBases = board.bases,
             .kind = random.pick(kKinds)});
        plan.boards.push_back(board);
    }
    // Now and then a machine of broken 16550As, whose time-out outlives a FIFO switched off:
    // their ports are silenced and marked, and the rest of the machine goes on.
    if (random.oneIn(6)) plan.description.withQuirks(sim::quirk::kTimeoutStuckAfterFifoOff);
    return plan;
}

}  // namespace fuzz
