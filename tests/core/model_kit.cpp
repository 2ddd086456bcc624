/*
 * Prepares the shared pool and reads back what the game leaves in memory, turning raw words into
 * values that tests can compare. ModelMemory sets up the heap before the pool, whose buffer is
 * allocated from it.
 */
#include "tests/core/model_kit.h"

#include "game/core/gfxtask.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/math_tables.h"

void ModelPoolInit(u32 items) {
    RunOnGameStack([&] {
        void* buf = Mem_AllocAligned(items * 64, 63, 0);
        Pool_Init(&gParticlePool, 64, buf, items * 64);
        gFreeAfterFrame = nullptr;
    });
}

void ModelMemory::SetUp() {
    GameHeap::SetUp();
    PlantMathTables();
    ModelPoolInit(kPoolItems);
}

std::vector<u32> Words(u32 addr, u32 n) {
    std::vector<u32> w;
    for (u32 i = 0; i < n; i++) w.push_back(Rd32(addr + 4 * i));
    return w;
}

std::vector<u32> Queued(void) {
    std::vector<u32> out;
    for (u32 e = Rd32(GameAddr::gFreeAfterFrame); e; e = Rd32(e)) {
        // A node holds the next node's address, a count and then the pointers. The cap of 14 keeps
        // reads inside a 64-byte item: 8 + 14 * 4 = 64.
        u32 n = Rd32(e + 4);
        for (u32 i = 0; i < n && i < 14; i++) out.push_back(Rd32(e + 8 + 4 * i));
    }
    return out;
}

MtxRead ReadMtx(u32 addr) {
    MtxRead r;
    for (int e = 0; e < 16; e++) {
        // Integer halves fill the first 32 bytes and fractions the next 32, two elements to a
        // word. Halves 0x0001 and 0x8000 join to 0x00018000, which is 1.5.
        u32 hi = Rd32(addr + 4 * u32(e / 2)), lo = Rd32(addr + 32 + 4 * u32(e / 2));
        u32 shift = e % 2 ? 0 : 16;
        u32 v = ((hi >> shift) & 0xFFFF) << 16 | ((lo >> shift) & 0xFFFF);
        r.m[e / 4][e % 4] = float(s32(v)) / 65536.0f;
    }
    return r;
}

void MtxApply(const MtxRead& m, const float in[3], float out[4]) {
    for (int j = 0; j < 4; j++)
        out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + m.m[3][j];
}

std::vector<void*> DrainPool(void) {
    std::vector<void*> taken;
    RunOnGameStack([&] {
        while (void* p = Pool_Alloc(&gParticlePool)) taken.push_back(p);
    });
    return taken;
}
