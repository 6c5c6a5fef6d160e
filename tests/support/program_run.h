// A program on the library run on the simulated PC with its command tail, as DOS runs it, and
// what it leaves behind checked: every vector and the interrupt mask as they were before,
// whatever it ended with. Its output is kept as the screen shows it at the end.
//
//     class Transfer : public test::ProgramRun {
//         Transfer() : ProgramRun(static_cast<int (*)(int, char**)>(&programMain)) {}
//     };
//     EXPECT_EQ(run("SEND 0 9600 F.BIN"), 0) << output;
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/host/pc.h"

namespace test {

// A line rewritten after a CR (a progress or status line) shows its last state.
inline std::string screen(const std::string& output) {
    std::istringstream in(output);
    std::string line, shown;
    while (std::getline(in, line)) {
        const auto cr = line.rfind('\r');
        shown += (cr == std::string::npos ? line : line.substr(cr + 1)) + "\n";
    }
    return shown;
}

class ProgramRun : public ::testing::Test {
protected:
    explicit ProgramRun(int (*main)(int argc, char** argv))
        : pc(sim::MachineDescription::standard(), host::driverProgram(main)) {}

    // The exit status; `output` is what the screen shows.
    int run(const std::string& args) {
        std::array<u8, 1024> vectors;
        std::memcpy(vectors.data(), pc.memory().data(), vectors.size());
        const u8 mask = pc.pic().registers().imr;
        const int status = pc.runProgram(output, (" " + args).c_str());
        output = screen(output);
        EXPECT_EQ(std::memcmp(vectors.data(), pc.memory().data(), vectors.size()), 0) << "vectors after " << args;
        EXPECT_EQ(pc.pic().registers().imr, mask) << "interrupt mask after " << args;
        return status;
    }

    host::Pc pc;
    std::string output;
};

}  // namespace test
