// What KVTEST.COM and the host peer exchange over the null-modem line: markers, block
// lengths, and the contents of every block, computed alike on both ends.
#pragma once

constexpr unsigned char kReady = 'R';
constexpr unsigned char kAnswer = 'A';
constexpr unsigned char kBlockMarker = 'S';
constexpr unsigned char kBiosMarker = 'T';
constexpr unsigned char kDone = 'E';

// Several buffer blocks' worth each way, so that the receive chain grows and shrinks.
constexpr unsigned kSendBlockLength = 4000;
constexpr unsigned kReadBlockLength = 3000;
constexpr unsigned kBiosLength = 300;

// With the UART's FIFO on, then off.
constexpr unsigned kExchangeRounds = 2;

constexpr unsigned kSendBlockSeed = 1;
constexpr unsigned kReadBlockSeed = 2;
constexpr unsigned kBiosSendSeed = 3;
constexpr unsigned kBiosReceiveSeed = 4;

// Every value 0 to 255 occurs, and a byte lost, doubled or moved changes what follows.
constexpr unsigned char exchangeByte(unsigned seed, unsigned i) {
    return static_cast<unsigned char>(i * 7 + (i >> 8) * 3 + seed * 41);
}
