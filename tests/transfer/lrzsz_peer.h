// lrzsz's sz or rz as the other end of a protocol core, in a folder of its own, joined to
// the core's Channel by two pipes; the clock is the host's, in BIOS ticks. A Noise on
// either direction, when given, damages the line on a seeded schedule. How the peer ended
// is asked of it once the core is done; a peer that does not end fails the test.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "programs/transfer/channel.h"

namespace test {

// One direction of a damaged line: every `every` bytes on average one fault, a bit flipped,
// a byte dropped or a byte inserted, drawn from the seed.
struct Noise {
    explicit Noise(unsigned every = 0, unsigned seed = 1) : every(every), random(seed) {}
    unsigned every;       // 0: a clean line
    unsigned faults = 0;  // how many were made
    std::mt19937 random;

    std::string pass(const std::string& bytes) {
        if (every == 0) return bytes;
        std::string out;
        for (char c : bytes) {
            if (random() % every != 0) {
                out += c;
                continue;
            }
            ++faults;
            switch (random() % 3) {
                case 0: out += char(c ^ (1 << random() % 8)); break;
                case 1: break;
                default:
                    out += c;
                    out += char(random());
                    break;
            }
        }
        return out;
    }
};

class LrzszPeer {
public:
    // Runs `command` (a shell line: sz or rz and its flags) in `folder`.
    LrzszPeer(const std::string& folder, const std::string& command, Noise* toCore = nullptr, Noise* fromCore = nullptr)
        : command_(command), toCore_(toCore), fromCore_(fromCore) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("no pipe");
        FILE* log = std::tmpfile();
        if (!log) throw std::runtime_error("no log file");
        log_ = dup(fileno(log));
        std::fclose(log);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            dup2(log_, 2);
            close(log_);
            close(toChild[1]);
            close(fromChild[0]);
            if (chdir(folder.c_str()) != 0) _exit(126);
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = fromChild[0];
        out_ = toChild[1];
        fcntl(in_, F_SETFL, O_NONBLOCK);
        signal(SIGPIPE, SIG_IGN);
        start_ = std::chrono::steady_clock::now();
    }
    ~LrzszPeer() {
        close(in_);
        close(log_);
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    LrzszPeer(const LrzszPeer&) = delete;
    LrzszPeer& operator=(const LrzszPeer&) = delete;

    // The peer's exit status once its input is closed, as at the line's end: for a peer
    // whose work is done. One that has not ended within `seconds` fails the test.
    int finish(int seconds = 20) {
        close(out_);
        out_ = -1;
        return ended(seconds);
    }
    // The exit status of a peer that ends by itself, its input still open: by what it was
    // told, not by the line's end. One that has not ended within `seconds` fails the test.
    int endsByItself(int seconds = 5) { return ended(seconds); }
    // Whether the peer was told that the transfer is off: it ends by itself within
    // `seconds`, with lrzsz's status for a transfer not done, saying (run with -v) that the
    // other end cancelled it ("Cancelled", "Canceled", "Got ZCAN").
    ::testing::AssertionResult told(int seconds = 5) {
        constexpr int kNotDone = 128;
        const int status = endsByItself(seconds);
        const std::string said = log();
        const bool cancelSaid = said.find("Cancel") != std::string::npos || said.find("ZCAN") != std::string::npos;
        if (status == kNotDone && cancelSaid) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << command_ << "\" ended with status " << status
                                             << ", not told of a cancel; it said:\n" << said;
    }
    // What it wrote to its standard error.
    std::string log() const {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(log_, buffer, sizeof buffer, at);
            if (n <= 0) return text;
            text.append(buffer, std::size_t(n));
            at += n;
        }
    }

    std::function<bool()> stopWhen = [] { return false; };
    std::size_t bytesIn = 0, bytesOut = 0;

    transfer::Channel channel() {
        return transfer::Channel{this, &LrzszPeer::read, &LrzszPeer::write, &LrzszPeer::ticks, &LrzszPeer::stop,
                                 nullptr};
    }

private:
    static LrzszPeer& of(void* c) { return *static_cast<LrzszPeer*>(c); }
    static u16 read(void* c, u8* to, u16 most) {
        LrzszPeer& p = of(c);
        if (p.pending_.empty()) {
            char buffer[4096];
            const ssize_t n = ::read(p.in_, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                return 0;
            }
            const std::string got(buffer, std::size_t(n));
            p.pending_ = p.toCore_ ? p.toCore_->pass(got) : got;
        }
        const std::size_t n = std::min<std::size_t>(most, p.pending_.size());
        std::copy_n(p.pending_.data(), n, to);
        p.pending_.erase(0, n);
        p.bytesIn += n;
        return u16(n);
    }
    static bool write(void* c, const u8* from, u16 n) {
        LrzszPeer& p = of(c);
        std::string bytes(reinterpret_cast<const char*>(from), n);
        if (p.fromCore_) bytes = p.fromCore_->pass(bytes);
        p.bytesOut += n;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t w = ::write(p.out_, bytes.data() + done, bytes.size() - done);
            if (w <= 0) return false;
            done += std::size_t(w);
        }
        return true;
    }
    static u16 ticks(void* c) {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - of(c).start_).count();
        return u16(s * 18.2065);
    }
    static bool stop(void* c) { return of(c).stopWhen(); }

    // Its exit status once it has ended, within `seconds`; what it still writes meanwhile
    // falls on the floor, as on a line nobody reads.
    int ended(int seconds) {
        for (int i = 0; !reaped_ && i < seconds * 100; ++i) {
            char buffer[4096];
            while (::read(in_, buffer, sizeof buffer) > 0) {
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (!reaped_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (reaped_) return status_;
        ADD_FAILURE() << "\"" << command_ << "\" had not ended after " << seconds << " s; it said:\n" << log();
        return -1;
    }

    std::string command_;
    Noise* toCore_;
    Noise* fromCore_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;  // once reaped
    int in_ = -1, out_ = -1, log_ = -1;
    std::string pending_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace test
