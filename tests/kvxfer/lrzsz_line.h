// lrzsz's sz or rz on the simulated PC's COM1 line, the far end of a KVXFER run: what it
// writes goes on the line at the line's rate (held by the PC's XOFF), what the PC sends
// reaches it. lrzsz keeps the host's time, so the simulated PC's is held to it: it never
// runs ahead of the host's clock, as a real PC's would not.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include "platform/host/pc.h"
#include "sim/peer.h"
#include "tests/transfer/lrzsz_peer.h"

namespace test {

class LrzszLine : public sim::Peer {
public:
    LrzszLine(host::Pc& pc, u32 baud, const std::string& folder, const std::string& command)
        : Peer(pc.machine().scheduler(), pc.uart(0x3F8), u16(115200 / baud)),
          scheduler_(pc.machine().scheduler()),
          lrzsz_(folder, command),
          line_(lrzsz_.channel()) {
        honourXonXoff(true);
        poll_ = sim::Timer{&LrzszLine::poll, this};
        scheduler_.add(poll_);
        scheduler_.arm(poll_, scheduler_.now() + kPollEvery);
    }
    ~LrzszLine() override {
        scheduler_.cancel(poll_);
        scheduler_.remove(poll_);
    }
    LrzszLine(const LrzszLine&) = delete;
    LrzszLine& operator=(const LrzszLine&) = delete;

    // Once lrzsz has put this many bytes on the line, the line is cut: nothing more goes
    // either way, and the PC's time runs free again.
    std::size_t cutAfter = 0;
    bool cut() const { return cut_; }
    // The same, once this many bytes came from the PC, after an XOFF to it: a receiver
    // that holds the line for good.
    std::size_t holdAfter = 0;

    // Once lrzsz has put this many bytes on the line, an XOFF goes after them, as noise
    // makes one: nothing of lrzsz's follows it with an XON.
    std::size_t strayXoffAfter = 0;
    bool strayXoffSent() const { return strayXoffSent_; }

    // lrzsz's exit status once its input is closed (LrzszPeer::finish).
    int finish() { return lrzsz_.finish(); }

    void frameSent(const sim::Frame& f) override {
        Peer::frameSent(f);
        if (cut_) return;
        line_.write(line_.context, &f.data, 1);
        if (holdAfter && received().size() >= holdAfter) {
            send(std::string_view("\x13", 1));
            cut_ = true;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr sim::Time kPollEvery = sim::kMillisecond;

    static void poll(void* self) { static_cast<LrzszLine*>(self)->poll(); }
    void poll() {
        if (cut_) return;
        const auto ahead = std::chrono::nanoseconds(scheduler_.now() - simStart_) - (Clock::now() - hostStart_);
        if (ahead.count() > 0) std::this_thread::sleep_for(ahead);
        // What a serial port's driver would hold: a few bytes beyond the one on the line.
        if (queued() < 64) {
            u8 bytes[64];
            u16 n = line_.read(line_.context, bytes, sizeof bytes);
            if (cutAfter && carried_ + n >= cutAfter) {
                n = u16(cutAfter - carried_);
                cut_ = true;
            }
            carried_ += n;
            send(std::string_view(reinterpret_cast<const char*>(bytes), n));
            if (strayXoffAfter && !strayXoffSent_ && carried_ >= strayXoffAfter) {
                send(std::string_view("\x13", 1));
                strayXoffSent_ = true;
            }
        }
        scheduler_.arm(poll_, scheduler_.now() + kPollEvery);
    }

    sim::Scheduler& scheduler_;
    LrzszPeer lrzsz_;
    transfer::Channel line_;
    sim::Timer poll_{};
    const sim::Time simStart_ = scheduler_.now();
    const Clock::time_point hostStart_ = Clock::now();
    std::size_t carried_ = 0;
    bool cut_ = false;
    bool strayXoffSent_ = false;
};

}  // namespace test
