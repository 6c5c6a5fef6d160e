// The far end of DOSBox's null-modem port: a host program on the loopback interface.
//   peer --free-port                      prints a TCP port that is free now
//   peer --port P --limit S exchange      plays the exchange that KVTEST.COM expects
// The exchange, after KVTEST's ready byte 'R' is answered with 'A' (DOSBox drops what is
// sent before a client is connected, so KVTEST repeats 'R' until it hears back), in each
// of kExchangeRounds rounds:
//   'S' and a block from KVTEST (SendBlock), a block back (read by ReadBlock);
//   'T' and a block from KVTEST (INT 14h AH=01h), a block back (INT 14h AH=02h);
// then 'E' from KVTEST, answered with 'A': done.
// Every wait ends at the time limit; the exit status says whether all arrived in order.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/dos/exchange.h"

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

}  // namespace

int main(int argc, char** argv) {
    int port = 0, limit = 30;
    std::string mode;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--free-port") {
            std::printf("%d\n", freePort());
            return 0;
        }
        if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (a == "--limit" && i + 1 < argc) limit = std::atoi(argv[++i]);
        else mode = a;
    }
    if (mode != "exchange" || port == 0) fail("usage: peer --free-port | peer --port P [--limit S] exchange");
    exchange(port, limit);
    return 0;
}
