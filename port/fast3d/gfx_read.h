// The renderer's readers of game memory. A word may still hold the cart's
// big-endian bytes or may have been converted by the game; the shadow marks
// say which. The two common cases (all native, all big-endian) are decided
// here from one shadow load; everything else goes to the shared reader.
#pragma once
#include <cstring>

#include "port/src/shadow.h"
#include "types.h"

// The marks are read before and after the value (see shadow.h): a value the
// game rewrites meanwhile, converting it at its first load, goes to the
// shared reader, which waits for it.
inline u32 rd32(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!Port_InRam(a, 4)) {
        u32 v;
        __builtin_memcpy(&v, p, 4);
        return v;
    }
    const u8* ms = Port_ShadowOf(a);
    const u32 m = Port_SharedLoad<u32>(ms);
    Port_SharedOrder();
    const u32 v = Port_SharedLoad<u32>(p);
    Port_SharedOrder();
    if (Port_SharedLoad<u32>(ms) == m) {
        if (m == 0x00000000u || m == 0x40404040u) return v;
        if (m == 0x01010101u) return __builtin_bswap32(v);
    }
    return Port_RdN64(p, 4);
}

inline u16 rd16(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!Port_InRam(a, 2)) {
        u16 v;
        __builtin_memcpy(&v, p, 2);
        return v;
    }
    const u8* ms = Port_ShadowOf(a);
    const u16 m = Port_SharedLoad<u16>(ms);
    Port_SharedOrder();
    const u16 v = Port_SharedLoad<u16>(p);
    Port_SharedOrder();
    if (Port_SharedLoad<u16>(ms) == m) {
        if (m == 0x0000 || m == 0x2020) return v;
        if (m == 0x0101) return __builtin_bswap16(v);
    }
    return u16(Port_RdN64(p, 2));
}

inline s16 rds16(const void* p) { return static_cast<s16>(rd16(p)); }

inline u8 rd8(const void* p) { return Port_Rd8(p); }
