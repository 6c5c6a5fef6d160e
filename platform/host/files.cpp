// Files on the simulated PC are the host's own; the data moves between them and the
// simulated memory that the far address names.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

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

int fileOpen(const char* path) { return open(path, O_RDONLY); }
int fileCreate(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }
int fileRead(int handle, FarPtr buffer, u16 bytes) { return int(read(handle, hostBytes(buffer, bytes), bytes)); }
int fileWrite(int handle, FarPtr buffer, u16 bytes) { return int(write(handle, hostBytes(buffer, bytes), bytes)); }
void fileClose(int handle) { close(handle); }
bool fileRemove(const char* path) { return unlink(path) == 0; }

}  // namespace platform
