// ZMODEM on the terminal's line, both ways, through the transfer core that KVXFER shares
// (programs/transfer), and with its files on the disk: a download writes the files the sender
// offers into the current directory under DOS names made from theirs; an upload sends one
// file of the PC's.
#pragma once
#include "programs/common/serial_line.h"
#include "programs/transfer/channel.h"

namespace kvterm {

struct TransferEvents {
    void* context;
    // Now and then while a file comes, a line for the status line.
    void (*show)(void* context, const char* text);
    // Whether the user asked to stop (Alt-X, Ctrl-Break).
    bool (*stopAsked)(void* context);
};

struct TransferResult {
    transfer::Outcome outcome;
    char name[13];  // the last file's DOS name
    u32 bytes;      // of it, moved
};

TransferResult download(SerialLine& line, const TransferEvents& events);
// The file at path, sent under its own name, folders left out.
TransferResult upload(SerialLine& line, const char* path, const TransferEvents& events);

}  // namespace kvterm
