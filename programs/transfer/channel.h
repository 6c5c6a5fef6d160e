// What a file-transfer protocol runs on, and all it needs of the program that runs it: a
// line to read and write bytes, a clock, the user's say, a file to write into (receiving)
// or to read from (sending), and a place to show how far it got. Each is a function and
// the context it gets back, so that a terminal, KVXFER and the host tests each give their
// own.
//
//     transfer::Channel c{&line, readLine, writeLine, clockTicks, userStops, showProgress};
//     transfer::Zmodem z(c);
//     transfer::Outcome o = z.receive(sink);
#pragma once
#include "platform/platform.h"

namespace transfer {

// How a transfer ended, for the program to turn into its message and exit status.
enum class Outcome : u8 {
    Done,       // every file offered was moved whole (or refused by the receiver)
    Silent,     // the other end did not answer, or stopped
    Damaged,    // too many faults in a row: nothing got through any more
    Aborted,    // the other end cancelled
    Cancelled,  // the user ended it (the other end was told)
    FileError,  // a file could not be read or written (the other end was told)
};

// The clock counts BIOS ticks, about 18.2 a second.
constexpr u16 kTicksPerSecond = 18;

struct Progress {
    const char* name;  // the file under way
    u32 bytes;         // of it, moved so far
    u32 length;        // its whole length, when known (else 0)
    u16 retries;       // faults recovered from since the transfer started
};

struct Channel {
    void* context;
    // The bytes that have come, at most `most`, without waiting: 0 when none has.
    u16 (*read)(void* context, u8* to, u16 most);
    // Hands bytes to the line, waiting while it is full; false once it takes no more.
    bool (*write)(void* context, const u8* from, u16 n);
    // The clock: differences of it measure time up to an hour. Called in every waiting
    // loop, so it may also let the machine's time run.
    u16 (*ticks)(void* context);
    // Whether the user asked to stop.
    bool (*stopAsked)(void* context);
    // Now and then while a file goes; may be null.
    void (*progress)(void* context, const Progress& p);
};

// A file the sender offers.
struct Offer {
    char name[64];      // as the sender gave it (the program maps it to a name of its own)
    u32 length;         // 0 when the sender did not say
    u32 modified;       // seconds since 1970 (UTC), 0 when the sender did not say
    bool resumeAsked;   // the sender asks to carry on a partly received copy
};

// Where a receive puts its files.
struct FileSink {
    void* context;
    // A file offered: the offset to start at (0, or the length of a partial copy to carry
    // on), kSkip to refuse it, kFail when it cannot be written at all.
    i32 (*open)(void* context, const Offer& offer);
    // The next bytes of the file; false when they cannot be written.
    bool (*write)(void* context, const u8* bytes, u16 n);
    // The file's end: `whole` when all of it came.
    bool (*close)(void* context, bool whole);
};
constexpr i32 kSkip = -1;
constexpr i32 kFail = -2;

// A file a send offers, and where its bytes come from.
struct FileSource {
    void* context;
    const char* name;  // as the receiver is to see it
    u32 length;
    u32 modified;      // seconds since 1970 (UTC), or 0
    // The file's bytes from `offset`: how many were put in `to` (fewer than `most` at the
    // end), -1 when they cannot be read.
    int (*read)(void* context, u32 offset, u8* to, u16 most);
};

}  // namespace transfer
