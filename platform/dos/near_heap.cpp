// operator new and delete on a heap in the program's own segment, linked only into a
// program that uses them: kHeapBytes of its BSS, blocks taken first fit and joined with the
// free blocks after them as a later search passes. A new that finds no room ends the program
// with a message (there are no exceptions); new (std::nothrow) gives a null pointer.
#include <new>

#include "platform/dos/fatal_error.h"
#include "platform/platform.h"

namespace {

constexpr u16 kHeapBytes = 8192;
// Every block starts with its header and is a multiple of it: what new gives is 4-aligned,
// as the largest alignment of a type here (long long, double) asks.
struct Header {
    u16 size;  // of the block with its header, in bytes
    u16 used;
};
constexpr u16 kHeaderBytes = sizeof(Header);
static_assert(kHeapBytes % kHeaderBytes == 0);

alignas(Header) u8 heap[kHeapBytes];
bool heapReady;

Header* headerAt(u16 offset) { return reinterpret_cast<Header*>(heap + offset); }

void* allocate(usize bytes) {
    if (bytes > kHeapBytes - kHeaderBytes) return nullptr;
    const u16 want = u16((bytes + 2 * kHeaderBytes - 1) / kHeaderBytes * kHeaderBytes);
    if (!heapReady) {
        *headerAt(0) = {kHeapBytes, 0};
        heapReady = true;
    }
    for (u16 at = 0; at < kHeapBytes; at = u16(at + headerAt(at)->size)) {
        Header* h = headerAt(at);
        if (h->used) continue;
        while (at + h->size < kHeapBytes && !headerAt(u16(at + h->size))->used) {
            h->size = u16(h->size + headerAt(u16(at + h->size))->size);
        }
        if (h->size < want) continue;
        if (h->size > want) *headerAt(u16(at + want)) = {u16(h->size - want), 0};
        *h = {want, 1};
        return h + 1;
    }
    return nullptr;
}

void release(void* block) {
    if (block != nullptr) (static_cast<Header*>(block) - 1)->used = 0;
}

void* allocateOrEnd(usize bytes) {
    void* block = allocate(bytes);
    if (block == nullptr) platform::fatalError("Out of memory");
    return block;
}

}  // namespace

void* operator new(usize bytes) { return allocateOrEnd(bytes); }
void* operator new[](usize bytes) { return allocateOrEnd(bytes); }
void* operator new(usize bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](usize bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, usize) noexcept { release(block); }
void operator delete[](void* block, usize) noexcept { release(block); }
