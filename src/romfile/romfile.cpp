/*
 * Keeps one shared stream record over the archive and turns item reads into cartridge DMA. Opening
 * again resets that same record, so an earlier holder of the pointer is moved back to the start
 * too. Seeking and telling are plain arithmetic on cart offsets; the range is checked only when
 * reading. Closing zeroes the offsets, after which reads return 0 until the next open.
 */
#include "src/romfile/romfile.h"

#include <cstring>

#include "src/res.h"
#include "port/src/ram.h"

RomFile* RomFile_Open(void) {
    gRomFile.start = kRomArchiveStart;
    gRomFile.pos = kRomArchiveStart;
    gRomFile.end = kRomArchiveEnd;
    return &gRomFile;
}

u32 RomFile_Read(void* buffer, u32 itemSize, u32 count, RomFile* file) {
    u32 pos = file->pos, end = file->end;
    // A seek may have left the position past the end: nothing is left then.
    if (itemSize == 0 || pos >= end) return 0;
    // Whole items only: with 10 bytes left and 4-byte items this is 2, and the last 2 bytes stay
    // unread.
    u32 left = (end - pos) / itemSize;
    u32 n = count < left ? count : left;
    u32 bytes = n * itemSize;
    u8* dst = static_cast<u8*>(buffer);
    if ((reinterpret_cast<uintptr_t>(dst) & 7) == 0 && (pos & 1) == 0 && (bytes & 1) == 0) {
        Dma_LoadAndFlush(dst, pos, bytes);
        file->pos = pos + bytes;
        return n;
    }
    // PI DMA moves even lengths from even cart offsets into 8-byte-aligned
    // memory: anything else goes through the bounce buffer.
    u8* bounce = reinterpret_cast<u8*>(uintptr_t(kScratchStart));
    while (bytes) {
        u32 odd = pos & 1;
        // From an odd position a chunk is at most 8191 bytes, so the widened transfer of 8192
        // still fits the bounce buffer.
        u32 chunk = bytes < kRomBounceSize - odd ? bytes : kRomBounceSize - odd;
        Dma_LoadAndFlush(bounce, pos - odd, (chunk + odd + 1) & ~1u);
        memcpy(dst, bounce + odd, chunk);
        dst += chunk;
        pos += chunk;
        bytes -= chunk;
    }
    file->pos = pos;
    return n;
}

s32 RomFile_Seek(RomFile* file, s32 offset, s32 whence) {
    switch (whence) {
    case 0: file->pos = file->start + static_cast<u32>(offset); break;
    case 1: file->pos = file->pos + static_cast<u32>(offset); break;
    case 2: file->pos = file->end - static_cast<u32>(offset); break;
    default: break;
    }
    return 0;
}

s32 RomFile_Tell(RomFile* file) { return static_cast<s32>(file->pos - file->start); }

s32 RomFile_Close(RomFile* file) {
    file->start = 0;
    file->end = 0;
    file->pos = 0;
    return 0;
}
