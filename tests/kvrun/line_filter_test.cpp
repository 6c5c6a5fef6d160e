// KVRUN's filter in front of the driver's INT 14h hook, on the simulated PC: a child's
// initialisation of KVRUN's port keeps the line; everything else reaches the driver as if
// the filter were not there.
#include <gtest/gtest.h>

#include "programs/kvrun/line_filter.h"
#include "programs/kvrun/port_setup.h"
#include "tests/support/driver_pc.h"

namespace {

constexpr u16 kCom1 = 0x3F8;
constexpr u8 kInit9600Line8N1 = 0xE3;
constexpr u8 kInit2400Line7E1 = 0xBA;

host::ProgramImage withFilter() {
    host::ProgramImage p = host::korvelProgram();
    p.programHook = &programHook;
    return p;
}

class KvrunLineFilter : public ::testing::Test {
protected:
    KvrunLineFilter() : pc_(sim::MachineDescription::standard(), 8, test::DriverPc::Start::Now, withFilter()) {
        options_.rate = 115200;
        EXPECT_EQ(openPort(options_, 8), PortSetup::Ready);
        driverHook_ = platform::getVector(kBiosSerial);
    }
    ~KvrunLineFilter() override { closePort(options_); }

    test::DriverPc pc_;
    RunOptions options_;
    FarPtr driverHook_{};
};

TEST_F(KvrunLineFilter, AChildsInitialisationKeepsTheLine) {
    installLineFilter(0);
    for (const u8 line : {kInit9600Line8N1, kInit2400Line7E1}) {
        const Regs init = pc_.int14(0x00, line, 0);
        const Regs status = pc_.int14(0x03, 0, 0);
        EXPECT_EQ(pc_.uart(kCom1).registers().dl, 1) << "still 115200 baud";
        EXPECT_EQ(pc_.uart(kCom1).registers().lcr, 0x03) << "still 8N1";
        EXPECT_EQ(init.ax, status.ax) << "answered with the port's status";
    }
    EXPECT_TRUE(removeLineFilter());
}

TEST_F(KvrunLineFilter, WithoutItTheChildSetsTheLine) {
    pc_.int14(0x00, kInit9600Line8N1, 0);
    EXPECT_EQ(pc_.uart(kCom1).registers().dl, 12);
}

TEST_F(KvrunLineFilter, OtherRequestsAndPortsGoOnToTheDriver) {
    installLineFilter(0);
    // A byte the peer sent comes through the filter as through the driver's hook.
    pc_.receive(pc_.uart(kCom1), 'K');
    const Regs got = pc_.int14(0x02, 0, 0);
    EXPECT_EQ(got.al(), 'K');
    EXPECT_EQ(got.ah() & 0x80, 0);
    // The initialisation of another port is not KVRUN's to keep: it reaches the driver, which
    // passes it on to the BIOS for a port it has not opened.
    const Regs other = pc_.int14(0x00, kInit9600Line8N1, 1);
    platform::setVector(kBiosSerial, driverHook_);
    EXPECT_EQ(other.ax, pc_.int14(0x00, kInit9600Line8N1, 1).ax);
    platform::setVector(kBiosSerial, platform::programHookAddress());
    EXPECT_TRUE(removeLineFilter());
}

TEST_F(KvrunLineFilter, RemovalGivesTheVectorBackToTheDriver) {
    installLineFilter(0);
    EXPECT_EQ(platform::getVector(kBiosSerial), platform::programHookAddress());
    EXPECT_TRUE(removeLineFilter());
    EXPECT_EQ(platform::getVector(kBiosSerial), driverHook_);

    // A child that left a hook of its own in front: the filter's removal cuts it off.
    installLineFilter(0);
    platform::setVector(kBiosSerial, FarPtr{0x1234, 0x5000});
    EXPECT_FALSE(removeLineFilter());
    EXPECT_EQ(platform::getVector(kBiosSerial), driverHook_);
}

}  // namespace
