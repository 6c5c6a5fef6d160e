/*
 * Takes a census of the pool from the driver's own globals and the links in simulated memory.
 * auditPool walks the free list, then each port's receive chain, then the client's held blocks,
 * and marks every block with the place it was found. A block outside the pool or met twice ends
 * the audit at once, and a shortfall in the total shows at the end that blocks were lost. Nothing
 * is written to the pool, so the driver must not change it during the walk.
 */
#include "tests/fuzz/pool_audit.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "driver/core/pool.h"
#include "driver/serial/port_table.h"

namespace fuzz {

namespace {

constexpr u32 kDataPerBlock = kChainBlockEnd - kChainDataStart;

// Where a block was found: the free list, a port's receive chain, or the client's hands.
constexpr int kNowhere = -3, kFreeList = -2, kClient = -1;

std::string placeName(int place) {
    if (place == kFreeList) return "the free list";
    if (place == kClient) return "the client's hands";
    return "port " + std::to_string(place) + "'s chain";
}

class Census {
public:
    explicit Census(const PoolLayout& layout) : layout_(layout) {
        // Entries past either limit stay unset; count refuses such indexes before it reads where_.
        for (u16 i = 0; i < layout.blocks && i < kMostBlocks; ++i) where_[i] = kNowhere;
    }

    // False, with the fault kept, when the block is no pool block or is counted twice.
    bool count(u32 linear, int place) {
        const u32 offset = linear - layout_.first;
        if (linear < layout_.first || offset % kBlockSize != 0 || offset / kBlockSize >= layout_.blocks ||
            offset / kBlockSize >= kMostBlocks)
            return fail("%s holds %05Xh, which is no block of the pool", placeName(place).c_str(), unsigned(linear));
        signed char& was = where_[offset / kBlockSize];
        if (was != kNowhere)
            return fail("block %05Xh is in %s and in %s", unsigned(linear), placeName(was).c_str(),
                        placeName(place).c_str());
        was = static_cast<signed char>(place);
        ++counted_;
        return true;
    }
    u32 counted() const { return counted_; }

    // Returns false whatever happens, so a caller can report and leave in one statement. The
    // format attribute names arguments 2 and 3 because the implicit this is the first.
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (fault_.empty()) fault_ = text;
        return false;
    }
    const std::string& fault() const { return fault_; }

private:
    // More blocks than the client library ever asks for.
    static constexpr u16 kMostBlocks = 64;

    PoolLayout layout_;
    std::array<signed char, kMostBlocks> where_;
    u32 counted_ = 0;
    std::string fault_;
};

FarPtr linkAt(const sim::Memory& memory, FarPtr block) {
    return FarPtr{memory.readWord(block), memory.readWord(block + 2)};
}

// Walks port p's chain; for an open port also that it ends at its tail and that its count
// is what lies between its read and write positions.
bool auditChain(const sim::Memory& memory, Census& census, u8 p) {
    const PortRecord& rec = *portTable[p];
    const u16 blocks = rec.rxBlocks;
    FarPtr block = rec.rxHead;
    for (u16 i = 0; i < blocks; ++i) {
        // The block is counted before its link is read, so a stray link is reported instead of
        // followed, and a loop ends at the first block met again.
        if (!census.count(linearOf(block), p)) return false;
        // The last block's link is left unread, since the count ends the chain; block then still
        // points at the last one for the tail comparison below.
        if (i + 1 < blocks) block = linkAt(memory, block);
    }
    // A port that is not open has its blocks counted, but its tail and positions are not held to
    // any rule.
    if (blocks == 0 || rec.state != kPortOpen) return true;
    if (!(block == rec.rxTail))
        return census.fail("port %u's chain ends at %05Xh, not at its tail %05Xh", unsigned(p),
                           unsigned(linearOf(block)), unsigned(linearOf(rec.rxTail)));
    const u32 bytes = rec.rxBytes;
    const bool inBlock = rec.rxHeadPos >= kChainDataStart && rec.rxTailPos >= kChainDataStart &&
                         rec.rxHeadPos <= kChainBlockEnd && rec.rxTailPos <= kChainBlockEnd;
    // Blocks between the first and the last count as full. Three blocks, read 10 bytes into the
    // first and written 30 bytes into the last, must hold two blocks' data plus 20 bytes.
    if (!inBlock || bytes != kDataPerBlock * (blocks - 1u) + rec.rxTailPos - rec.rxHeadPos)
        return census.fail("port %u's chain counts %u bytes in %u blocks read at %03Xh, written at %03Xh",
                           unsigned(p), unsigned(bytes), unsigned(blocks), unsigned(rec.rxHeadPos),
                           unsigned(rec.rxTailPos));
    return true;
}

}  // namespace

PoolLayout poolLayoutFor(FarPtr buffer, u16 blocks) {
    // Adding 15 and clearing the low four bits rounds up: 12341h becomes 12350h, while 12340h
    // stays.
    return PoolLayout{(linearOf(buffer) + 15) & ~u32(15), blocks};
}

std::string auditPool(const sim::Memory& memory, const PoolLayout& layout, const std::vector<u32>& held) {
    Census census(layout);
    if (totalBlocks != layout.blocks) {
        census.fail("the pool counts %u blocks; the client gave it %u", unsigned(totalBlocks), unsigned(layout.blocks));
        return census.fault();
    }
    FarPtr at = freeHead;
    // freeCount ends this walk, not a null link, so a count larger than the list shows up as a bad
    // or repeated block.
    for (u16 i = 0; i < freeCount; ++i) {
        if (!census.count(linearOf(at), kFreeList)) return census.fault();
        at = linkAt(memory, at);
    }
    for (u8 p = 0; p < kPortCount; ++p)
        if (!auditChain(memory, census, p)) return census.fault();
    for (u32 block : held)
        if (!census.count(block, kClient)) return census.fault();
    // Each counted block is distinct and inside the pool, so the total cannot exceed layout.blocks
    // and the subtraction cannot wrap: 15 counted of 16 leaves 1 missing.
    if (census.counted() != layout.blocks)
        census.fail("%u blocks of the pool are nowhere: not free, in no chain, not held",
                    unsigned(layout.blocks - census.counted()));
    return census.fault();
}

}  // namespace fuzz
