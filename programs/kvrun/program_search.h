// Where KVRUN finds the program it runs. A name with a drive or a directory in it is taken
// as it stands; a bare name is looked for in the current directory, then in each directory
// of PATH in turn. In each place a name with an extension is tried as it is, one without as
// NAME.COM, then NAME.EXE. Batch files are not run: DOS runs those through COMMAND.COM /C.
#pragma once
#include "platform/platform.h"

constexpr u16 kMostPathChars = 127;

// The first candidate that exists, into path; false when none does (path then holds the
// last one tried, or the name when it could not be formed at all).
bool findProgram(const char* name, char (&path)[kMostPathChars + 1]);
