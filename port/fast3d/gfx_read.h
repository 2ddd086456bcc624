// The renderer's readers of game memory. A word may still hold the cart's
// big-endian bytes or may have been converted by the game; the shadow marks
// say which. The common cases (all native, all big-endian) cost one shadow
// load; anything mixed is assembled byte by byte in console order.
#pragma once
#include <cstring>

#include "port/src/shadow.h"
#include "types.h"

inline bool gfx_in_ram(const void* p, size_t n) {
    return Port_InRam(reinterpret_cast<uintptr_t>(p), n);
}

inline u32 rd32(const void* p) {
    u32 v;
    memcpy(&v, p, 4);
    if (!gfx_in_ram(p, 4)) return v;
    u32 m;
    memcpy(&m, Port_ShadowOf(reinterpret_cast<uintptr_t>(p)), 4);
    if (m == 0x00000000u || m == 0x40404040u) return v;
    if (m == 0x01010101u) return __builtin_bswap32(v);
    const u8* b = reinterpret_cast<const u8*>(&m);
    bool allBE = true, plain = true;
    for (int i = 0; i < 4; i++) {
        if (!(b[i] & kMarkBE)) allBE = false;
        if (b[i] & kMarkBE || !(b[i] == kMarkUntyped || b[i] == kMarkW4)) plain = false;
    }
    if (allBE) return __builtin_bswap32(v);
    if (plain) return v;
    u8 c[4];
    Port_ReadN64Bytes(c, p, 4);
    return u32(c[0]) << 24 | u32(c[1]) << 16 | u32(c[2]) << 8 | c[3];
}

inline u16 rd16(const void* p) {
    u16 v;
    memcpy(&v, p, 2);
    if (!gfx_in_ram(p, 2)) return v;
    u16 m;
    memcpy(&m, Port_ShadowOf(reinterpret_cast<uintptr_t>(p)), 2);
    if (m == 0x0000 || m == 0x2020) return v;
    if (m == 0x0101) return __builtin_bswap16(v);
    const u8* b = reinterpret_cast<const u8*>(&m);
    if ((b[0] & kMarkBE) && (b[1] & kMarkBE)) return __builtin_bswap16(v);
    if (!(b[0] & kMarkBE) && !(b[1] & kMarkBE) && (b[0] == kMarkUntyped || b[0] == kMarkW2) &&
        (b[1] == kMarkUntyped || b[1] == kMarkW2))
        return v;
    u8 c[2];
    Port_ReadN64Bytes(c, p, 2);
    return u16(c[0] << 8 | c[1]);
}

inline s16 rds16(const void* p) { return static_cast<s16>(rd16(p)); }

inline u8 rd8(const void* p) {
    if (gfx_in_ram(p, 1) && *Port_ShadowOf(reinterpret_cast<uintptr_t>(p)) >= kMarkW2) {
        u8 b;
        Port_ReadN64Bytes(&b, p, 1);
        return b;
    }
    return *static_cast<const u8*>(p);
}
