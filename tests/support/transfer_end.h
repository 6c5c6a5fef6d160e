// The far end of a KVXFER transfer, for the tests' peers on the simulated PC and on DOSBox's
// null-modem line: the stream a sender puts on the line, and a receiver of what KVXFER sends.
#pragma once
#include <algorithm>
#include <optional>
#include <string>

#include "programs/kvxfer/frame.h"

namespace transfer {

// Varied bytes: every value occurs, XON, XOFF and the frames' flag and escape among them,
// and no stretch repeats soon.
inline std::string variedFile(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    u32 x = 0x9E3779B9u * (seed + 1);
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = char(x >> 24);
    }
    return s;
}

// The CRC-32 of a whole file, which may be longer than one call of crcUpdate takes.
inline u32 crcOf(const std::string& file) {
    u32 c = kvxfer::kCrcStart;
    for (std::size_t at = 0; at < file.size(); at += 0x8000)
        c = kvxfer::crcUpdate(c, reinterpret_cast<const u8*>(file.data() + at), u16(std::min<std::size_t>(0x8000, file.size() - at)));
    return kvxfer::crcFinal(c);
}

inline std::string frameOf(kvxfer::Kind kind, const std::string& payload) {
    static u8 wire[kvxfer::kWireMax];
    const u16 n = kvxfer::encodeFrame(kind, reinterpret_cast<const u8*>(payload.data()), u16(payload.size()), wire);
    return std::string(reinterpret_cast<const char*>(wire), n);
}

// What a sender puts on the line for `file` once the receiver is ready: numbered Data
// frames, then the End frame with the size and CRC-32.
inline std::string senderStream(const std::string& file) {
    std::string out;
    u16 sequence = 0;
    for (std::size_t at = 0; at < file.size(); at += kvxfer::kDataMax, ++sequence) {
        std::string payload(2, '\0');
        kvxfer::putWord(reinterpret_cast<u8*>(payload.data()), sequence);
        payload += file.substr(at, kvxfer::kDataMax);
        out += frameOf(kvxfer::Kind::Data, payload);
    }
    std::string end(8, '\0');
    kvxfer::putLong(reinterpret_cast<u8*>(end.data()), u32(file.size()));
    kvxfer::putLong(reinterpret_cast<u8*>(end.data() + 4), crcOf(file));
    return out + frameOf(kvxfer::Kind::End, end);
}

inline std::string verdictFrame(kvxfer::Verdict v) { return frameOf(kvxfer::Kind::Verdict, std::string(1, char(v))); }

// Watches what KVXFER puts on the line: its Ready frames and Verdict when it receives, its
// file when it sends. take() gives the Verdict to send back once a sent file is complete
// (or found damaged), once.
class Watcher {
public:
    std::optional<kvxfer::Verdict> take(u8 byte) {
        using kvxfer::Kind;
        const auto r = reader_.take(byte);
        if (r == kvxfer::FrameReader::Result::Partial || decided_) return std::nullopt;
        if (r == kvxfer::FrameReader::Result::Damaged) return decide(kvxfer::Verdict::Damaged);
        const std::string payload(reinterpret_cast<const char*>(reader_.payload()), reader_.length());
        switch (reader_.kind()) {
            case Kind::Ready:
                ++readyFrames_;
                return std::nullopt;
            case Kind::Verdict:
                if (!payload.empty()) verdict_ = kvxfer::Verdict(payload[0]);
                return std::nullopt;
            case Kind::Data:
                if (payload.size() < 2 || kvxfer::getWord(reader_.payload()) != sequence_)
                    return decide(kvxfer::Verdict::Damaged);
                ++sequence_;
                file_ += payload.substr(2);
                return std::nullopt;
            case Kind::End: {
                const bool intact = payload.size() == 8 && kvxfer::getLong(reader_.payload()) == file_.size() &&
                                    kvxfer::getLong(reader_.payload() + 4) == crcOf(file_);
                return decide(intact ? kvxfer::Verdict::Intact : kvxfer::Verdict::Damaged);
            }
        }
        return decide(kvxfer::Verdict::Damaged);
    }

    int readyFrames() const { return readyFrames_; }
    std::optional<kvxfer::Verdict> verdict() const { return verdict_; }
    const std::string& file() const { return file_; }

private:
    std::optional<kvxfer::Verdict> decide(kvxfer::Verdict v) {
        decided_ = true;
        return v;
    }

    kvxfer::FrameReader reader_;
    std::string file_;
    u16 sequence_ = 0;
    int readyFrames_ = 0;
    bool decided_ = false;
    std::optional<kvxfer::Verdict> verdict_;
};

}  // namespace transfer
