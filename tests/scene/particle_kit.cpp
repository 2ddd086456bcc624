/*
 * Builds a race scene over the test heap, with the particle pool carved from it, then spawns
 * particles and reads back lists and commands. Allocation, spawning and pool changes run on the
 * game stack, while the readers copy from memory directly. Cmds and CmdsToEnd yield the words that
 * CountOp tallies by their top byte.
 */
#include "tests/scene/particle_kit.h"

#include <vector>

#include "game/core/game.h"
#include "game/scene/track_scene.h"
#include "game/core/gfxtask.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"
#include "tests/scene/scene_kit.h"

void ParticlePoolInit(u32 items) {
    RunOnGameStack([&] {
        void* buf = Mem_AllocAligned(items * 64, 63, 0);
        Pool_Init(&gParticlePool, 64, buf, items * 64);
        gFreeAfterFrame = nullptr;
    });
}

void ParticlePoolLeave(u32 bytes) {
    RunOnGameStack([&] {
        // The taken items are dropped, not returned. With 192 bytes free, asking for 100 stops at
        // 64, so pass a multiple of 64; a failed allocation also ends the loop.
        while (gParticlePool.sizeFree > bytes && Pool_Alloc(&gParticlePool)) {}
    });
}

u32 ParticlePoolFree(void) { return Port_Rd32(&gParticlePool.sizeFree); }

std::vector<Cmd> Cmds(const Gfx* from, const Gfx* to) {
    std::vector<Cmd> out;
    for (const Gfx* g = from; g < to; g++) out.push_back({Port_Rd32(&g->w0), Port_Rd32(&g->w1)});
    return out;
}

std::vector<Cmd> CmdsToEnd(const Gfx* from, u32 n) {
    std::vector<Cmd> out;
    for (u32 i = 0; i < n; i++) {
        out.push_back({Port_Rd32(&from[i].w0), Port_Rd32(&from[i].w1)});
        // Tests the opcode byte alone, so the word's lower 24 bits don't matter.
        if (out.back().w0 >> 24 == 0xDF) break;
    }
    return out;
}

s32 CountOp(const std::vector<Cmd>& cmds, u8 op) {
    s32 n = 0;
    for (const Cmd& c : cmds) n += c.w0 >> 24 == op;
    return n;
}

void ParticleScene::SetUp() {
    GameHeap::SetUp();
    PlantMathTables();
    game = PlantRaceScene(28);
    std::vector<u8> z(sizeof(GameRoot), 0);
    Port_WrBytes(&gGameRoot, z.data(), u32(z.size()));
    // Must follow the wipe above, which would clear it.
    gGameRoot.humanCount = 1;
    u8 zero4[4] = {};
    Port_WrBytes(At(GameAddr::gViewIndex), zero4, 1);
    Port_WrBytes(At(GameAddr::gParticleObject), zero4, 4);
    Port_WrBytes(At(GameAddr::gRaceSetupGameType), zero4, 4);
    Port_WrBytes(At(GameAddr::gRenderTrackId), zero4, 4);
    ParticlePoolInit(kPoolItems);
}

void* ParticleScene::Zeroed(u32 n) {
    void* p = nullptr;
    RunOnGameStack([&] { p = Mem_Alloc(n); });
    std::vector<u8> z(n, 0);
    Port_WrBytes(p, z.data(), n);
    return p;
}

Particle* ParticleScene::Spawn(ParticleList* list, u8 first, u8 last, u8 life, f32 size, f32 x) {
    Particle* p = nullptr;
    RunOnGameStack([&] {
        Vec3f pos = {x, 0, 0}, zero = {0, 0, 0};
        p = Particle_Spawn(list, &pos, &zero, &zero, size, 0.0f, life, 20, 255, 0, first, last);
    });
    return p;
}

std::vector<Particle*> ParticleScene::Walk(const ParticleList* list) {
    std::vector<Particle*> out;
    // The cap ends the walk on a list that loops back on itself; it also cuts short a list of over
    // 1000 particles, though the pool holds 1200.
    for (Particle* p = list->head; p && out.size() < 1000; p = p->next) out.push_back(p);
    return out;
}
