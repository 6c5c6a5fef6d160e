/*
 * Computes both checks a byte at a time from 256-entry tables built at compile time; the buffer
 * forms repeat the byte forms, so a check can be carried on from one call to the next.
 */
#include "programs/transfer/crc.h"

namespace transfer {

namespace {

struct Crc16Table {
    u16 entry[256];
};
constexpr Crc16Table makeCrc16Table() {
    Crc16Table t{};
    for (u32 i = 0; i < 256; ++i) {
        u16 c = u16(i << 8);
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x8000) ? u16(c << 1 ^ 0x1021) : u16(c << 1);
        t.entry[i] = c;
    }
    return t;
}
constexpr Crc16Table kCrc16Table = makeCrc16Table();

struct Crc32Table {
    u32 entry[256];
};
constexpr Crc32Table makeCrc32Table() {
    Crc32Table t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[i] = c;
    }
    return t;
}
constexpr Crc32Table kCrc32Table = makeCrc32Table();

}  // namespace

// The byte meets the register's high half, as this form shifts left: from 0, byte 01h picks entry
// 1 and gives 1021h.
u16 crc16(u16 crc, u8 byte) { return u16(kCrc16Table.entry[u8(crc >> 8 ^ byte)] ^ u16(crc << 8)); }
u16 crc16(u16 crc, const u8* bytes, u16 n) {
    for (u16 i = 0; i < n; ++i) crc = crc16(crc, bytes[i]);
    return crc;
}

u32 crc32(u32 crc, u8 byte) { return kCrc32Table.entry[u8(crc ^ byte)] ^ (crc >> 8); }
u32 crc32(u32 crc, const u8* bytes, u16 n) {
    for (u16 i = 0; i < n; ++i) crc = crc32(crc, bytes[i]);
    return crc;
}

}  // namespace transfer
