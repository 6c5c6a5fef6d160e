// A transfer::Channel on the driver's open port: bytes out through SendBlock from two
// buffers in turn (one filled while the other goes), bytes in through ReadBlock, the BIOS
// clock, Ctrl-Break (the driver's break hook) and Ctrl-C (the keyboard, read without DOS),
// and the progress line on the console.
#pragma once
#include "programs/common/serial_line.h"
#include "programs/transfer/channel.h"

// How KVXFER opens its line. ZMODEM escapes XON and XOFF, so they are flow control: the
// receiver's XOFF holds a send; a receive sends XOFF when its buffer fills, but its own
// answers never wait for an XON. A sender owes none, and a stray XOFF the noise made would
// hold them for good, the sender waiting for an answer that cannot come. The other
// protocols' blocks carry every byte as it is.
LineSettings transferLine(int port, u32 baud, bool zmodem, bool sending);

class LineChannel {
public:
    static constexpr u16 kChunk = 1024;

    LineChannel(SerialLine& line, const char* program) : line_(line), program_(program) {}
    // The break hook; false (with a message) when the driver has none.
    bool start();
    // Waits (bounded) for what is being sent.
    void stop();

    transfer::Channel channel() {
        return {this, &LineChannel::read, &LineChannel::write, &LineChannel::ticks, &LineChannel::stopAsked,
                progressShown_ ? &LineChannel::progress : nullptr};
    }
    // The progress line: on when the console is a screen, not a file.
    void showProgress(bool on) { progressShown_ = on; }
    // Ends a progress line, so that a message starts on its own.
    void endProgressLine();
    // The driver has handed everything written to the UART (at most `ticks` waited).
    bool drain(u16 ticks);

private:
    static LineChannel& of(void* c) { return *static_cast<LineChannel*>(c); }
    static u16 read(void* c, u8* to, u16 most);
    static bool write(void* c, const u8* from, u16 n);
    static u16 ticks(void*) { return biosTicks(); }
    static bool stopAsked(void* c);
    static void progress(void* c, const transfer::Progress& p);

    bool sendChunk(const u8* from, u16 n);
    u16 sendCount() const;
    u16 flowBits() const;  // the port record's flow word

    SerialLine& line_;
    const char* program_;
    u8 wire_[2][kChunk];
    int next_ = 0;
    bool progressShown_ = true;
    bool lineOpen_ = false;  // a progress line waits for its end
    u16 shownAt_ = 0;
    u32 startedAt_ = 0;  // bytes at the first progress of the file, for the rate
    u16 startTicks_ = 0;
    const char* shownName_ = nullptr;
};
