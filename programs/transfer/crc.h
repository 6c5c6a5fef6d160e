// The two checks the file-transfer protocols put on what they send.
#pragma once
#include "platform/platform.h"

namespace transfer {

// CRC-16 of polynomial 1021h, most significant bit first, starting from 0 (the XMODEM form):
// continued from `crc`.
u16 crc16(u16 crc, u8 byte);
u16 crc16(u16 crc, const u8* bytes, u16 n);

// CRC-32 of polynomial EDB88320h, reflected: continued from `crc`; start with kCrc32Start
// and finish with crc32Final.
constexpr u32 kCrc32Start = 0xFFFFFFFFu;
u32 crc32(u32 crc, u8 byte);
u32 crc32(u32 crc, const u8* bytes, u16 n);
constexpr u32 crc32Final(u32 crc) { return ~crc; }

}  // namespace transfer
