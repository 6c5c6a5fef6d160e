// kv_entr and kv_exit on machines built to give each of their results.
#include <gtest/gtest.h>

#include "client/korvel.h"
#include "driver/core/pool.h"
#include "tests/client/machine_setup.h"

using namespace client_test;

namespace {

// Loads the driver with kv_entr on simulated machines, checks the result, the two state variables
// and the DOS memory held, then unloads it with kv_exit and compares the vector table with an
// earlier snapshot. The pool size is asked through the call gate at kv_vector, so it can be read
// only while the driver is loaded and found. A second kv_entr gives -4 until kv_exit has run,
// which is why each test unloads before it ends.
u16 poolTotal() {
    RegBlock regs{0x0011, 0, 0, 0};
    kv_call(u8(kv_vector), regs);
    return regs.bx;
}

void expectStartState() {
    EXPECT_EQ(kv_entry_state, 0);
    EXPECT_EQ(kv_mem_state, -3);
}

}  // namespace

// Each row: a machine, a request, and what kv_entr must make of it. After kv_exit the
// machine must be as it was: the vector table byte for byte, no heap memory held.
TEST(Loader, EveryResultOnAMachineBuiltForIt) {
    struct Case {
        const char* what;
        u32 heapLimit;
        void (*prepare)(host::Pc&);
        int blocks;
        int result;
        i16 entryState, memState;
        int vector;      // where the driver was found; -1 when it was not
        u16 poolBlocks;  // blocks the driver's pool holds when it was found
        usize heapBlocksHeld;
    };
    // A result of 0 means the full request was met; a positive result is the smaller number of
    // blocks obtained instead. With 7 KB, 10 blocks do not fit and 6 do, so the result is 6. A
    // request above 60 drops to 56, even though 60 itself loads in full.
    const Case cases[] = {
        {"one block", 0x70000, nullptr, 1, 0, 1, 0, 0x7F, 1, 1},
        {"sixty blocks", 0x70000, nullptr, 60, 0, 1, 0, 0x7F, 60, 1},
        {"61 shrinks to 56", 0x70000, nullptr, 61, 56, 1, 0, 0x7F, 56, 1},
        {"100 shrinks to 56", 0x70000, nullptr, 100, 56, 1, 0, 0x7F, 56, 1},
        {"7 KB: 10 becomes 6", 7 * 1024, nullptr, 10, 6, 1, 0, 0x7F, 6, 1},
        {"7 KB: 6 fits", 7 * 1024, nullptr, 6, 0, 1, 0, 0x7F, 6, 1},
        {"resident copy below a free vector", 0x70000,
         [](host::Pc& pc) {
             placeResidentCopy(pc);
             // The search runs down from 7Fh and stops at the first free vector, so it never gets
             // as far as this copy.
             pc.machine().cpu().setVector(0x7E, kResidentCopy);
         },
         1, 0, 1, 0, 0x7F, 1, 1},
        {"first free vector 4Fh", 0x70000,
         [](host::Pc& pc) {
             placeForeignHandler(pc);
             // This fills 7Fh down to 50h, which leaves 4Fh as the highest free vector.
             takeVectors(pc, 0x7F, 0x50, kForeignHandler);
         },
         1, 0, 1, 0, 0x4F, 1, 1},
        {"resident copy above the first free vector", 0x70000,
         [](host::Pc& pc) {
             placeForeignHandler(pc);
             placeResidentCopy(pc);
             pc.machine().cpu().setVector(0x7F, kForeignHandler);
             // With 7Fh taken by a handler without the signature, the search goes on to 7Eh and
             // meets the copy before any free vector: result -1. The pool memory is already
             // allocated by then and stays held until kv_exit.
             pc.machine().cpu().setVector(0x7E, kResidentCopy);
         },
         1, -1, 0, -1, -1, 0, 1},
        {"every vector 7Fh to 41h taken", 0x70000,
         [](host::Pc& pc) {
             placeForeignHandler(pc);
             // 41h is the lowest vector tried, so filling the range gives -2 rather than a vector
             // further down.
             takeVectors(pc, 0x7F, 0x41, kForeignHandler);
         },
         1, -2, 0, -2, -1, 0, 1},
        {"no memory for one block", 1000, nullptr, 1, -3, 0, -3, -1, 0, 0},
        {"no memory for 10, 6 or 2 blocks", 2000, nullptr, 10, -3, 0, -3, -1, 0, 0},
        {"zero blocks", 0x70000, nullptr, 0, -3, 0, -3, -1, 0, 0},
        {"negative blocks", 0x70000, nullptr, -5, -3, 0, -3, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Pc pc(sim::MachineDescription::standard().withHeapLimit(c.heapLimit));
        if (c.prepare) c.prepare(pc);
        // Taken after prepare, so the planted handlers are part of what kv_exit must leave in
        // place.
        const VectorTable before = vectorTable(pc);

        EXPECT_EQ(kv_entr(c.blocks), c.result);
        EXPECT_EQ(kv_entry_state, c.entryState);
        EXPECT_EQ(kv_mem_state, c.memState);
        // This counts DOS allocations, not pool blocks: a pool of sixty blocks is still one
        // allocation.
        EXPECT_EQ(pc.machine().dos().blocksInUse(), c.heapBlocksHeld);
        if (c.vector >= 0) {
            EXPECT_EQ(kv_vector, c.vector);
            EXPECT_EQ(pc.vector(u8(c.vector)), pc.entry(platform::Entry::Service));
            EXPECT_EQ(poolTotal(), c.poolBlocks);
        }

        EXPECT_EQ(kv_exit(), 0);
        expectStartState();
        EXPECT_EQ(pc.machine().dos().blocksInUse(), 0u);
        EXPECT_TRUE(vectorTable(pc) == before) << "the vector table changed";
    }
}

TEST(Loader, DriverNotFoundBehindAFrontIsMinusFiveAndStillUnloads) {
    host::Pc pc;
    // The front must exist before the snapshot, because it takes vector 21h itself, and must
    // outlive kv_exit, because the CPU keeps a pointer to it.
    RedirectingFront front(pc);
    const VectorTable before = vectorTable(pc);

    EXPECT_EQ(kv_entr(4), -5);
    EXPECT_EQ(kv_entry_state, -1);
    EXPECT_EQ(kv_mem_state, 0);
    EXPECT_EQ(pc.vector(0x7F), kFrontEntry);
    // The driver was started through the front: its pool holds the memory given.
    EXPECT_EQ(totalBlocks, 4);
    EXPECT_EQ(kv_entr(4), -4) << "entered until kv_exit";

    EXPECT_EQ(kv_exit(), 0);
    expectStartState();
    EXPECT_EQ(pc.machine().dos().blocksInUse(), 0u);
    EXPECT_TRUE(vectorTable(pc) == before);
}

TEST(Loader, SecondEntryIsMinusFourAndChangesNothing) {
    host::Pc pc;
    ASSERT_EQ(kv_entr(2), 0);
    const VectorTable loaded = vectorTable(pc);
    const FarPtr buffer = kv_buffer;

    // Asking for 5 instead of 2 would make a second load show in the pool total.
    EXPECT_EQ(kv_entr(5), -4);
    EXPECT_EQ(kv_entry_state, 1);
    EXPECT_EQ(kv_mem_state, 0);
    EXPECT_EQ(kv_buffer, buffer);
    EXPECT_EQ(pc.machine().dos().blocksInUse(), 1u);
    EXPECT_EQ(poolTotal(), 2);
    EXPECT_TRUE(vectorTable(pc) == loaded);
    kv_exit();
}

TEST(Loader, ExitWithoutEntryOrTwiceDoesNothing) {
    host::Pc pc;
    const VectorTable before = vectorTable(pc);
    // INT 21h function 25h sets a vector. Counting its calls also catches a write of the value
    // already there, which comparing tables would miss.
    const u32 vectorCalls = pc.machine().dos().int21Calls(0x25);

    EXPECT_EQ(kv_exit(), 0);
    expectStartState();
    EXPECT_EQ(pc.machine().dos().int21Calls(0x25), vectorCalls);

    ASSERT_EQ(kv_entr(1), 0);
    EXPECT_EQ(kv_exit(), 0);
    const u32 afterFirstExit = pc.machine().dos().int21Calls(0x25);
    EXPECT_EQ(kv_exit(), 0);
    expectStartState();
    EXPECT_EQ(pc.machine().dos().int21Calls(0x25), afterFirstExit);
    EXPECT_TRUE(vectorTable(pc) == before);
}

TEST(Loader, LoadsAgainFromTheTopAfterExit) {
    host::Pc pc;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(kv_entr(3), 0);
        EXPECT_EQ(kv_vector, 0x7F);
        EXPECT_EQ(poolTotal(), 3);
        kv_exit();
        // The next round can land on 7Fh again only if this one left it null.
        EXPECT_TRUE(isNull(pc.vector(0x7F)));
    }
}

// kv_exit stops the driver: an open port is closed, its block comes back to the pool and
// its interrupt vector to whoever held it.
TEST(Loader, ExitClosesOpenPortsAndGivesTheirVectorsBack) {
    host::Pc pc;
    const VectorTable before = vectorTable(pc);
    ASSERT_EQ(kv_entr(2), 0);
    RegBlock open{0x1401, 0, 0, 0};
    kv_call(u8(kv_vector), open);
    ASSERT_EQ(lowByte(open.ax), 0x00) << "COM1 opens";
    // Opening the port took one of the two pool blocks.
    ASSERT_EQ(freeCount, 1);
    ASSERT_EQ(pc.vector(0x0C), pc.entry(platform::Entry::Com1));

    kv_exit();
    // Read from the driver's own variable, since the call gate is gone after kv_exit.
    EXPECT_EQ(freeCount, 2);
    EXPECT_TRUE(vectorTable(pc) == before);
}
