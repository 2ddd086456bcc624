// Placeholder shadow: marks are kept by the host helpers only; the hooks pass
// everything through. Replaced by the real lazy-conversion hooks.
#include "port/src/shadow.h"

#include <stddef.h>

#include "port/src/turn.h"

u8 gPortShadow[kRamSize + 16];

extern "C" {
void* __real_memcpy(void*, const void*, size_t);
void* __real_memmove(void*, const void*, size_t);
void* __real_memset(void*, int, size_t);

void* __wrap_memcpy(void* d, const void* s, size_t n) { return __real_memcpy(d, s, n); }
void* __wrap_memmove(void* d, const void* s, size_t n) { return __real_memmove(d, s, n); }
void* __wrap_memset(void* d, int v, size_t n) { return __real_memset(d, v, n); }

#define HOOK1(name) void name(uintptr_t) { Port_TurnCheck(); }
#define HOOKN(name) void name(uintptr_t, size_t) { Port_TurnCheck(); }
HOOK1(__asan_load1_noabort) HOOK1(__asan_load2_noabort) HOOK1(__asan_load4_noabort)
HOOK1(__asan_load8_noabort) HOOK1(__asan_load16_noabort) HOOKN(__asan_loadN_noabort)
HOOK1(__asan_store1_noabort) HOOK1(__asan_store2_noabort) HOOK1(__asan_store4_noabort)
HOOK1(__asan_store8_noabort) HOOK1(__asan_store16_noabort) HOOKN(__asan_storeN_noabort)
void __asan_handle_no_return(void) {}
void __asan_register_globals(void*, size_t) {}
void __asan_unregister_globals(void*, size_t) {}
}

void Port_MarkBE(void* p, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (Port_InRam(a, n)) __real_memset(Port_ShadowOf(a), kMarkBE, n);
}

void Port_MarkNative(void* p, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (Port_InRam(a, n)) __real_memset(Port_ShadowOf(a), kMarkUntyped, n);
}

int Port_ReadN64Bytes(void* dst, const void* src, u32 n) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    int ok = 1;
    for (u32 i = 0; i < n; i++) {
        uintptr_t a = reinterpret_cast<uintptr_t>(s + i);
        if (!Port_InRam(a, 1)) { ok = 0; d[i] = s[i]; continue; }
        u8 m = *Port_ShadowOf(a);
        u32 w = m >> 4;
        if (m == kMarkW2 || m == kMarkW4 || m == kMarkW8) {
            uintptr_t base = a & ~uintptr_t(w - 1);
            d[i] = *reinterpret_cast<const u8*>(base + (w - 1 - (a - base)));
        } else {
            d[i] = s[i];
        }
    }
    return ok;
}

int Port_WriteN64Bytes(void* dst, const void* src, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(dst);
    if (!Port_InRam(a, n)) return 0;
    __real_memmove(dst, src, n);
    __real_memset(Port_ShadowOf(a), kMarkBE, n);
    return 1;
}

u32 Port_RdN64(const void* p, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    u8 b[4];
    if (!Port_InRam(a, n)) {
        if (n == 2) { u16 v; __real_memcpy(&v, p, 2); return v; }
        u32 v; __real_memcpy(&v, p, 4); return v;
    }
    const u8* m = Port_ShadowOf(a);
    bool allBE = true, plain = true;
    for (u32 i = 0; i < n; i++) {
        if (!(m[i] & kMarkBE)) allBE = false;
        if (!(m[i] == kMarkUntyped || m[i] == (n == 2 ? kMarkW2 : kMarkW4))) plain = false;
    }
    if (plain) {
        if (n == 2) { u16 v; __real_memcpy(&v, p, 2); return v; }
        u32 v; __real_memcpy(&v, p, 4); return v;
    }
    if (allBE) __real_memcpy(b, p, n);
    else Port_ReadN64Bytes(b, p, n);
    return n == 2 ? u32(b[0]) << 8 | b[1] : u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}

static void storeMarked(void* p, const void* v, u32 n, u8 mark) {
    __real_memcpy(p, v, n);
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (Port_InRam(a, n)) __real_memset(Port_ShadowOf(a), mark, n);
}
void Port_Wr8(void* p, u8 v) { storeMarked(p, &v, 1, kMarkW1); }
void Port_Wr16(void* p, u16 v) { storeMarked(p, &v, 2, kMarkW2); }
void Port_Wr32(void* p, u32 v) { storeMarked(p, &v, 4, kMarkW4); }
void Port_Wr64(void* p, u64 v) { storeMarked(p, &v, 8, kMarkW8); }
void Port_WrBytes(void* p, const void* src, u32 n) { storeMarked(p, src, n, kMarkUntyped); }
