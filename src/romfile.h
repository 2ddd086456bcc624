// The file-like stream over the asset archive in the cart image, read
// through cartridge DMA. One instance.
#pragma once
#include <cstddef>
#include "types.h"

// Cart offsets of the stream: the archive occupies [start, end).
struct RomFile {
    u32 start;
    u32 end;
    u32 pos;
};
static_assert(sizeof(RomFile) == 12 && offsetof(RomFile, pos) == 8);

enum : u32 { kRomArchiveStart = 0xDCAF50u, kRomArchiveEnd = 0xF94840u };

// Opens the stream over the whole archive: start = pos = its first byte.
RomFile* RomFile_Open(void);
// Reads up to count whole items into buffer; returns the items read.
s32 RomFile_Read(void* buffer, s32 itemSize, s32 count, RomFile* file);
// whence 0: from start; 1: from pos; 2: end - offset. Always 0.
s32 RomFile_Seek(RomFile* file, s32 offset, s32 whence);
// pos - start.
s32 RomFile_Tell(RomFile* file);
// Clears start, end and pos.
s32 RomFile_Close(RomFile* file);
