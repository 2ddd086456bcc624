/*
 * Sets up the scene fixture with a particle pool, then reads back the commands and vertices that
 * effects write, one word or field at a time through the port's readers.
 */
#include "tests/scene/effects_kit.h"

#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/game_thread.h"

void Effects::SetUp() {
    SceneCameras::SetUp();
    MakePool(1024);
}

void Effects::MakePool(u32 items) {
    RunOnGameStack([&] {
        void* buf = Mem_Alloc(items * 64);
        Pool_Init(&gParticlePool, 64, buf, items * 64);
    });
}

// Besides max, only a first word of exactly 0xDF000000 ends the list; 0xDF000001 would be read
// past.
std::vector<Gfx> ReadList(const Gfx* list, u32 max) {
    std::vector<Gfx> out;
    for (u32 i = 0; i < max; i++) {
        Gfx g = {Port_Rd32(&list[i].w0), Port_Rd32(&list[i].w1)};
        out.push_back(g);
        if (g.w0 == 0xDF000000) break;
    }
    return out;
}

// Positions and texture coordinates are signed, so 0xFFFF reads as -1.
Vtx ReadVtx(u32 addr) {
    const u8* p = reinterpret_cast<const u8*>(uintptr_t(addr));
    Vtx v;
    v.x = s16(Port_Rd16(p)), v.y = s16(Port_Rd16(p + 2)), v.z = s16(Port_Rd16(p + 4));
    v.flag = Port_Rd16(p + 6);
    v.s = s16(Port_Rd16(p + 8)), v.t = s16(Port_Rd16(p + 10));
    v.r = Port_Rd8(p + 12), v.g = Port_Rd8(p + 13), v.b = Port_Rd8(p + 14), v.a = Port_Rd8(p + 15);
    return v;
}
