// Stand-ins for game services whose modules have not landed yet: the main
// heap's allocation wrappers and the ROM archive stream. Each is removed when
// its real module lands; none is ever kept beside the real one.
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/mem.h"
#include "src/res.h"
#include "src/romfile.h"

// ---- Stand-in heap: blocks of 16-byte-aligned payloads behind a 16-byte
// header {size, used}; freed blocks are merged and reused first fit. The
// first word of the heap holds the bump address (0 after a memory reset).
namespace {
struct StandinBlock {
    u32 size;
    u32 used;
    u32 pad[2];
};
constexpr u32 kFirst = (kHeapStart + 4 + 16 + 15) & ~15u;  // first payload, past the bump word

void* standinAlloc(u32 size) {
    u32& bump = *reinterpret_cast<u32*>(uintptr_t(kHeapStart));
    if (bump == 0) bump = kFirst - 16;
    u32 need = size ? (size + 15) & ~15u : 16;
    for (u32 h = kFirst - 16; h < bump;) {
        StandinBlock* b = reinterpret_cast<StandinBlock*>(uintptr_t(h));
        if (!b->used) {
            for (u32 n = h + 16 + b->size; n < bump && !reinterpret_cast<StandinBlock*>(uintptr_t(n))->used;
                 n = h + 16 + b->size)
                b->size += 16 + reinterpret_cast<StandinBlock*>(uintptr_t(n))->size;
            if (h + 16 + b->size >= bump) {  // free tail: give it back to the bump area
                bump = h;
                break;
            }
            if (b->size >= need) {
                b->used = 1;
                Port_MarkNative(b + 1, b->size);
                return b + 1;
            }
        }
        h += 16 + b->size;
    }
    if (need > kRamEnd - bump - 16) return nullptr;
    StandinBlock* b = reinterpret_cast<StandinBlock*>(uintptr_t(bump));
    b->size = need;
    b->used = 1;
    bump += 16 + need;
    Port_MarkNative(b + 1, need);
    return b + 1;
}
}  // namespace

void* Mem_Alloc(u32 size) { return standinAlloc(size); }
void* Mem_AllocAlt(u32 size) { return standinAlloc(size); }
void* Mem_AllocAligned(u32 size, u32, u32) { return standinAlloc(size); }
void* Mem_AllocAlignedAlt(u32 size, u32, u32) { return standinAlloc(size); }
void Mem_Free(void* p) {
    if (p) (static_cast<StandinBlock*>(p) - 1)->used = 0;
}

// ---- Stand-in ROM archive stream over [kRomArchiveStart, kRomArchiveEnd).
static RomFile sStandinRomFile;

RomFile* RomFile_Open(void) {
    sStandinRomFile = {kRomArchiveStart, kRomArchiveEnd, kRomArchiveStart};
    return &sStandinRomFile;
}
s32 RomFile_Read(void* buffer, s32 itemSize, s32 count, RomFile* f) {
    if (itemSize <= 0 || count <= 0 || f->pos >= f->end) return 0;
    u32 n = u32(count) < (f->end - f->pos) / u32(itemSize) ? u32(count) : (f->end - f->pos) / u32(itemSize);
    Dma_LoadAndFlush(buffer, f->pos, n * u32(itemSize));
    f->pos += n * u32(itemSize);
    return s32(n);
}
s32 RomFile_Seek(RomFile* f, s32 offset, s32 whence) {
    if (whence == 0) f->pos = f->start + u32(offset);
    else if (whence == 1) f->pos += u32(offset);
    else if (whence == 2) f->pos = f->end - u32(offset);
    return 0;
}
s32 RomFile_Tell(RomFile* f) { return s32(f->pos - f->start); }
s32 RomFile_Close(RomFile* f) {
    *f = {0, 0, 0};
    return 0;
}
