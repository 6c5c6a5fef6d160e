// The far end of DOSBox's null-modem port: a host program on the loopback interface.
//   peer --free-port                      prints a TCP port that is free now
//   peer --port P --limit S exchange      plays the exchange that KVTEST.COM expects
// The exchange, after KVTEST's ready byte 'R' is answered with 'A' (DOSBox drops what is
// sent before a client is connected, so KVTEST repeats 'R' until it hears back), in each
// of kExchangeRounds rounds:
//   'S' and a block from KVTEST (SendBlock), a block back (read by ReadBlock);
//   'T' and a block from KVTEST (INT 14h AH=01h), a block back (INT 14h AH=02h);
// then 'E' from KVTEST, answered with 'A': done.
//   peer --port P --limit S line ALL|COUNT...  feeds KVLINE.COM RECEIVE, one round a word
// Each line round: after KVLINE's ready byte is answered, 64 KB of text at about the line
// rate of 115200 baud, held while the DOS side's XOFF holds; what comes back is the echo,
// up to KVLINE's done byte. An ALL round must get every byte back in order; a COUNT round
// only reports how many came back.
//   peer --port P --limit S copyin N     once a byte comes, N bytes of text and a Ctrl-Z
//                                        (for COPY COM1 IN.TXT), held while XOFF holds
//   peer --port P --limit S copyout N    expects N bytes of text (from COPY SEND.TXT COM1)
// Every wait ends at the time limit; the exit status says whether all arrived in order.
//
//   peer --port P --limit S echo SIZE BAUD [xon]
// plays the far end of KVECHO: a probe byte every 200 ms until one comes back (the port is
// open then), then SIZE varied bytes at the line's rate (obeying XON/XOFF with "xon"),
// which must come back whole and in order.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/dos/exchange.h"
#include "tests/dos/line_transfer.h"
#include "tests/support/varied_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "peer: %s\n", why.c_str());
    std::exit(1);
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t n = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        fail("no free port");
    close(s);
    return ntohs(a.sin_port);
}

class Line {
public:
    Line(int port, Clock::time_point deadline) : deadline_(deadline) {
        // DOSBox listens only once it has started: try until it does.
        while (true) {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(port);
            if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
            close(fd_);
            if (Clock::now() > deadline_) fail("DOSBox never listened on port " + std::to_string(port));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Line() { close(fd_); }

    // A byte that has come within ms milliseconds, or -1.
    int take(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return -1;
        unsigned char c;
        if (::read(fd_, &c, 1) == 1) return c;
        fail("DOSBox closed the line");
    }

    bool expired() const { return Clock::now() > deadline_; }

    int read(const char* waitingFor) {
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) fail(std::string("time limit reached waiting for ") + waitingFor);
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            unsigned char c;
            ssize_t n = ::read(fd_, &c, 1);
            if (n == 1) return c;
            fail(std::string("DOSBox closed the line waiting for ") + waitingFor);
        }
    }

    // A byte that has come, -1 when none has, -2 when DOSBox closed the line.
    int poll0() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return -1;
        unsigned char c;
        return ::read(fd_, &c, 1) == 1 ? c : -2;
    }
    bool pastDeadline() const { return Clock::now() > deadline_; }

    void writeText(const std::string& bytes) { write(std::vector<unsigned char>(bytes.begin(), bytes.end())); }

    void write(const std::vector<unsigned char>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) fail("cannot write to DOSBox");
            done += static_cast<size_t>(n);
        }
    }

private:
    int fd_ = -1;
    Clock::time_point deadline_;
};

void skipTo(Line& line, int marker) {
    std::string what = std::string("marker '") + char(marker) + "'";
    while (line.read(what.c_str()) != marker) {
    }
}

void expectBlock(Line& line, const char* name, unsigned seed, unsigned length) {
    for (unsigned i = 0; i < length; ++i) {
        int got = line.read(name);
        int want = exchangeByte(seed, i);
        if (got != want)
            fail(std::string(name) + ": byte " + std::to_string(i) + " is " + std::to_string(got) + ", expected " +
                 std::to_string(want));
    }
    std::printf("peer: %s: %u bytes complete and in order\n", name, length);
}

