// Prints what a machine's interrupts-off meter found: the longest stretch for each service
// function, each INT 14h request and each hardware interrupt, with its cost in the model.
#pragma once
#include <cstdio>
#include <map>
#include <string>

#include "sim/interrupts_off.h"

namespace test {

inline std::string stretchPlace(const sim::StretchOrigin& o, u8 serviceVector) {
    char text[64];
    using Kind = sim::StretchOrigin::Kind;
    if (o.kind == Kind::Program) return "the program";
    if (o.kind == Kind::Hardware) {
        std::snprintf(text, sizeof text, "hardware interrupt %02Xh (IRQ %d)", o.vector, o.vector - 8);
    } else if (o.vector == serviceVector) {
        std::snprintf(text, sizeof text, "service %04Xh", o.ax);
    } else if (o.vector == 0x14) {
        std::snprintf(text, sizeof text, "INT 14h AH=%02Xh", highByte(o.ax));
    } else {
        std::snprintf(text, sizeof text, "INT %02Xh AX=%04Xh", o.vector, o.ax);
    }
    return text;
}

// One line per place: INT 14h requests merged by AH, service calls by function code.
inline void printLongestStretches(const sim::InterruptsOffMeter& meter, u8 serviceVector) {
    std::map<std::string, sim::Stretch> longest;
    for (const auto& [origin, s] : meter.longestByOrigin()) {
        sim::Stretch& l = longest[stretchPlace(origin, serviceVector)];
        if (s.length >= l.length) l = s;
    }
    std::printf("  %-36s %8s %9s %7s %11s %5s %12s\n", "longest interrupts-off stretch in", "us", "accesses", "delays",
                "far memory", "INTs", "began at ms");
    for (const auto& [place, s] : longest)
        std::printf("  %-36s %8.1f %9u %7u %11u %5u %12.3f\n", place.c_str(), double(s.length) / sim::kMicrosecond,
                    s.accesses, s.delays, s.memoryAccesses, s.softwareInterrupts, double(s.start) / sim::kMillisecond);
    std::printf("  INTs issued with interrupts off:");
    for (const auto& [origin, n] : meter.softwareInterruptsByOrigin())
        std::printf(" %u in one stretch of %s;", n, stretchPlace(origin, serviceVector).c_str());
    std::printf(meter.softwareInterruptsByOrigin().empty() ? " none\n" : "\n");
}

}  // namespace test
