// Files through DOS. Paths are ASCIZ strings in the program's segment; data moves straight
// between the file and far memory, with DS pointed at the buffer's segment.
#include "platform/files.h"

#include "platform/dos/program_end.h"
#include "platform/dos/segment.h"

namespace platform {

namespace {

constexpr u8 kDos = 0x21;
constexpr u16 kCreate = 0x3C00;     // CX = attributes: 0, an ordinary file
constexpr u16 kOpenRead = 0x3D00;   // AL = 0: read access
constexpr u16 kOpenWrite = 0x3D01;  // AL = 1: write access
constexpr u16 kClose = 0x3E00;
constexpr u16 kRead = 0x3F00;
constexpr u16 kWrite = 0x4000;
constexpr u16 kRemove = 0x4100;
constexpr u16 kSeekFromStart = 0x4200, kSeekFromEnd = 0x4202;
constexpr u16 kRename = 0x5600;
constexpr u16 kGetStamp = 0x5700, kSetStamp = 0x5701;

// A file call; one that met a critical error answered Abort ends the program here.
void fileCall(Regs& r) {
    softwareInterrupt(kDos, r);
    endIfAborted();
}

// DOS sets the carry flag when it refuses; AX then holds its error code.
int dosResult(Regs r) { return (r.flags & kFlagCarry) ? -1 : int(r.ax); }

int withPath(u16 function, const char* path) {
    Regs r = programRegs(function);
    r.dx = u16(reinterpret_cast<usize>(path));
    fileCall(r);
    return dosResult(r);
}

int transfer(u16 function, int handle, FarPtr buffer, u16 bytes) {
    Regs r = programRegs(function);
    r.bx = u16(handle);
    r.cx = bytes;
    r.ds = buffer.seg;
    r.dx = buffer.off;
    fileCall(r);
    return dosResult(r);
}

}  // namespace

int fileOpen(const char* path, bool forWriting) { return withPath(forWriting ? kOpenWrite : kOpenRead, path); }
int fileCreate(const char* path) { return withPath(kCreate, path); }
int fileRead(int handle, FarPtr buffer, u16 bytes) { return transfer(kRead, handle, buffer, bytes); }
int fileWrite(int handle, FarPtr buffer, u16 bytes) { return transfer(kWrite, handle, buffer, bytes); }
bool fileRemove(const char* path) { return withPath(kRemove, path) >= 0; }

i32 fileSeek(int handle, u32 offset, bool fromEnd) {
    Regs r = programRegs(fromEnd ? kSeekFromEnd : kSeekFromStart);
    r.bx = u16(handle);
    r.cx = u16(offset >> 16);
    r.dx = u16(offset);
    fileCall(r);
    return (r.flags & kFlagCarry) ? -1 : i32(u32(r.dx) << 16 | r.ax);
}

u32 fileStamp(int handle) {
    Regs r = programRegs(kGetStamp);
    r.bx = u16(handle);
    fileCall(r);
    return (r.flags & kFlagCarry) ? 0 : u32(r.dx) << 16 | r.cx;
}

void fileSetStamp(int handle, u32 stamp) {
    Regs r = programRegs(kSetStamp);
    r.bx = u16(handle);
    r.cx = u16(stamp);
    r.dx = u16(stamp >> 16);
    fileCall(r);
}

// DS:DX the old name, ES:DI the new; both in the program's segment.
bool fileRename(const char* from, const char* to) {
    Regs r = programRegs(kRename);
    r.dx = u16(reinterpret_cast<usize>(from));
    r.di = u16(reinterpret_cast<usize>(to));
    fileCall(r);
    return dosResult(r) >= 0;
}

void fileClose(int handle) {
    Regs r = programRegs(kClose);
    r.bx = u16(handle);
    fileCall(r);
}

}  // namespace platform