void sendBlock(Line& line, unsigned seed, unsigned length) {
    std::vector<unsigned char> bytes(length);
    for (unsigned i = 0; i < length; ++i) bytes[i] = exchangeByte(seed, i);
    line.write(bytes);
}

// Sends bytes at about the line rate of 115200 baud, 64 at a time, while no XOFF from the
// DOS side holds them and mayGoOn(bytes sent so far) allows; every other byte that comes
// meanwhile goes to heard. Sending ends early once finished() says so.
void sendFlowing(Line& line, const std::vector<unsigned char>& bytes, const std::function<void(int)>& heard,
                 const std::function<bool(size_t)>& mayGoOn = [](size_t) { return true; },
                 const std::function<bool()>& finished = [] { return false; }) {
    constexpr size_t kChunk = 64;
    const auto chunkTime = std::chrono::microseconds(kChunk * 10'000'000 / 115200);
    bool held = false;
    auto next = Clock::now();
    for (size_t at = 0; at < bytes.size() && !finished();) {
        int c;
        const bool waiting = held || !mayGoOn(at);
        while ((c = line.take(waiting ? 10 : 0)) >= 0) {
            if (c == kLineXoff) held = true;
            else if (c == kLineXon) held = false;
            else heard(c);
        }
        if (line.expired()) fail("time limit reached while sending");
        if (waiting || Clock::now() < next) {
            if (!waiting) std::this_thread::sleep_until(next);
            continue;
        }
        const size_t n = std::min(kChunk, bytes.size() - at);
        line.write(std::vector<unsigned char>(bytes.begin() + long(at), bytes.begin() + long(at + n)));
        at += n;
        // From now, not from when the chunk was due: after a hold, no burst to catch up,
        // which the next XOFF could not stop.
        next = std::max(next, Clock::now()) + chunkTime;
    }
}

std::vector<unsigned char> lineText(unsigned long length) {
    std::vector<unsigned char> bytes(length);
    for (unsigned long i = 0; i < length; ++i) bytes[i] = lineByte(i);
    return bytes;
}

// One round of KVLINE RECEIVE; true when every byte came back in order.
bool lineRound(Line& line, bool all) {
    skipTo(line, kLineReady);
    line.write({kLineAnswer});
    unsigned long echoed = 0, inPlace = 0;
    bool done = false;
    auto heard = [&](int c) {
        if (c == kLineDone) done = true;
        if (c < 0x20 || done) return;
        if (c == lineByte(echoed)) ++inPlace;
        ++echoed;
    };
    // QEMU's line has no rate: what the peer wrote waits in the socket for as long as the DOS
    // side is slow, out of reach of an XOFF. Every byte of an ALL round comes back, so the
    // peer keeps at most kLineWindow bytes ahead of the echo, as a real line would keep it.
    auto mayGoOn = [&](size_t sent) { return !all || sent < echoed + kLineWindow; };
    const auto start = Clock::now();
    sendFlowing(line, lineText(kLineLength), heard, mayGoOn, [&] { return done; });
    while (!done) {
        int c = line.read("the echo or KVLINE's done byte");
        if (c != kLineXoff && c != kLineXon) heard(c);
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const bool complete = echoed == kLineLength && inPlace == kLineLength;
    std::printf("peer: %s round: %lu of %lu bytes echoed back, %lu in place, in %lld ms\n", all ? "ALL" : "COUNT",
                echoed, kLineLength, inPlace, static_cast<long long>(ms));
    return complete || !all;
}

void copyIn(Line& line, unsigned long length) {
    // The batch's COPY READY.TXT COM1 says that the port is open under the driver.
    line.read("the ready byte from DOS");
    std::vector<unsigned char> bytes = lineText(length);
    bytes.push_back(0x1A);
    sendFlowing(line, bytes, [](int) {});
    std::printf("peer: %lu bytes and a Ctrl-Z sent\n", length);
}

void copyOut(Line& line, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i) {
        const int got = line.read("the file from COPY");
        if (got != lineByte(i))
            fail("COPY's byte " + std::to_string(i) + " is " + std::to_string(got) + ", expected " +
                 std::to_string(lineByte(i)));
    }
    std::printf("peer: %lu bytes from COPY, all in order\n", length);
}

