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
bool BlockTake(FarPtr& block);
void BlockGive(FarPtr block);

// Load-time state: an empty pool.
void poolLoad();
