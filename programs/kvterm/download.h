// A ZMODEM download on the terminal's line, through the transfer core that KVXFER shares
// (programs/transfer): the files the sender offers are written into the current directory
// under DOS names made from theirs.
#pragma once
#include "programs/transfer/channel.h"

namespace kvterm {

struct DownloadEvents {
    void* context;
    // Now and then while a file comes, a line for the status line.
    void (*show)(void* context, const char* text);
    // Whether the user asked to stop (Alt-X, Ctrl-Break).
    bool (*stopAsked)(void* context);
};

struct DownloadResult {
    transfer::Outcome outcome;
    char name[13];  // the last file's DOS name
    u32 bytes;      // of it, written
};

DownloadResult download(int port, const DownloadEvents& events);

// The DOS name (8.3, upper case) for a sender's file name, its folders left out.
void dosName(const char* offered, char name[13]);

}  // namespace kvterm
