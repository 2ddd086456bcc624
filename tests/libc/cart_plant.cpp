/*
 * Plants values in whichever form game code in this build reads correctly. A single probe load
 * decides between big-endian bytes with a shadow mark and the Port_Wr writers, and the sized
 * writers all follow that answer. Floats pass through the integer writers as bit patterns; strings
 * are bytes and need no choice.
 */
#include "tests/libc/cart_plant.h"

#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"

u32 CartProbe_Load32(const u32* p);  // game code: one instrumented load

namespace {
bool shadowConverts() {
    static int converts = -1;
    // -1 means not probed yet; the first call needs game memory set up, and later calls reuse its
    // answer.
    if (converts < 0) {
        constexpr u32 kProbe = 0x8080FFF0;  // top of the scratch area, reset by GameMemory
        PlantBE32(kProbe, 0x11223344);
        u32 got = 0;
        RunOnGameStack([&] { got = CartProbe_Load32(static_cast<const u32*>(At(kProbe))); });
        converts = got == 0x11223344;
        u32 zero = 0;
        Port_WrBytes(At(kProbe), &zero, 4);
    }
    return converts == 1;
}
}  // namespace

void PlantCart16(u32 addr, u16 v) {
    if (shadowConverts()) PlantBE16(addr, v);
    else Port_Wr16(At(addr), v);
}
void PlantCart32(u32 addr, u32 v) {
    if (shadowConverts()) PlantBE32(addr, v);
    else Port_Wr32(At(addr), v);
}
void PlantCart64(u32 addr, u64 v) {
    if (shadowConverts()) {
        u8 b[8];
        // Most significant byte first: i = 0 shifts by 56, i = 7 by 0.
        for (int i = 0; i < 8; i++) b[i] = u8(v >> (56 - 8 * i));
        PlantBEBytes(addr, b, 8);
    } else {
        Port_Wr64(At(addr), v);
    }
}
void PlantCartF32(u32 addr, f32 v) {
    u32 u;
    memcpy(&u, &v, 4);
    PlantCart32(addr, u);
}
void PlantCartF64(u32 addr, f64 v) {
    u64 u;
    memcpy(&u, &v, 8);
    PlantCart64(addr, u);
}
void PlantCartString(u32 addr, const char* s) { PlantBEBytes(addr, s, u32(strlen(s) + 1)); }
