// The records and settings of the two multiport boards.
#include "driver/serial/board.h"

BoardRecord boardRecord[kBoardCount];
BoardSettings boardSettings[kBoardCount];

namespace {
// Above every port number times 2: until a board is described, every port is a single port.
constexpr u16 kNoFirstPort = 99;
}  // namespace

void boardsLoad() {
    static constexpr platform::Entry kIsr[kBoardCount] = {platform::Entry::BoardA,
                                                          platform::Entry::BoardB};
    for (u8 b = 0; b < kBoardCount; ++b) {
        boardRecord[b] = BoardRecord{0x0D, 0xDF, FarPtr{}, platform::entryAddress(kIsr[b]), 0};
        boardSettings[b] = BoardSettings{0, kNoFirstPort, 0, 0, 0};
    }
}
