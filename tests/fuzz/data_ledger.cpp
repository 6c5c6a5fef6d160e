/*
 * Records the bytes each watched UART receives and those the client asks it to send, then matches
 * deliveries and peer frames against these records. Both matches scan forward from a cursor that
 * moves past each hit: lost bytes are skipped, while a byte with no match left ahead is a fault.
 * Ports are tied to a UART by follow() and untied by lose(); doubtful lines are dropped from
 * checking by loseLine() and distrust().
 */
#include "tests/fuzz/data_ledger.h"

#include <cstdio>

namespace fuzz {

namespace {
// Characters a UART can hold when its chain starts to follow it: a full FIFO and the buffer.
constexpr usize kHeldByUart = sim::Uart::kFifoSize + 1;
}  // namespace

bool isFlowChar(u8 c) {
    for (u8 f : kFlowChars)
        if (f == c) return true;
    return false;
}

// Each UART holds a pointer to its Line, so the callbacks are removed before the Lines go. The
// UARTs must therefore outlive the ledger.
DataLedger::~DataLedger() {
    for (auto& l : lines_) l->uart->watchReceived(nullptr, nullptr);
}

void DataLedger::watch(sim::Uart& uart, const sim::Peer* peer) {
    // Held by unique_ptr so that the address given to the UART stays valid when `lines_` grows.
    Line& l = *lines_.emplace_back(std::make_unique<Line>(Line{&uart, peer, {}, {}, 0, 0, true, true}));
    uart.watchReceived(&DataLedger::onReceived, &l);
}

void DataLedger::onReceived(void* line, u8 data) { static_cast<Line*>(line)->received.push_back(data); }

int DataLedger::lineAt(u16 base) const {
    for (usize i = 0; i < lines_.size(); ++i)
        if (base != 0 && lines_[i]->uart->base() == base) return int(i);
    return -1;
}

usize DataLedger::receivedBy(u16 base) const {
    const int line = lineAt(base);
    return line < 0 ? 0 : lines_[line]->received.size();
}

void DataLedger::follow(u8 p, u16 base, usize since) {
    const int line = lineAt(base);
    // Clamped at 0, since the unsigned subtraction would wrap for a small `since`.
    follow_[p] = Follow{line, since > kHeldByUart ? since - kHeldByUart : 0};
    if (line < 0) follow_[p].line = -2;  // nothing can arrive: any byte is invented
}

// The default Follow has line -1, which accepts any byte, unlike -2, which rejects every byte.
void DataLedger::lose(u8 p) { follow_[p] = Follow{}; }

bool DataLedger::delivered(u8 p, u8 byte, std::string& fault) {
    Follow& f = follow_[p];
    if (f.line == -1) return true;
    char text[160];
    if (f.line == -2) {
        std::snprintf(text, sizeof text, "port %u gave %02Xh, but no UART feeds it", unsigned(p), byte);
        fault = text;
        return false;
    }
    if (!lines_[f.line]->trusted) return true;
    const std::vector<u8>& got = lines_[f.line]->received;
    // With 41 42 43 received and `matched` 0, a delivered 42 moves `matched` to 2; a 41 after it
    // finds only 43 ahead and is a fault.
    for (usize i = f.matched; i < got.size(); ++i) {
        if (got[i] == byte) {
            f.matched = i + 1;
            ++deliveredChecked_;
            return true;
        }
    }
    std::snprintf(text, sizeof text,
                  "port %u gave %02Xh, which its UART at %03Xh did not receive after byte %zu of the %zu it received;"
                  " it received next:",
                  unsigned(p), byte, unsigned(lines_[f.line]->uart->base()), f.matched, got.size());
    fault = text;
    for (usize i = f.matched; i < got.size() && i < f.matched + 8; ++i) {
        std::snprintf(text, sizeof text, " %02X", got[i]);
        fault += text;
    }
    // An earlier occurrence, if any, helps tell a doubled or reordered byte from an invented one.
    for (usize i = f.matched; i-- > 0;) {
        if (got[i] != byte) continue;
        std::snprintf(text, sizeof text, "; it received %02Xh last as byte %zu", byte, i);
        fault += text;
        break;
    }
    return false;
}

// Must be called before linesKept() looks at the frames these bytes produce, or they count as not
// asked for.
void DataLedger::asked(u16 base, const std::vector<u8>& bytes) {
    const int line = lineAt(base);
    if (line >= 0) lines_[line]->asked.insert(lines_[line]->asked.end(), bytes.begin(), bytes.end());
}

void DataLedger::loseLine(u16 base) {
    const int line = lineAt(base);
    if (line >= 0) lines_[line]->checked = false;
}

void DataLedger::distrust(u16 base) {
    const int line = lineAt(base);
    if (line >= 0) lines_[line]->trusted = false;
}

bool DataLedger::linesKept(std::string& fault) {
    for (auto& l : lines_) {
        if (!l->peer) continue;
        const std::vector<sim::Peer::Received>& frames = l->peer->received();
        for (; l->framesSeen < frames.size(); ++l->framesSeen) {
            const sim::Peer::Received& f = frames[l->framesSeen];
            // Skipped frames still count as seen, so they are not looked at again.
            if (!l->checked || f.error != sim::LineError::None || isFlowChar(f.data)) continue;
            usize i = l->askedMatched;
            while (i < l->asked.size() && l->asked[i] != f.data) ++i;
            if (i == l->asked.size()) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "the UART at %03Xh sent %02Xh, which the client did not ask for after the %zu bytes matched",
                              unsigned(l->uart->base()), f.data, l->askedMatched);
                fault = text;
                // The return bypasses the loop's increment; without this the next call would
                // report the same frame again.
                ++l->framesSeen;
                return false;
            }
            l->askedMatched = i + 1;
            ++sentChecked_;
        }
    }
    return true;
}

}  // namespace fuzz
