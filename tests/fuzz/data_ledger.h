// The bytes that crossed each UART, kept so that the client's data can be held against them:
// what a port hands the client must be a subsequence of what its UART took in, and what left
// on a line a subsequence of what the client asked to send there (the driver's own XON and
// XOFF aside). Nothing invented, doubled or reordered.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/peer.h"
#include "sim/uart.h"

namespace fuzz {

// The characters the client may make XON or XOFF; what it sends never holds them, so that
// the driver's own flow characters on a line can be told from the client's data.
constexpr u8 kFlowChars[] = {0x11, 0x13, 0x05, 0x06, 0x19, 0x1A};
bool isFlowChar(u8 c);

class DataLedger {
public:
    DataLedger() = default;
    ~DataLedger();
    DataLedger(const DataLedger&) = delete;
    DataLedger& operator=(const DataLedger&) = delete;

    // Follows what `uart` receives, and what `peer` (if any) receives from it.
    void watch(sim::Uart& uart, const sim::Peer* peer);

    // How many characters the UART at `base` has received so far.
    usize receivedBy(u16 base) const;
    // Port p's chain fills from the UART at `base` from the time it had received `since`
    // characters on (0 or an address without a UART: from nowhere). The characters the UART
    // may still have held then count as received.
    void follow(u8 p, u16 base, usize since);
    // Port p's chain may now mix bytes of several UARTs: its data goes unchecked until it
    // follows one again.
    void lose(u8 p);
    // A byte the client got from port p; false, with the fault described, when its UART
    // never received it at that place.
    bool delivered(u8 p, u8 byte, std::string& fault);

    // The client asked for `bytes` to be sent through the UART at `base`.
    void asked(u16 base, const std::vector<u8>& bytes);
    // Two ports may feed the UART at `base` at once: its line goes unchecked from now on.
    void loseLine(u16 base);
    // The UART at `base` may no longer be set up as the driver believes (it vanished and lost
    // what was written to it, or two records set it up each their own way): what its ports
    // deliver goes unchecked from now on.
    void distrust(u16 base);
    // Holds every frame that the peers received since the last look against what was asked.
    bool linesKept(std::string& fault);

    // How many bytes were held against their UART so far: delivered to the client, and sent.
    std::uint64_t deliveredChecked() const { return deliveredChecked_; }
    std::uint64_t sentChecked() const { return sentChecked_; }

private:
    struct Line {
        sim::Uart* uart;
        const sim::Peer* peer;
        std::vector<u8> received;  // what the receive buffer took in, in order
        std::vector<u8> asked;     // what the client asked to send, in order
        usize askedMatched = 0;    // how far the peer's frames have been matched
        usize framesSeen = 0;      // the peer's frames looked at
        bool checked = true;       // what it sends
        bool trusted = true;       // what it receives
    };
    struct Follow {
        int line = -1;  // index of the UART the port's chain fills from; -1: unchecked
        usize matched = 0;
    };

    static void onReceived(void* line, u8 data);
    int lineAt(u16 base) const;

    std::vector<std::unique_ptr<Line>> lines_;
    Follow follow_[34];
    std::uint64_t deliveredChecked_ = 0;
    std::uint64_t sentChecked_ = 0;
};

}  // namespace fuzz
