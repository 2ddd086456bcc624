// Fuzz builds: the archive the ROM stream reads, and a reset of the heap.
#pragma once
#include <cstddef>
#include "types.h"

// The bytes RomFile_Open opens (the fuzz input).
void FuzzSetArchive(const u8* data, size_t size);
// Copies bytes into the heap (low memory, as game buffers are).
u8* FuzzCopy(const u8* data, size_t size);
