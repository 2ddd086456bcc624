// Fuzz builds: the parsers are compiled as plain code with the address and
// undefined-behaviour sanitizers. Heap blocks come from a low arena whose
// free bytes and block gaps are poisoned, so a read or write outside a block
// is reported like one outside a malloc'd block. Console-order reads and
// writes work on the bytes as they are (there is no shadow here).
#include <sanitizer/asan_interface.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/romfile/romfile.h"
#include "tests/fuzz/fuzz_standins.h"

namespace {
constexpr size_t kArena = 64u << 20, kGap = 32;
alignas(64) u8 sArena[kArena];
size_t sTop = 0;
long sLive = 0;
bool sPoisoned = false;

struct Header {
    u32 size;
    u32 magic;
    u32 pad[2];
};

void* alloc(u32 size) {
    if (!sPoisoned) {
        ASAN_POISON_MEMORY_REGION(sArena, kArena);
        sPoisoned = true;
    }
    if (sLive == 0) sTop = 0;  // everything was freed: start over
    size_t need = sizeof(Header) + ((size_t(size) + 15) & ~size_t(15)) + kGap;
    if (need > kArena - sTop) return nullptr;
    Header* h = reinterpret_cast<Header*>(sArena + sTop);
    ASAN_UNPOISON_MEMORY_REGION(h, sizeof(Header) + size);
    h->size = size;
    h->magic = 0x600DB10C;
    sTop += need;
    sLive++;
    return h + 1;
}
}  // namespace

void* Mem_Alloc(u32 size) { return alloc(size); }
void* Mem_AllocAlt(u32 size) { return alloc(size); }
void* Mem_AllocAligned(u32 size, u32, u32) { return alloc(size); }
void* Mem_AllocAlignedAlt(u32 size, u32, u32) { return alloc(size); }
void Mem_Free(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->magic != 0x600DB10C) abort();  // double or foreign free
    h->magic = 0;
    ASAN_POISON_MEMORY_REGION(h, sizeof(Header) + h->size);
    sLive--;
}

u8* FuzzCopy(const u8* data, size_t size) {
    u8* p = static_cast<u8*>(alloc(u32(size)));
    if (p && size) memcpy(p, data, size);
    return p;
}

static const u8* sArchive;
static u32 sArchiveSize;
static RomFile sFile;

void FuzzSetArchive(const u8* data, size_t size) {
    sArchive = data;
    sArchiveSize = u32(size);
    sFile = {0, sArchiveSize, 0};
}
// Every open sees the whole archive again, as the cart's file does: a close
// before it (which empties the record) must not leave later opens empty.
RomFile* RomFile_Open(void) {
    sFile = {0, sArchiveSize, 0};
    return &sFile;
}
u32 RomFile_Read(void* buffer, u32 itemSize, u32 count, RomFile* f) {
    if (itemSize == 0 || count == 0 || f->pos >= f->end) return 0;
    u32 left = (f->end - f->pos) / itemSize;
    u32 n = count < left ? count : left;
    memcpy(buffer, sArchive + f->pos, size_t(n) * itemSize);
    f->pos += n * itemSize;
    return n;
}
s32 RomFile_Seek(RomFile* f, s32 offset, s32 whence) {
    if (whence == 0) f->pos = f->start + u32(offset);
    else if (whence == 1) f->pos += u32(offset);
    else if (whence == 2) f->pos = f->end - u32(offset);
    return 0;
}
s32 RomFile_Tell(RomFile* f) { return s32(f->pos - f->start); }
s32 RomFile_Close(RomFile* f) {
    f->start = f->end = f->pos = 0;
    return 0;
}

void Port_MarkBE(void*, u32) {}
void Port_MarkNative(void*, u32) {}
// The cart-reads report is a whole-game test's: nothing to note here.
void Port_CartReadsNoteFile(const char*) {}
int Port_WriteN64Bytes(void* dst, const void* src, u32 n) {
    memmove(dst, src, n);
    return 1;
}
u32 Port_RdN64(const void* p, u32 n) {
    const u8* b = static_cast<const u8*>(p);
    return n == 2 ? u32(b[0]) << 8 | b[1] : u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}
u32 Port_RdMixed(const void* p, u32 n) { return Port_RdN64(p, n); }
void Port_Wr32(void* p, u32 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = u8(v >> 24), b[1] = u8(v >> 16), b[2] = u8(v >> 8), b[3] = u8(v);
}
void Port_Log(const char* fmt, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
}
