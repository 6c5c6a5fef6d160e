// A program's files, through DOS (INT 21h 3Ch to 42h, 56h, 57h) on DOS and through
// the host's own files on the simulated PC. The driver uses none of it.
//
//     int h = platform::fileCreate("C:\\IN.BIN");
//     if (h < 0) ... DOS refused: no such folder, no free handle, a read-only file
//     int n = platform::fileWrite(h, buffer, 512);   // buffer: far memory, say from heapAllocate
//     platform::fileClose(h);
#pragma once
#include "platform/platform.h"

namespace platform {

// A handle, or -1 when the file cannot be opened.
int fileOpen(const char* path, bool forWriting = false);  // an existing file, for reading (or writing)
int fileCreate(const char* path);  // created, or emptied when it exists, for writing
// Bytes moved, or -1 on an error. A read gives 0 at the end of the file; a write that moves
// fewer bytes than asked found the disk full.
int fileRead(int handle, FarPtr buffer, u16 bytes);
int fileWrite(int handle, FarPtr buffer, u16 bytes);
void fileClose(int handle);
// Moves the file position to `offset` from the start (or from the end with fromEnd); the
// new position, or -1 on an error. fileSeek(h, 0, true) gives the length.
i32 fileSeek(int handle, u32 offset, bool fromEnd = false);
// When the file was last written: DOS's date and time words (date high), 0 when unknown.
u32 fileStamp(int handle);
void fileSetStamp(int handle, u32 stamp);
// Whether the file was there and is gone now.
bool fileRemove(const char* path);
// Whether the file now has the new name (which must not be taken).
bool fileRename(const char* from, const char* to);

}  // namespace platform
