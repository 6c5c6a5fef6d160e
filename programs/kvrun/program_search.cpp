/*
 * Turns a program name into the path of an existing file, built in the caller's buffer.
 * findProgram tries the name as given, then behind each PATH directory in order. Each attempt goes
 * through tryIn, which tries .COM before .EXE when the name has no extension.
 */
#include "programs/kvrun/program_search.h"

namespace {

constexpr const char* kExtensions[] = {".COM", ".EXE"};

bool isSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

bool hasDirectory(const char* name) {
    for (; *name; ++name) {
        if (isSeparator(*name)) return true;
    }
    return false;
}

// A '.' after the last separator.
bool hasExtension(const char* name) {
    bool dot = false;
    for (; *name; ++name) {
        if (*name == '.') dot = true;
        if (isSeparator(*name)) dot = false;
    }
    return dot;
}

// Appends text at path[used]; false when it does not fit.
bool append(char (&path)[kMostPathChars + 1], u16& used, const char* text) {
    for (; *text; ++text) {
        if (used == kMostPathChars) return false;
        path[used++] = *text;
    }
    path[used] = 0;
    return true;
}

// Tries name in the directory already at the start of path (used characters of it).
bool tryIn(char (&path)[kMostPathChars + 1], u16 used, const char* name) {
    // "C:\DOS" gets a backslash here; "C:\" and "C:" already end in a separator.
    if (used > 0 && !isSeparator(path[used - 1]) && !append(path, used, "\\")) return false;
    if (!append(path, used, name)) return false;
    if (hasExtension(name)) return platform::fileExists(path);
    for (const char* extension : kExtensions) {
        u16 withExtension = used;
        if (append(path, withExtension, extension) && platform::fileExists(path)) return true;
        // Cuts PROG.COM back to PROG for the next extension, and ends the string again when append
        // ran out of room midway.
        path[used] = 0;
    }
    return false;
}

// The value of PATH in the environment, or a null FarPtr.
FarPtr pathVariable() {
    FarPtr at = platform::environment();
    while (platform::farReadByte(at) != 0) {
        const char* name = "PATH=";
        FarPtr c = at;
        for (; *name && platform::farReadByte(c) == u8(*name); ++name) c = c + 1;
        if (*name == 0) return c;
        while (platform::farReadByte(at) != 0) at = at + 1;
        at = at + 1;
    }
    return FarPtr{};
}

}  // namespace

bool findProgram(const char* name, char (&path)[kMostPathChars + 1]) {
    path[0] = 0;
    // A name with a directory ends here, found or not: PATH is not searched for it.
    if (tryIn(path, 0, name) || hasDirectory(name)) return path[0] != 0 && platform::fileExists(path);
    const FarPtr list = pathVariable();
    if (isNull(list)) return false;
    for (FarPtr at = list;;) {
        u16 used = 0;
        bool fits = true;
        for (u8 c; (c = platform::farReadByte(at)) != 0 && c != ';'; at = at + 1) {
            // An entry too long for the buffer is still read to its ';', so the next one starts in
            // the right place, but it is not tried.
            if (used == kMostPathChars) fits = false;
            else path[used++] = char(c);
        }
        path[used] = 0;
        if (fits && used > 0 && tryIn(path, used, name)) return true;
        if (platform::farReadByte(at) == 0) return false;
        at = at + 1;
    }
}
