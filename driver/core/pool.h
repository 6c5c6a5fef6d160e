// The pool of 1 KB buffer blocks cut from the client's buffer memory.
#pragma once
#include "platform/platform.h"

constexpr u16 kBlockSize = 0x400;
constexpr u16 kBlockParagraphs = kBlockSize / 16;

extern u16 freeCount;
extern u16 totalBlocks;
extern FarPtr freeHead;
extern FarPtr poolBase;

// Internal forms, safe at interrupt level and in services: they save the flags,
// disable interrupts for their work and restore the flags.
bool poolTake(FarPtr& block);
void poolGive(FarPtr block);

// A block's first four bytes: the far address of the block after it, in the free list or in
// a receive chain.
inline FarPtr linkOf(FarPtr block) { return platform::farReadFarPtr(block); }
inline void setLink(FarPtr block, FarPtr next) { platform::farWriteFarPtr(block, next); }

// Load-time state: an empty pool.
void poolLoad();
