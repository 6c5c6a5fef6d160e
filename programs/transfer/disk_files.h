// The files a transfer moves on DOS's disk (KVXFER's and KVTERM's): what a send reads, and
// where a receive writes. A received
// file goes to a temporary name in its folder and takes its own name only once it came
// whole, so that a transfer that did not happen harms no file already there; with resuming
// asked for, it is written under its own name and a partial copy stays for the next try.
#pragma once
#include "programs/transfer/channel.h"

struct ReceiveRules {
    const char* name = nullptr;  // the one name to save under (else the sender's, made 8.3)
    bool overwrite = false;      // a file of that name may be replaced (else a free name is taken)
    bool resume = false;         // carry on a partial copy, and keep one when the transfer fails
};

class DiskSink {
public:
    explicit DiskSink(const ReceiveRules& rules) : rules_(rules) {}
    ~DiskSink();
    DiskSink(const DiskSink&) = delete;
    DiskSink& operator=(const DiskSink&) = delete;
    transfer::FileSink sink() { return {this, &DiskSink::open, &DiskSink::write, &DiskSink::close}; }
    // Whether a file can be made where the one name asked for goes: told before the line
    // is touched, and no file of that name harmed by asking.
    bool canWriteTarget();
    // The file under way, if any, ended as a transfer that failed: removed, or kept when
    // resuming. For an end from outside too.
    void abandon();
    const char* savedAs() const { return target_; }
    u16 filesSaved() const { return saved_; }

private:
    static DiskSink& of(void* c) { return *static_cast<DiskSink*>(c); }
    static i32 open(void* c, const transfer::Offer& offer);
    static bool write(void* c, const u8* bytes, u16 n);
    static bool close(void* c, bool whole);
    bool chooseName(const char* offered);
    int createTemporary();

    ReceiveRules rules_;
    int handle_ = -1;
    char target_[80] = {};
    char temporary_[80] = {};
    bool direct_ = false;  // written under its own name (resuming)
    u32 modified_ = 0;
    u16 saved_ = 0;
};

// A file to send, read from its offset.
class DiskSource {
public:
    // False when it cannot be opened.
    bool open(const char* path);
    void close();
    transfer::FileSource source() { return {this, name_, length_, modified_, &DiskSource::read}; }

private:
    static int read(void* c, u32 offset, u8* to, u16 most);

    int handle_ = -1;
    const char* name_ = "";
    u32 length_ = 0, modified_ = 0, at_ = 0;
};

// The name as DOS can hold it: the part after the last slash or backslash, in capitals,
// a base of at most 8 and an extension of at most 3 of the characters DOS allows (others
// become '_'), written to `to` (13 bytes). A name with nothing of its own left becomes NONAME.
void dosName(const char* offered, char* to);
// Seconds since 1970 and DOS's date and time words (date high), the clock taken as UTC.
u32 unixTime(u32 dosStamp);
u32 dosStamp(u32 unixTime);
