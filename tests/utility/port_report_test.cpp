// The port report program, run as a whole on simulated PCs: its exact output and status,
// and the machine it leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/client/machine_setup.h"

using namespace client_test;

namespace {

constexpr const char* kInstalled = "Installed";
constexpr const char* kNotInstalled = "Supported by KORVEL but not installed";

std::string report(const char* com1, const char* com2to4) {
    std::string out = std::string(" COM1 is ") + com1 + "\n";
    for (int n = 2; n <= 4; ++n) out += " COM" + std::to_string(n) + " is " + com2to4 + "\n";
    return out;
}

struct ProgramRun {
    int status;
    std::string output;
};

ProgramRun runOn(host::Pc& pc) {
    ProgramRun r;
    r.status = pc.runProgram(r.output);
    return r;
}

void expectMachineAsFound(host::Pc& pc, const VectorTable& before) {
    EXPECT_TRUE(vectorTable(pc) == before) << "the vector table changed";
    EXPECT_EQ(pc.machine().dos().blocksInUse(), 0u);
}

}  // namespace

TEST(PortReport, ReportsEachPortOnMachinesWithAndWithoutUarts) {
    struct Case {
        const char* what;
        sim::MachineDescription machine;
        std::string output;
    };
    const Case cases[] = {
        {"the default machine", sim::MachineDescription::standard(),
         report(kInstalled, kNotInstalled)},
        {"UARTs at 3F8h and 2F8h", sim::MachineDescription::standard().withUart(0x2F8, 3),
         report(kInstalled, kInstalled)},
        {"only 2F8h", sim::MachineDescription::bare().withUart(0x2F8, 3, sim::UartKind::U8250),
         report(kNotInstalled, kInstalled)},
        {"no UART", sim::MachineDescription::bare(), report(kNotInstalled, kNotInstalled)},
        // COM3 and COM4 are given 2F8h by the board descriptions, not the board UARTs.
        {"a board UART at 3220h", sim::MachineDescription::standard().withUart(0x3220, 5),
         report(kInstalled, kNotInstalled)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Pc pc(c.machine);
        platform::outb(0x3FB, 0x03);
        const VectorTable before = vectorTable(pc);
        const ProgramRun run = runOn(pc);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.output);
        expectMachineAsFound(pc, before);
        if (sim::Uart* com1 = pc.machine().uartAt(0x3F8)) {
            EXPECT_EQ(com1->registers().lcr, 0x03);
        }
    }
}

// Without a reachable driver the program prints the error line alone, calls no service
// (the foreign and resident handlers here have no code: a call into one would abort), and
// still ends with status 0.
TEST(PortReport, FailedLoadPrintsTheErrorLineOnly) {
    struct Case {
        const char* what;
        u32 heapLimit;
        void (*prepare)(host::Pc&);
        const char* output;
    };
    const Case cases[] = {
        {"a resident copy on 7Fh", 0x70000,
         [](host::Pc& pc) {
             placeResidentCopy(pc);
             pc.machine().cpu().setVector(0x7F, kResidentCopy);
         },
         " kv_entr error = [-1]\n"},
        {"every service vector taken", 0x70000,
         [](host::Pc& pc) {
             placeForeignHandler(pc);
             takeVectors(pc, 0x7F, 0x41, kForeignHandler);
         },
         " kv_entr error = [-2]\n"},
        {"no memory", 1000, nullptr, " kv_entr error = [-3]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Pc pc(sim::MachineDescription::standard().withHeapLimit(c.heapLimit));
        if (c.prepare) c.prepare(pc);
        const VectorTable before = vectorTable(pc);
        const ProgramRun run = runOn(pc);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.output);
        expectMachineAsFound(pc, before);
    }
}

TEST(PortReport, DriverNotFoundAgainPrintsMinusFiveAndUnloads) {
    host::Pc pc;
    RedirectingFront front(pc);
    const VectorTable before = vectorTable(pc);
    const ProgramRun run = runOn(pc);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, " kv_entr error = [-5]\n");
    expectMachineAsFound(pc, before);
}

// The program runs again in the same process as in a fresh one: the client's state is back
// at its start after each run.
TEST(PortReport, RunsTwiceWithTheSameOutput) {
    host::Pc pc;
    const ProgramRun first = runOn(pc);
    const ProgramRun second = runOn(pc);
    EXPECT_EQ(second.output, first.output);
    EXPECT_EQ(second.output, report(kInstalled, kNotInstalled));
}
