// A file-like stream over the asset archive in the cart image, read through
// cartridge DMA. Positions are cart offsets.
#pragma once
#include "game_addr.h"
#include "types.h"

struct RomFile {
    u32 start;  // 0x00
    u32 end;    // 0x04
    u32 pos;    // 0x08
};
static_assert(sizeof(RomFile) == 12);

enum : u32 {
    kRomArchiveStart = 0xDCAF50,
    kRomArchiveEnd = 0xF94840,
    kRomBounceSize = 8192,  // the bounce buffer: the first 8 KB of the scratch area
};

GMOR_DECLARE_GLOBAL(RomFile, gRomFile);

RomFile* RomFile_Open(void);
// Reads whole items; fewer (0 at or past the end) when the archive runs out.
// Any buffer alignment and position give the same bytes.
u32 RomFile_Read(void* buffer, u32 itemSize, u32 count, RomFile* file);
// whence 0 from the start, 1 from the position, 2 back from the end; always 0.
s32 RomFile_Seek(RomFile* file, s32 offset, s32 whence);
s32 RomFile_Tell(RomFile* file);
s32 RomFile_Close(RomFile* file);
