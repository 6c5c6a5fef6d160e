// platform/host: loading a program onto the simulated PC and the seam's functions over it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/pc.h"
#include "platform/platform.h"

namespace {

using platform::Entry;

// A stand-in program: records what reaches it.
struct Seen {
    int loads = 0;
    int services = 0;
    int com1 = 0;
    // Flags as they stand inside the service, so a test can tell whether IF was clear there.
    u16 serviceFlags = 0;
    Regs serviceRegs{};
} seen;

void fakeLoad() { ++seen.loads; }
void fakeService(Regs& r) {
    ++seen.services;
    seen.serviceFlags = platform::saveFlags();
    // The registers are copied before AX is overwritten: seen keeps what the caller passed, and
    // the caller gets BEEFh back.
    seen.serviceRegs = r;
    r.ax = 0xBEEF;
}
void fakeCom1() {
    ++seen.com1;
    // Reading IIR takes the transmit-empty cause, which drops the UART's line. The EOI after it
    // ends IRQ4 in the 8259; without it, IRQ4 would stay in service and block later requests.
    platform::inb(0x3FA);
    platform::outb(0x20, 0x20);
}
int fakeMain() {
    printf("hello %d\n", 42);
    return 3;
}

host::ProgramImage fakeProgram() {
    // Value-initialised, so entries not assigned below stay empty. The death test relies on that
    // for Entry::Tick.
    host::ProgramImage p{};
    p.main = &host::withoutArguments<&fakeMain>;
    p.load = &fakeLoad;
    p.service = &fakeService;
    p.com1 = &fakeCom1;
    return p;
}

class PlatformHost : public ::testing::Test {
protected:
    // Loading the program calls fakeLoad while the fixture is being constructed, before SetUp
    // runs.
    PlatformHost() : pc(sim::MachineDescription::standard(), fakeProgram()) {}
    // Clears the record after pc was built, so the load made by the fixture itself is not counted
    // and each test starts from zero.
    void SetUp() override { seen = Seen{}; }
    host::Pc pc;
};

TEST_F(PlatformHost, ServiceEntryStartsWithTheJumpOverTheSignature) {
    FarPtr e = platform::entryAddress(Entry::Service);
    EXPECT_EQ(e.seg, host::kDriverSegment);
    // EBh 02h is a short jump over the next two bytes. Those are the signature, 6Ah A6h in memory,
    // which reads as the word A66Ah because the low byte comes first.
    const u8 expected[4] = {0xEB, 0x02, 0x6A, 0xA6};
    for (u16 i = 0; i < 4; ++i) EXPECT_EQ(platform::farReadByte(e + i), expected[i]);
    EXPECT_EQ(platform::farReadWord(e + 2), 0xA66A);
}

TEST_F(PlatformHost, AnInterruptOnAVectorHookedToTheEntryReachesTheService) {
    platform::setVector(0x7F, platform::entryAddress(Entry::Service));
    EXPECT_EQ(platform::getVector(0x7F), platform::entryAddress(Entry::Service));
    Regs r{};
    r.ax = 0x1411;
    r.dx = 2;
    platform::softwareInterrupt(0x7F, r);
    EXPECT_EQ(seen.services, 1);
    EXPECT_EQ(seen.serviceRegs.dx, 2);
    // The interrupt clears IF on entry to the service, and the return restores it, as the check
    // after the call shows.
    EXPECT_EQ(seen.serviceFlags & kFlagInterrupt, 0);
    EXPECT_EQ(r.ax, 0xBEEF);
    EXPECT_TRUE(platform::saveFlags() & kFlagInterrupt);

    Regs direct{};
    // This way in needs no vector, yet it ends up in the same service function.
    pc.callService(direct);
    EXPECT_EQ(seen.services, 2);
}

TEST_F(PlatformHost, SharedMemoryIsSimulatedMemoryThatFarAccessesSee) {
    auto* shared = static_cast<u8*>(platform::sharedMemory());
    // The host pointer is turned into a far address by its distance from the start of the shared
    // region: byte 100 gives offset kSharedMemoryOffset + 100.
    FarPtr at = platform::farAddressOf(shared + 100);
    EXPECT_EQ(at.seg, host::kDriverSegment);
    EXPECT_EQ(at.off, host::kSharedMemoryOffset + 100);
    shared[100] = 0x77;
    EXPECT_EQ(platform::farReadByte(at), 0x77);
    platform::farWriteWord(at + 1, 0x1234);
    EXPECT_EQ(shared[101], 0x34);
    EXPECT_EQ(shared[102], 0x12);
    platform::farWriteFarPtr(at + 4, FarPtr{0x5678, 0x9ABC});
    EXPECT_EQ(shared[104] | shared[105] << 8, 0x5678) << "a far address lies offset word first";
    EXPECT_EQ(shared[106] | shared[107] << 8, 0x9ABC);
    EXPECT_TRUE(platform::farReadFarPtr(at + 4) == (FarPtr{0x5678, 0x9ABC}));
    EXPECT_EQ(shared[platform::kSharedMemorySize - 1], 0) << "the whole region lies in memory";
}

TEST_F(PlatformHost, InterruptsArriveAtPlatformCallsOnlyWhileIfIsSet) {
    platform::setVector(0x0C, platform::entryAddress(Entry::Com1));
    // Clears bit 4 of the 8259's mask and keeps the others, so that IRQ4 can get through.
    platform::outb(0x21, u8(platform::inb(0x21) & ~0x10));
    platform::outb(0x3FC, 0x08);
    platform::disableInterrupts();
    platform::outb(0x3F9, 0x02);  // THRE cause at once
    // Gives a pending interrupt its chance; with IF clear it must stay pending.
    platform::relax();
    EXPECT_EQ(seen.com1, 0);
    {
        // If the guard's end simply enabled interrupts, the pending request would be delivered
        // there and the next check would see 1.
        platform::InterruptsOff off;  // nests: restores "disabled"
    }
    EXPECT_EQ(seen.com1, 0);
    platform::enableInterrupts();
    EXPECT_EQ(seen.com1, 1);
}

TEST_F(PlatformHost, HeapBlocksAreFarPointersIntoDosMemory) {
    FarPtr a = platform::heapAllocate(4096);
    ASSERT_FALSE(isNull(a));
    // The last byte of the block, to show that all 4096 bytes are reachable through the same
    // segment.
    platform::farWriteByte(a + 4095, 9);
    EXPECT_EQ(pc.memory().readByte(linearOf(a) + 4095), 9);
    platform::heapFree(a);
    EXPECT_EQ(pc.machine().dos().blocksInUse(), 0u);
}

TEST_F(PlatformHost, RunProgramCapturesStandardOutput) {
    std::string out;
    EXPECT_EQ(pc.runProgram(out), 3);
    EXPECT_EQ(out, "hello 42\n");
}

TEST_F(PlatformHost, LoadingCallsDriverLoadOnceWithTheMachineCurrent) {
    host::Pc other(sim::MachineDescription::standard(), fakeProgram());
    // One load, from other: the fixture's own was wiped by SetUp. The machine built last is the
    // current one.
    EXPECT_EQ(seen.loads, 1);
    EXPECT_EQ(host::Pc::current(), &other);
}

TEST(PlatformHostDeathTest, FarAddressOfHostMemoryAndAnEntryWithoutCodeAreLoud) {
    host::Pc pc(sim::MachineDescription::standard(), fakeProgram());
    int local = 0;
    EXPECT_DEATH(platform::farAddressOf(&local), "not in simulated memory");
    // Hooking the vector to an entry without code is accepted; it is the interrupt through it that
    // dies.
    platform::setVector(0x1C, platform::entryAddress(Entry::Tick));
    Regs r{};
    EXPECT_DEATH(platform::softwareInterrupt(0x1C, r), "vector 1Ch leads to 1000:0160");
}

}  // namespace

namespace {

// What the host `korvel` does: the report on the default machine, with its exit status.
TEST(HostProgram, ReportsTheDefaultMachine) {
    host::Pc pc;
    std::string out;
    EXPECT_EQ(pc.runProgram(out), 0);
    EXPECT_NE(out.find(" COM1 is Installed\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" COM2 is Supported by KORVEL but not installed\n"), std::string::npos) << out;
    // A fresh machine gives the vectors to compare with, so the program must leave all 256 as it
    // found them. The counter is an int because a u8 could never reach 256.
    sim::Machine untouched;
    for (int v = 0; v < 256; ++v) EXPECT_EQ(pc.vector(u8(v)), untouched.cpu().vector(u8(v))) << "vector " << v;
}

}  // namespace
