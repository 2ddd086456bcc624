// The memory image and the host services the interpreters call, for the
// fuzz builds: plain bytes in the console's order, every mark big-endian.
#include "tests/fuzz/fuzz_image.h"

#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/src/log.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"

// Maps RAM once at its fixed address and keeps it full of end-of-list commands. Each input
// overwrites the tail, and FuzzClearInput refills the span recorded in sPlacedAt and sPlacedLen,
// so it belongs after the run and before the next placement, which replaces that record. The
// accessors build values byte by byte in big-endian order, which leaves the marking calls nothing
// to do.
u8 gPortShadow[kRamSize + 16];

namespace {
constexpr u32 kInputRoom = 1u << 20;  // the last MiB of RAM
size_t sLines;
u32 sPlacedAt, sPlacedLen;

void fill(u32 addr, u32 len) {
    u8* p = reinterpret_cast<u8*>(uintptr_t(addr));
    // A length that is no multiple of 8 ends in a cut command: 20 bytes take 8, 8 and 4.
    for (u32 i = 0; i < len; i += 8) {
        static const u8 kEnd[8] = {0xDF, 0, 0, 0, 0, 0, 0, 0};
        memcpy(p + i, kEnd, len - i < 8 ? len - i : 8);
    }
}
}  // namespace

u8* FuzzImage(void) {
    static u8* image = nullptr;
    if (!image) {
        void* p = mmap(reinterpret_cast<void*>(uintptr_t(kImageBase)), kImageSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        // Catches both a failed mapping and a kernel that takes the address only as a hint and
        // maps elsewhere.
        if (p != reinterpret_cast<void*>(uintptr_t(kImageBase))) abort();
        image = static_cast<u8*>(p);
        fill(kRamStart, kRamSize);
        memset(gPortShadow, kMarkBE, sizeof gPortShadow);
    }
    return image;
}

u32 FuzzPlaceInput(const u8* data, size_t size) {
    FuzzImage();
    u32 n = size < kInputRoom ? u32(size) : kInputRoom;
    // Rounding down can leave up to 7 bytes after the input: with kRamLimit a multiple of 8, 13
    // bytes start at kRamLimit - 16 and the last 3 keep their filler.
    u32 at = (kRamLimit - n) & ~7u;
    memcpy(reinterpret_cast<u8*>(uintptr_t(at)), data, n);
    sPlacedAt = at;
    sPlacedLen = kRamLimit - at;
    return at;
}

void FuzzClearInput(void) { fill(sPlacedAt, sPlacedLen); }

size_t FuzzLogLines(void) { return sLines; }

// ---- the shadow's readers and writers over big-endian bytes

int Port_ReadN64Bytes(void* dst, const void* src, u32 n) {
    // The copy is made even from outside RAM, and the result only tells which it was; the write
    // below refuses instead.
    memcpy(dst, src, n);
    return Port_InRam(reinterpret_cast<uintptr_t>(src), n);
}
int Port_WriteN64Bytes(void* dst, const void* src, u32 n) {
    if (!Port_InRam(reinterpret_cast<uintptr_t>(dst), n)) return 0;
    memcpy(dst, src, n);
    return 1;
}
u32 Port_RdN64(const void* p, u32 n) {
    const u8* b = static_cast<const u8*>(p);
    if (n == 1) return b[0];
    if (n == 2) return u32(b[0]) << 8 | b[1];
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}
u32 Port_RdMixed(const void* p, u32 n) { return Port_RdN64(p, n); }
void Port_MarkBE(void*, u32) {}
void Port_MarkNative(void*, u32) {}
void Port_Wr8(void* p, u8 v) { *static_cast<u8*>(p) = v; }
void Port_Wr16(void* p, u16 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = u8(v >> 8), b[1] = u8(v);
}
void Port_Wr32(void* p, u32 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = u8(v >> 24), b[1] = u8(v >> 16), b[2] = u8(v >> 8), b[3] = u8(v);
}

// ---- the log: counted, not written (a flood shows as a count)

void Port_Log(const char*, ...) { sLines++; }
void Port_LogWrite(const char*, size_t) { sLines++; }
[[noreturn]] void Port_Fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    abort();
}
void Port_AtExit(void (*)(void)) {}

// ---- the rest of the host the interpreters reach

uintptr_t Port_N64ToHost(u32 addr) {
    // Drops the segment bits, so 0xA0001000 becomes 0x80001000, which is also the host address
    // because the image is mapped there.
    u32 a = (addr & 0x1FFFFFFFu) | 0x80000000u;
    return Port_InRam(a, 1) ? a : 0;
}
u32 Port_HostToN64(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return Port_InRam(a, 1) ? static_cast<u32>(a) : 0;
}
int Port_GameDrawsWorld(void) { return 1; }  // the far-scenery path runs too
u64 Port_NowNs(void) { return 0; }
extern "C" void* __real_memcpy(void* d, const void* s, size_t n) { return memcpy(d, s, n); }
