// Host-side access to values the game keeps in RAM (cart values are planted
// with the kit's PlantBE helpers).
#pragma once
#include <cstring>

#include "port/src/shadow.h"
#include "types.h"

// 4-byte and smaller game values as the console would read them.
inline void* At(u32 addr) { return reinterpret_cast<void*>(uintptr_t(addr)); }
inline u32 Rd32(u32 addr) { return Port_Rd32(At(addr)); }
inline f32 RdF32(u32 addr) {
    u32 u = Rd32(addr);
    f32 f;
    memcpy(&f, &u, 4);
    return f;
}
inline void Wr32(u32 addr, u32 v) { Port_Wr32(At(addr), v); }
inline void WrF32(u32 addr, f32 v) {
    u32 u;
    memcpy(&u, &v, 4);
    Wr32(addr, u);
}
