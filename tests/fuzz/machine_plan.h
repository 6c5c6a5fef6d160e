// The simulated PC of one case, drawn from its seed: which UARTs of which kind sit at the
// COM addresses, which multiport boards of which type carry how many, stress mode or not,
// and how the client describes the boards to the driver at the start.
#pragma once
#include <vector>

#include "sim/machine_description.h"
#include "tests/fuzz/seeded_random.h"

namespace fuzz {

// A UART as the hardware has it: where, on which IRQ, and on which board (or none).
struct UartSite {
    u16 base;
    u8 irq;
    int board;  // -1: a single port; 0 or 1: board A or B as the client describes them
};

struct BoardPlan {
    u8 type;
    u16 statusPort;
    u8 irq;
    u8 firstPort;  // the port number the client gives the board's first UART
    std::vector<u16> bases;
};

struct MachinePlan {
    sim::MachineDescription description;
    std::vector<UartSite> uarts;
    std::vector<BoardPlan> boards;  // board A first
    // Ports the client gives a UART address at the start, by port number (0: none).
    u16 portBase[34];
    int blocks;
};

MachinePlan planMachine(SeededRandom& random);

// 8 data bits, the interrupt vector and 8259 mask of IRQ n on the first controller.
constexpr u8 irqVector(u8 irq) { return u8(0x08 + irq); }
constexpr u8 irqMask(u8 irq) { return u8(~(1u << irq)); }

}  // namespace fuzz
