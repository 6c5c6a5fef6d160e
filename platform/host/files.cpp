// Files on the simulated PC are the host's own; the data moves between them and the
// simulated memory that the far address names.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/host/pc.h"
#include "sim/fail.h"

namespace platform {

namespace {
u8* hostBytes(FarPtr buffer, u16 bytes) {
    sim::Memory& memory = host::Pc::current()->memory();
    const u32 at = linearOf(buffer);
    if (at + bytes > sim::kMemorySize) sim::fail("a file transfer runs past the end of memory at %05X", unsigned(at));
    return memory.host(at);
}
}  // namespace

int fileOpen(const char* path, bool forWriting) { return open(path, forWriting ? O_WRONLY : O_RDONLY); }
int fileCreate(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }
int fileRead(int handle, FarPtr buffer, u16 bytes) { return int(read(handle, hostBytes(buffer, bytes), bytes)); }
int fileWrite(int handle, FarPtr buffer, u16 bytes) { return int(write(handle, hostBytes(buffer, bytes), bytes)); }
void fileClose(int handle) { close(handle); }
bool fileRemove(const char* path) { return unlink(path) == 0; }
i32 fileSeek(int handle, u32 offset, bool fromEnd) {
    return i32(lseek(handle, fromEnd ? off_t(i32(offset)) : off_t(offset), fromEnd ? SEEK_END : SEEK_SET));
}
// DOS's words: date (year - 1980, month, day) high, time (hours, minutes, seconds / 2) low.
u32 fileStamp(int handle) {
    struct stat st;
    if (fstat(handle, &st) != 0) return 0;
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    if (t.tm_year < 80) return 0;
    const u32 date = u32(t.tm_year - 80) << 9 | u32(t.tm_mon + 1) << 5 | u32(t.tm_mday);
    const u32 time = u32(t.tm_hour) << 11 | u32(t.tm_min) << 5 | u32(t.tm_sec / 2);
    return date << 16 | time;
}
void fileSetStamp(int handle, u32 stamp) {
    std::tm t{};
    t.tm_year = int(stamp >> 25) + 80;
    t.tm_mon = int(stamp >> 21 & 15) - 1;
    t.tm_mday = int(stamp >> 16 & 31);
    t.tm_hour = int(stamp >> 11 & 31);
    t.tm_min = int(stamp >> 5 & 63);
    t.tm_sec = int(stamp & 31) * 2;
    t.tm_isdst = -1;
    const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&t), 0}};
    futimens(handle, times);
}
bool fileRename(const char* from, const char* to) {
    if (access(to, F_OK) == 0) return false;  // DOS refuses a name that is taken
    return std::rename(from, to) == 0;
}

}  // namespace platform
