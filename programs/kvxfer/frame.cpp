/*
 * Turns a payload into an escaped frame with a CRC and back again. The encoder runs the CRC over
 * the plain kind, length and payload, then sends them and the CRC through the escaping writer
 * between two bare flags. The reader undoes the escapes as bytes arrive and judges what it has
 * gathered only when a flag comes, so each flag also lets it start afresh.
 */
#include "programs/kvxfer/frame.h"

namespace kvxfer {

namespace {

constexpr u8 kFlag = 0x7E;
constexpr u8 kEscape = 0x7D;
constexpr u8 kEscapeXor = 0x20;

constexpr bool mustEscape(u8 b) { return b == 0x11 || b == 0x13 || b == kEscape || b == kFlag; }

struct CrcTable {
    u32 entry[256];
};
// Entry i is what eight shifts make of byte i: 80h comes down to 1 after seven, and the eighth
// turns that into EDB88320h.
constexpr CrcTable makeCrcTable() {
    CrcTable t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[i] = c;
    }
    return t;
}
constexpr CrcTable kCrcTable = makeCrcTable();

class WireWriter {
public:
    explicit WireWriter(u8* wire) : wire_(wire) {}
    void flag() { wire_[used_++] = kFlag; }
    void byte(u8 b) {
        if (mustEscape(b)) {
            wire_[used_++] = kEscape;
            b ^= kEscapeXor;
        }
        wire_[used_++] = b;
    }
    void bytes(const u8* b, u16 n) {
        for (u16 i = 0; i < n; ++i) byte(b[i]);
    }
    u16 used() const { return used_; }

private:
    u8* wire_;
    u16 used_ = 0;
};

}  // namespace

u32 crcUpdate(u32 crc, const u8* bytes, u16 n) {
    for (u16 i = 0; i < n; ++i) crc = kCrcTable.entry[u8(crc ^ bytes[i])] ^ (crc >> 8);
    return crc;
}

u16 encodeFrame(Kind kind, const u8* payload, u16 length, u8* wire) {
    u8 head[3] = {u8(kind)};
    putWord(head + 1, length);
    u8 crc[4];
    putLong(crc, crcFinal(crcUpdate(crcUpdate(kCrcStart, head, 3), payload, length)));
    WireWriter w(wire);
    w.flag();
    w.bytes(head, 3);
    w.bytes(payload, length);
    w.bytes(crc, 4);
    w.flag();
    return w.used();
}

FrameReader::Result FrameReader::take(u8 byte) {
    if (byte == kFlag) return end();
    if (byte == kEscape) {
        escaped_ = true;
        return Result::Partial;
    }
    if (escaped_) {
        byte ^= kEscapeXor;
        escaped_ = false;
    }
    // Too long for any frame: the flag that ends it was lost. Counted on, so the frame that
    // ends at the next flag is refused whole.
    if (used_ < kFrameMax) frame_[used_] = byte;
    if (used_ <= kFrameMax) ++used_;
    return Result::Partial;
}

FrameReader::Result FrameReader::end() {
    // The counters are saved and cleared first, so every way out leaves the reader ready for the
    // next frame. The bytes in frame_ stay for the checks below and for the caller.
    const u16 used = used_;
    const bool escapeCut = escaped_;
    reset();
    if (used == 0) return Result::Partial;  // the opening flag, or a flag between frames
    // The test for 7 bytes, the size of a frame without payload, comes before length() so that a
    // stale length is not read.
    if (escapeCut || used < 1 + 2 + 4 || used > kFrameMax || used != 1 + 2 + length() + 4) return Result::Damaged;
    const u32 crc = crcFinal(crcUpdate(kCrcStart, frame_, u16(used - 4)));
    return crc == getLong(frame_ + used - 4) ? Result::Frame : Result::Damaged;
}

}  // namespace kvxfer
