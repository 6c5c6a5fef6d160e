/*
 * Saves received files to disk and reads files to send, through the callbacks of a transfer's sink
 * and source. For a receive, open picks the target's name and a handle, write adds to that file,
 * and close dates it and renames the temporary file to the target; a resumed file is written under
 * the target's name from the start. A negative handle_ means that no file is under way, so abandon
 * can follow close or another abandon and do nothing. A source has to be opened before it is read.
 */
#include "programs/transfer/disk_files.h"

#include "platform/files.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool allowed(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char* a = "!#$%&'()-@^_`{}~"; *a; ++a)
        if (*a == c) return true;
    return false;
}

char* copy(char* to, const char* from, const char* end = nullptr) {
    while (*from && from != end) *to++ = *from++;
    *to = 0;
    return to;
}

// The folder part of a path ("C:\IN\" of "C:\IN\A.BIN"), copied to `to`; its end.
char* folderOf(const char* path, char* to) {
    const char* end = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') end = p + 1;
    return copy(to, path, end);
}

bool exists(const char* path) {
    const int h = platform::fileOpen(path);
    if (h < 0) return false;
    platform::fileClose(h);
    return true;
}

// Days since 1970-01-01 of a date, and back (the proleptic Gregorian calendar).
i32 daysOf(i32 y, i32 m, i32 d) {
    // Years are counted from March, so that a leap day comes last: 1 March 2000 gives era 5, yoe 0
    // and doy 0, and 5 * 146097 - 719468 = 11017 days.
    y -= m <= 2;
    const i32 era = (y >= 0 ? y : y - 399) / 400;
    const i32 yoe = y - era * 400;
    const i32 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const i32 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

void dosName(const char* offered, char* to) {
    const char* name = offered;
    for (const char* p = offered; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '.') dot = p;
    int n = 0;
    // Only the last dot starts the extension; earlier dots and blanks are dropped without using up
    // the 8: "my file.tar.gz" becomes MYFILETA.GZ.
    for (const char* p = name; *p && p != dot && n < 8; ++p) {
        if (*p == '.' || *p == ' ') continue;
        const char c = upper(*p);
        to[n++] = allowed(c) ? c : '_';
    }
    // Nothing stood before the last dot: ".profile" becomes NONAME.PRO.
    if (n == 0) n = int(copy(to, "NONAME") - to);
    if (dot && dot[1]) {
        to[n++] = '.';
        for (int e = 0; dot[1 + e] && e < 3; ++e) {
            const char c = upper(dot[1 + e]);
            to[n++] = allowed(c) ? c : '_';
        }
    }
    to[n] = 0;
}

u32 unixTime(u32 stamp) {
    if (stamp == 0) return 0;
    const i32 days = daysOf(i32(stamp >> 25) + 1980, i32(stamp >> 21 & 15), i32(stamp >> 16 & 31));
    return u32(days) * 86400u + (stamp >> 11 & 31) * 3600u + (stamp >> 5 & 63) * 60u + (stamp & 31) * 2u;
}

u32 dosStamp(u32 t) {
    // Undoes daysOf, on the same years from March: day 0 gives era 4, yoe 369, doy 306 and mp 10,
    // which is 1 January, so y gains one and is 1970.
    const i32 z = i32(t / 86400u) + 719468;
    const u32 secs = t % 86400u;
    const i32 era = z / 146097;
    const i32 doe = z - era * 146097;
    const i32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const i32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const i32 mp = (5 * doy + 2) / 153;
    const i32 d = doy - (153 * mp + 2) / 5 + 1;
    const i32 m = mp < 10 ? mp + 3 : mp - 9;
    const i32 y = yoe + era * 400 + (m <= 2);
    // DOS holds the year in seven bits from 1980; the 0 tells close to leave the file's stamp
    // alone.
    if (y < 1980 || y > 2107) return 0;
    const u32 date = u32(y - 1980) << 9 | u32(m) << 5 | u32(d);
    // Seconds are held in twos, so an odd one is lost: 59 is stored as 29 and reads back as 58.
    return date << 16 | (secs / 3600) << 11 | (secs / 60 % 60) << 5 | (secs % 60 / 2);
}

// The target's name: the one asked for, or the sender's made 8.3; an existing file of
// that name is replaced only when asked (or resumed), else the first free NAME~N is taken.
bool DiskSink::chooseName(const char* offered) {
    if (rules_.name) {
        copy(target_, rules_.name);
        return true;
    }
    char name[13];
    dosName(offered, name);
    copy(target_, name);
    if (rules_.overwrite || rules_.resume || !exists(target_)) return true;
    const char* dot = name;
    while (*dot && *dot != '.') ++dot;
    // At most six characters are kept, to leave room for the tilde and digit within 8:
    // LONGNAME.TXT becomes LONGNA~1.TXT.
    const int base = int(dot - name) < 6 ? int(dot - name) : 6;
    for (char digit = '1'; digit <= '9'; ++digit) {
        char* at = copy(target_, name, name + base);
        *at++ = '~';
        *at++ = digit;
        copy(at, dot);
        if (!exists(target_)) return true;
    }
    // NAME~1 to NAME~9 are all in use, and open refuses the file.
    return false;
}

i32 DiskSink::open(void* c, const transfer::Offer& offer) {
    DiskSink& s = of(c);
    if (s.rules_.name && s.saved_ > 0) return transfer::kSkip;  // one name, one file
    if (!s.chooseName(offer.name)) return transfer::kSkip;
    s.modified_ = offer.modified;
    s.direct_ = s.rules_.resume;
    if (s.direct_) {
        s.handle_ = platform::fileOpen(s.target_, true);
        if (s.handle_ >= 0) {
            // The end's offset is the length of the partial copy: it goes back as the place to
            // carry on from, and the file already stands there for the first write.
            const i32 have = platform::fileSeek(s.handle_, 0, true);
            // Already whole (or longer): nothing to carry on.
            if (have < 0 || (offer.length && u32(have) >= offer.length)) {
                platform::fileClose(s.handle_);
                s.handle_ = -1;
                return transfer::kSkip;
            }
            return have;
        }
        s.handle_ = platform::fileCreate(s.target_);
        return s.handle_ < 0 ? transfer::kFail : 0;
    }
    s.handle_ = s.createTemporary();
    return s.handle_ < 0 ? transfer::kFail : 0;
}

// KVnnnnXF.$$$ beside the target, nnnn from the clock: no name of a user's file.
int DiskSink::createTemporary() {
    char* at = folderOf(target_, temporary_);
    const u16 t = platform::farReadWord(FarPtr{0x006C, 0x0040});
    at = copy(at, "KV");
    // Four hex digits, highest first: a clock of 1A2Bh gives KV1A2BXF.$$$, a full base of 8.
    for (int shift = 12; shift >= 0; shift -= 4) *at++ = "0123456789ABCDEF"[t >> shift & 15];
    copy(at, "XF.$$$");
    return platform::fileCreate(temporary_);
}

bool DiskSink::canWriteTarget() {
    if (!rules_.name) return true;
    // This comes first because createTemporary takes the folder from target_.
    copy(target_, rules_.name);
    const int h = createTemporary();
    if (h < 0) return false;
    platform::fileClose(h);
    platform::fileRemove(temporary_);
    return true;
}

// Straight from the protocol's buffer, which lies in the program's own segment.
bool DiskSink::write(void* c, const u8* bytes, u16 n) {
    // A short count is a failure too, as when the disk fills up.
    return platform::fileWrite(of(c).handle_, platform::farAddressOf(bytes), n) == int(n);
}

bool DiskSink::close(void* c, bool whole) {
    DiskSink& s = of(c);
    if (!whole) {
        s.abandon();
        return true;
    }
    // The stamp is set through the handle, so before the file is closed; with no date from the
    // sender, the file keeps the one it has.
    if (s.modified_) {
        const u32 stamp = dosStamp(s.modified_);
        if (stamp) platform::fileSetStamp(s.handle_, stamp);
    }
    platform::fileClose(s.handle_);
    s.handle_ = -1;
    if (!s.direct_) {
        // The old file goes only now that the new one is here whole.
        if (exists(s.target_)) platform::fileRemove(s.target_);
        if (!platform::fileRename(s.temporary_, s.target_)) {
            platform::fileRemove(s.temporary_);
            return false;
        }
    }
    ++s.saved_;
    return true;
}

DiskSink::~DiskSink() { abandon(); }

void DiskSink::abandon() {
    if (handle_ < 0) return;
    platform::fileClose(handle_);
    handle_ = -1;
    if (!direct_) platform::fileRemove(temporary_);
}

bool DiskSource::open(const char* path) {
    handle_ = platform::fileOpen(path);
    if (handle_ < 0) return false;
    const i32 length = platform::fileSeek(handle_, 0, true);
    if (length < 0 || platform::fileSeek(handle_, 0) != 0) {
        close();
        return false;
    }
    length_ = u32(length);
    modified_ = unixTime(platform::fileStamp(handle_));
    at_ = 0;
    // name_ points into the caller's string, which must stay in place for as long as the source is
    // used.
    name_ = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name_ = p + 1;
    return true;
}

void DiskSource::close() {
    if (handle_ >= 0) platform::fileClose(handle_);
    handle_ = -1;
}

int DiskSource::read(void* c, u32 offset, u8* to, u16 most) {
    DiskSource& s = *static_cast<DiskSource*>(c);
    // Reads that follow on from each other need no seek; one is made only when the offset differs
    // from where the last read ended.
    if (offset != s.at_ && platform::fileSeek(s.handle_, offset) != i32(offset)) return -1;
    const int n = platform::fileRead(s.handle_, platform::farAddressOf(to), most);
    if (n < 0) return -1;
    s.at_ = offset + u32(n);
    return n;
}
