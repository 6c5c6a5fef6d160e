// What the programs on the library share: the port and rate from the command line, the
// driver loaded with the port open under flow control, the BIOS clock, and everything given
// back at the end whatever happened.
//
//     SerialLine line("KVECHO");
//     if (!line.open({port, baud, xonXoff, fifo})) return kExitPort;   // it said why
//     ... kv_send, kv_read on line.port() ...
//     line.close();                                                   // driver unloaded
#pragma once
#include "client/korvel.h"

// Exit statuses of the programs.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitPort = 2;     // no driver, no such port, no UART, port refused
constexpr int kExitFile = 3;     // the file cannot be opened, created or written
constexpr int kExitPeer = 4;     // the other end does not answer, or stopped
constexpr int kExitDamaged = 5;  // the file did not arrive intact

// "0" to "33" (the driver's port numbers) or "COM1" to "COM4"; -1 otherwise.
int parsePort(const char* text);
// A decimal number of at most nine digits; 0 otherwise.
u32 parseNumber(const char* text);
// Whether a and b are the same word, letter case aside.
bool sameWord(const char* a, const char* b);

// The BIOS tick count's low word (0040:006Ch), about 18.2 a second; differences of it
// measure time up to an hour.
u16 biosTicks();
constexpr u16 kTicksPerSecond = 18;

struct LineSettings {
    int port;
    u32 baud;
    bool xonXoff;
    int blocks;            // buffer blocks for the driver's pool
    u8 lineBits = 0x03;    // line control bits 4-0: eight bits, no parity, one stop bit
    u8 handshake = 0;      // modem-status bits needed to send (10h: CTS), DTR and RTS raised
    // With xonXoff: whether the peer's XOFF stops what we send. Without it only our side
    // speaks XON/XOFF, and a stray XOFF the line made cannot hold our sends for good.
    bool obeyPeerXoff = true;
};

class SerialLine {
public:
    explicit SerialLine(const char* program) : program_(program) {}

    // Loads the driver and opens the port: the line format asked (8N1 unless told), the FIFO
    // on where the UART has one, XON/XOFF (both ways unless told) or the modem handshake on
    // request. On failure it prints the reason, leaves the driver unloaded and returns the
    // exit status to end with; kExitDone else.
    int open(const LineSettings& s);
    // Waits (at most `ticks`) for what is being sent to leave the UART, then unloads the driver.
    void close(u16 ticks = 2 * kTicksPerSecond);

    int port() const { return port_; }
    // The send under way has handed its last byte to the UART.
    bool sendDone() const;
    // Starts again a send that waits while the UART's transmitter is empty (a transmit
    // interrupt that never came): SendResume writes the next byte, which makes the UART
    // interrupt again, and XON/XOFF, which SendResume switches off, is set up as it was.
    // Nothing while the UART still has bytes to send. Whether it restarted.
    bool restartSend();
    // Line errors the driver captured (overrun, parity, framing, break: bits 1-4).
    u8 lineErrors() const;
    // The port record's flow-control bits (port_record.h: xoffSent, txHeld, ...).
    u16 flowState() const;
    // Received bytes the driver dropped for want of a buffer block since the port opened.
    u32 bytesLost() const;
    // With XON/XOFF: whether the peer's XOFF stops what we send from now on (LineSettings).
    bool obeysPeerXoff() const { return obeyPeerXoff_; }
    void obeyPeerXoff(bool on);

private:
    int fail(int status, const char* reason);
    void enableFlow();

    const char* program_;
    int port_ = -1;
    u16 base_ = 0;
    bool xonXoff_ = false;
    bool obeyPeerXoff_ = true;
    u16 lowWater_ = 0, highWater_ = 0;
    FarPtr record_{0, 0};
};
