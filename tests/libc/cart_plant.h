// Cart values for the game's tables and constants, planted in the console's
// byte order where the cart data puts them, and host-side access to values
// the game keeps in RAM.
#pragma once
#include <cstring>

#include "port/src/shadow.h"
#include "types.h"

// Plants cart-order values (as PlantBE32 does). Until the shadow hooks
// convert big-endian values on a game load, a planted value would reach the
// game byte-swapped: the helpers then store it natively instead, so the tests
// hold under both.
void PlantCart16(u32 addr, u16 v);
void PlantCart32(u32 addr, u32 v);
void PlantCart64(u32 addr, u64 v);
void PlantCartF32(u32 addr, f32 v);
void PlantCartF64(u32 addr, f64 v);
void PlantCartString(u32 addr, const char* s);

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
