// KVXFER's frames on the line. A frame is
//
//     7Eh | kind | length (2 bytes, low first) | payload | CRC-32 of kind, length, payload (4, low first) | 7Eh
//
// with every 11h, 13h, 7Dh and 7Eh between the flags sent as 7Dh and the byte XOR 20h: XON
// and XOFF never appear in a frame, so both ends keep XON/XOFF flow control on and any file
// passes. A lost or damaged byte shows as a CRC or length that does not match; a lost frame
// as a gap in the data frames' sequence numbers. Portable: the host peers use it too.
#pragma once
#include "platform/platform.h"

namespace kvxfer {

enum class Kind : u8 {
    Ready = 'R',    // the receiver is listening; repeated until the sender answers
    Data = 'D',     // payload: sequence number (2 bytes), then up to kDataMax bytes of the file
    End = 'E',      // payload: the file's size and its CRC-32 (4 bytes each)
    Verdict = 'V',  // payload: one Verdict byte, the receiver's last word
};

enum class Verdict : u8 { Intact = 0, Damaged = 1, CannotWrite = 2 };

constexpr u16 kDataMax = 1024;
constexpr u16 kPayloadMax = 2 + kDataMax;
// Flags, kind, length, CRC, and every byte escaped at worst.
constexpr u16 kWireMax = 2 + 2 * (1 + 2 + kPayloadMax + 4);

// CRC-32 (polynomial EDB88320h, reflected), continued from `crc`; start with kCrcStart and
// finish with crcFinal.
constexpr u32 kCrcStart = 0xFFFFFFFFu;
u32 crcUpdate(u32 crc, const u8* bytes, u16 n);
constexpr u32 crcFinal(u32 crc) { return ~crc; }

// Writes the frame to `wire` (room for kWireMax bytes); its length on the line.
u16 encodeFrame(Kind kind, const u8* payload, u16 length, u8* wire);

// Little-endian fields of a payload.
inline void putWord(u8* at, u16 v) {
    at[0] = lowByte(v);
    at[1] = highByte(v);
}
inline void putLong(u8* at, u32 v) {
    putWord(at, u16(v));
    putWord(at + 2, u16(v >> 16));
}
inline u16 getWord(const u8* at) { return makeWord(at[1], at[0]); }
inline u32 getLong(const u8* at) { return u32(getWord(at)) | u32(getWord(at + 2)) << 16; }

// Takes the line's bytes one at a time and says when a whole frame has come.
class FrameReader {
public:
    enum class Result : u8 { Partial, Frame, Damaged };

    void reset() {
        used_ = 0;
        escaped_ = false;
    }
    Result take(u8 byte);

    // The last whole frame, valid until the next take.
    Kind kind() const { return Kind(frame_[0]); }
    u16 length() const { return getWord(frame_ + 1); }
    const u8* payload() const { return frame_ + 3; }

private:
    static constexpr u16 kFrameMax = 1 + 2 + kPayloadMax + 4;
    Result end();

    u8 frame_[kFrameMax] = {};
    u16 used_ = 0;
    bool escaped_ = false;
};

}  // namespace kvxfer
