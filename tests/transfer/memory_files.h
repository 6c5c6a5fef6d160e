// Files in memory for the protocol cores' tests: what a receive wrote, by the names the
// sender gave, what a send reads, and a temporary folder for lrzsz to work in.
#pragma once
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "programs/transfer/channel.h"

namespace test {

inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 r(seed);
    std::string s(n, 0);
    for (char& c : s) c = char(r());
    return s;
}

class Folder {
public:
    Folder() {
        char dir[] = "/tmp/kvtransfer.XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("no temporary folder");
        path = dir;
    }
    ~Folder() { std::system(("rm -rf " + path).c_str()); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path + "/" + name, std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string path;
};

// The files a receive wrote, by the names the sender gave.
struct MemorySink {
    std::map<std::string, std::string> files;
    std::map<std::string, u32> lengths;
    std::map<std::string, bool> whole;
    std::map<std::string, std::string> partial;  // what is already here, for a resume
    std::string current;
    bool refuse = false;
    bool resumeSeen = false;
    std::size_t room = std::string::npos;  // bytes a file can take before writes fail (a full disk)

    transfer::FileSink sink() { return {this, &MemorySink::open, &MemorySink::write, &MemorySink::close}; }

    static MemorySink& of(void* c) { return *static_cast<MemorySink*>(c); }
    static i32 open(void* c, const transfer::Offer& o) {
        MemorySink& s = of(c);
        if (s.refuse) return transfer::kSkip;
        s.current = o.name;
        s.lengths[o.name] = o.length;
        s.resumeSeen = s.resumeSeen || o.resumeAsked;
        s.files[o.name] = o.resumeAsked ? s.partial[o.name] : "";
        return i32(s.files[o.name].size());
    }
    static bool write(void* c, const u8* b, u16 n) {
        std::string& file = of(c).files[of(c).current];
        if (file.size() + n > of(c).room) return false;
        file.append(reinterpret_cast<const char*>(b), n);
        return true;
    }
    static bool close(void* c, bool whole) {
        of(c).whole[of(c).current] = whole;
        return true;
    }
};

struct MemorySource {
    std::string bytes;
    transfer::FileSource source(const char* name) {
        return {this, name, u32(bytes.size()), 1700000000u, &MemorySource::read};
    }
    static int read(void* c, u32 offset, u8* to, u16 most) {
        const std::string& b = static_cast<MemorySource*>(c)->bytes;
        if (offset > b.size()) return -1;
        const std::size_t n = std::min<std::size_t>(most, b.size() - offset);
        std::copy_n(b.data() + offset, n, to);
        return int(n);
    }
};

}  // namespace test