void exchange(int port, int limitSeconds) {
    Line line(port, Clock::now() + std::chrono::seconds(limitSeconds));
    skipTo(line, kReady);
    line.write({kAnswer});
    for (unsigned round = 0; round < kExchangeRounds; ++round) {
        skipTo(line, kBlockMarker);
        expectBlock(line, "SendBlock from DOS", kSendBlockSeed, kSendBlockLength);
        sendBlock(line, kReadBlockSeed, kReadBlockLength);
        skipTo(line, kBiosMarker);
        expectBlock(line, "INT 14h send from DOS", kBiosSendSeed, kBiosLength);
        sendBlock(line, kBiosReceiveSeed, kBiosLength);
    }
    skipTo(line, kDone);
    line.write({kAnswer});
}

constexpr unsigned char kXon = 0x11, kXoff = 0x13;

void echo(int port, int limitSeconds, std::size_t size, unsigned baud, bool xonXoff) {
    Line line(port, Clock::now() + std::chrono::seconds(limitSeconds));
    constexpr unsigned char kProbe = 'P';
    for (int c = -1; c != kProbe;) {
        line.write({kProbe});
        const auto until = Clock::now() + std::chrono::milliseconds(200);
        while (c != kProbe && Clock::now() < until) {
            c = line.poll0();
            if (c == -2) fail("the PC closed the line before KVECHO answered");
            if (c < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (line.pastDeadline()) fail("KVECHO never echoed the probe");
    }
    // At the line's rate, as a real line delivers it; under XON/XOFF those two are commands.
    std::string block = test::variedBytes(size, 7);
    if (xonXoff)
        for (char& c : block)
            if (c == char(kXon) || c == char(kXoff)) c = 0x12;
    const auto start = Clock::now();
    std::size_t sent = 0, back = 0;
    bool held = false;
    while (back < size) {
        if (line.pastDeadline()) fail("time limit reached with " + std::to_string(back) + " bytes echoed");
        for (int c; (c = line.poll0()) != -1;) {
            if (c == -2) fail("the PC closed the line after " + std::to_string(back) + " bytes echoed");
            if (xonXoff && (c == kXon || c == kXoff)) {
                held = c == kXoff;
                continue;
            }
            if (c != static_cast<unsigned char>(block[back]))
                fail("echo byte " + std::to_string(back) + " is " + std::to_string(c) + ", expected " +
                     std::to_string(static_cast<unsigned char>(block[back])));
            ++back;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::size_t allowed = std::min(size, static_cast<std::size_t>(seconds * baud / 10) + 16);
        if (!held && sent < allowed) {
            line.writeText(block.substr(sent, allowed - sent));
            sent = allowed;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::printf("peer: KVECHO gave back %zu bytes in order\n", size);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0, limit = 30;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--free-port") {
            std::printf("%d\n", freePort());
            return 0;
        }
        if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (a == "--limit" && i + 1 < argc) limit = std::atoi(argv[++i]);
        else words.push_back(a);
    }
    const std::string mode = words.empty() ? "" : words[0];
    const std::vector<std::string> rest(words.begin() + (words.empty() ? 0 : 1), words.end());
    if (port != 0 && mode == "echo" && (rest.size() == 2 || (rest.size() == 3 && rest[2] == "xon"))) {
        echo(port, limit, std::stoul(rest[0]), unsigned(std::stoul(rest[1])), rest.size() == 3);
        return 0;
    }
    if (port == 0 || (mode != "exchange" && mode != "line" && mode != "copyin" && mode != "copyout"))
        fail("usage: peer --free-port | peer --port P [--limit S] exchange | line ALL|COUNT... | copyin N | copyout N"
             " | echo SIZE BAUD [xon]");
    if (mode == "exchange") {
        exchange(port, limit);
        return 0;
    }
    Line line(port, Clock::now() + std::chrono::seconds(limit));
    bool ok = true;
    if (mode == "line") {
        for (size_t i = 1; i < words.size(); ++i) ok = lineRound(line, words[i] == "ALL") && ok;
    } else if (words.size() < 2) {
        fail(mode + " needs a length");
    } else if (mode == "copyin") {
        copyIn(line, std::stoul(words[1]));
    } else {
        copyOut(line, std::stoul(words[1]));
    }
    return ok ? 0 : 1;
}
