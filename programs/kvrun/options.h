// KVRUN's command line: options first, each starting with '/', then the program and its
// arguments, which KVRUN passes on untouched.
#pragma once
#include "platform/platform.h"

enum class FlowControl : u8 { None, XonXoff, Cts };

struct RunOptions {
    u8 port = 0;            // driver port number: 0 is COM1
    u32 rate = 9600;        // baud
    u8 lineBits = 0x03;     // line control bits 4-0: word length, stop bits, parity (8N1)
    FlowControl flow = FlowControl::None;
    int poolBlocks = 16;    // 1 KB receive buffer blocks
    bool childInitChangesLine = false;  // whether the child's INT 14h AH=00h reaches the driver
    bool fifo = true;       // the UART's FIFO on while the child runs
    const char* program = nullptr;
    char tail[platform::kMostTailChars + 1] = {};  // the program's arguments, one space apart
};

constexpr int kMostPoolBlocks = 60;
// The reason for a rate the driver does not offer.
constexpr const char* kRateRefused = "/BAUD: takes a rate the driver offers";

// Fills options from argv[1..argc-1]; false, with why pointing at a reason, for a command
// line KVRUN cannot run.
bool parseOptions(int argc, const char* const* argv, RunOptions& options, const char*& why);
