// Particle systems: spawn order, steps, texture frame loads, drawing into
// bounded buffers and the per-viewport buffered systems.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/particle_kit.h"

namespace {
// Checks the particle code by its visible results: list order, particle fields, free pool and heap
// bytes, and the exact display-list words it writes. Systems are set up, stepped and drawn inside
// RunOnGameStack, and the checks then read the results from outside it. The first fixture sets up
// one billboard system per test and draws it into a small guarded buffer, so command counts and
// limits can be checked by number. The second draws through a camera into the system's own pair of
// buffers per viewport, with the current index flipping from frame to frame. Commands are compared
// as pairs of 32-bit words, so the expected values are raw encodings.
constexpr u32 kStrip = 0x80084E10;

// Holds one zeroed system, set up anew for each test as a billboard with 32 x 32 frames of 32-bit
// texels. Tests that need another type or format call the init again on the same system.
class Particles : public ParticleScene {
protected:
    ParticleSystem* sys = nullptr;
    void SetUp() override {
        ParticleScene::SetUp();
        sys = static_cast<ParticleSystem*>(Zeroed(sizeof(ParticleSystem)));
        RunOnGameStack([&] { ParticleSystem_Init(sys, kParticleBillboard, kStrip, 0, 3, 32, 32, 3); });
    }
    // Draws through an unrotated view into a fresh buffer of n commands (the
    // words after it are a guard); returns the commands up to the draw's end.
    std::vector<Cmd> Draw(u32 n, u32* written = nullptr) {
        // A command is 8 bytes, so this holds n commands plus the four guard commands.
        Gfx* buf = static_cast<Gfx*>(Zeroed((n + 4) * 8));
        // The whole buffer gets the pattern, not just the guard, so a command slot the draw
        // skipped would read back as 0xAAAAAAAA instead of a harmless zero.
        for (u32 i = 0; i < n + 4; i++) Port_Wr32(&buf[i].w0, 0xAAAAAAAA), Port_Wr32(&buf[i].w1, 0xAAAAAAAA);
        Gfx* end = nullptr;
        RunOnGameStack([&] {
            MtxF m;
            guMtxIdentF(m);
            end = Particles_Draw(sys, m, buf, buf + n);
        });
        // The end may equal the limit but not pass it. The guard check below also catches a write
        // past the limit that the returned pointer does not admit to.
        EXPECT_LE(end, buf + n);
        for (u32 i = n; i < n + 4; i++) EXPECT_EQ(Port_Rd32(&buf[i].w0), 0xAAAAAAAAu) << "past the limit";
        if (written) *written = u32(end - buf);
        return Cmds(buf, end);
    }
};

// Spawn's two numbers are the first and last frame. A new particle goes in front of those with the
// same first frame: after a(2) and b(0), c(2) lands between b and a, d(1) before c, and e(0)
// before b, which gives e, b, d, c, a.
TEST_F(Particles, SpawnKeepsFirstFramesAscendingNewestFirst) {
    Particle* a = Spawn(&sys->list, 2, 2);
    ASSERT_TRUE(a);
    EXPECT_EQ(sys->list.head.get(), a) << "into an empty list: the head";
    Particle* b = Spawn(&sys->list, 0, 0);
    Particle* c = Spawn(&sys->list, 2, 2);
    Particle* d = Spawn(&sys->list, 1, 1);
    Particle* e = Spawn(&sys->list, 0, 0);
    std::vector<Particle*> want = {e, b, d, c, a};
    EXPECT_EQ(Walk(&sys->list), want);
    EXPECT_EQ(sys->list.count, 5);
    EXPECT_EQ(a->r, 255);
    EXPECT_EQ(a->b, 255);
    EXPECT_EQ(a->life0, 10);
    EXPECT_EQ(a->mesh, 0u);
    EXPECT_EQ(a->flag, 0);
}

// One particle with two steps of life and one with life 255 share a list, so the same three
// updates show motion, ageing and freeing side by side.
TEST_F(Particles, AStepMovesGrowsAgesAndTheDeadAreFreedAtTheNextStep) {
    Particle* p = nullptr;
    Particle* forever = nullptr;
    RunOnGameStack([&] {
        Vec3f pos = {0, 0, 0}, vel = {1, 0, 0}, acc = {0, 1, 0};
        p = Particle_Spawn(&sys->list, &pos, &vel, &acc, 1.0f, 0.5f, 2, 20, 255, 7, 0, 0);
        forever = Particle_Spawn(&sys->list, &pos, &vel, &acc, 1.0f, 0.0f, 255, 1, 160, 0, 0, 0);
    });
    // Taken after both spawns, so the only change expected by the end is the one 64-byte block of
    // the particle that dies.
    u32 free0 = ParticlePoolFree();
    RunOnGameStack([&] { Particles_Update(&sys->list); });
    // Velocity takes the acceleration before the position takes the velocity, so y already moves
    // in the first step: velocity 1, position 1. Adding in the other order would leave y at 0
    // here.
    EXPECT_EQ(p->vel.y, 1.0f);
    EXPECT_EQ(p->pos.x, 1.0f);
    EXPECT_EQ(p->pos.y, 1.0f);
    EXPECT_EQ(p->size, 1.5f);
    EXPECT_EQ(p->life, 1);
    RunOnGameStack([&] { Particles_Update(&sys->list); });
    EXPECT_EQ(p->life, 0);
    // The second step raises the y velocity to 2, and 1 + 2 = 3. The particle still moves in the
    // step that brings its life to 0.
    EXPECT_EQ(p->pos.y, 3.0f);
    EXPECT_EQ(sys->list.count, 2) << "a particle that reached 0 is freed at the next step";
    RunOnGameStack([&] { Particles_Update(&sys->list); });
    EXPECT_EQ(sys->list.count, 1);
    EXPECT_EQ(sys->list.head.get(), forever);
    EXPECT_EQ(forever->life, 255) << "255 never counts down";
    EXPECT_EQ(ParticlePoolFree(), free0 + 64);
}

// The free count is taken before any spawn, so getting it back exactly proves that no block of
// either list is lost. The counts and heads must be reset as well, or the lists would still point
// at freed blocks.
TEST_F(Particles, ClearGivesEveryParticleOfBothListsBack) {
    u32 free0 = ParticlePoolFree();
    Spawn(&sys->list, 0, 0);
    Spawn(&sys->list, 1, 1);
    Spawn(&sys->list2, 0, 0);
    RunOnGameStack([&] { ParticleList_Clear(sys); });
    EXPECT_EQ(sys->list.count, 0);
    EXPECT_EQ(sys->list2.count, 0);
    EXPECT_FALSE(sys->list.head);
    EXPECT_FALSE(sys->list2.head);
    EXPECT_EQ(ParticlePoolFree(), free0);
}

// The load is seven commands: image, load tile, load sync, block load, pipe sync, render tile,
// tile size. In the block load 0x3FF is 1024 texels less one and 0x080 the dxt, 2048 divided by
// the 16 eight-byte words of a 128-byte line. The tile size holds quarter texels: 31 x 4 = 0x7C.
TEST_F(Particles, LoadTexFrameWords) {
    // 32 x 32 RGBA of 32-bit texels, frame 3: four 4 KB frames in.
    Gfx* buf = static_cast<Gfx*>(Zeroed(8 * 8));
    Gfx* end = nullptr;
    RunOnGameStack([&] { end = Particle_LoadTexFrame(sys, 3, buf); });
    std::vector<Cmd> want = {{0xFD180000, kStrip + 3 * 4096}, {0xF5180000, 0x07083E0F}, {0xE6000000, 0},
                             {0xF3000000, 0x073FF080},        {0xE7000000, 0},          {0xF5181000, 0x00083E0F},
                             {0xF2000000, 0x0007C07C}};
    EXPECT_EQ(Cmds(buf, end), want);

    // Each case changes what the derived fields depend on: texel size, format, line width or texel
    // count. The narrow ones cover lines shorter than one eight-byte word, where the word count
    // must not become zero, and the tall ones cover the limit of 2047 on the block load's texel
    // field.
    struct Case {
        s32 texelSize, w, h, format;
        u32 settimg, loadblock;  // the first words' and the block load's second word
        u32 tile;                // the render tile's first word
    } cases[] = {
        {2, 32, 32, 0, 0xFD100000, 0x073FF100, 0xF5101000},  // 16-bit: 64 bytes a line, dxt 256
        {3, 32, 32, 4, 0xFD980000, 0x073FF080, 0xF5981000},  // format 4
        {2, 2, 2, 0, 0xFD100000, 0x07003800, 0xF5100200},    // a 4-byte line: dxt 2048, no division
        {2, 4, 2, 0, 0xFD100000, 0x07007800, 0xF5100200},    // 8 bytes: one word, 2048
        {2, 8, 2, 0, 0xFD100000, 0x0700F400, 0xF5100400},    // 16 bytes: 1024
        {2, 1, 2047, 0, 0xFD100000, 0x077FE800, 0xF5100200},  // 2047 texels: 2046
        {2, 1, 2048, 0, 0xFD100000, 0x077FF800, 0xF5100200},  // 2048: 2047
        {2, 1, 2049, 0, 0xFD100000, 0x077FF800, 0xF5100200},  // more: still 2047
    };
    // Only the words that vary between cases are compared. The frame is 0, so the image address is
    // the strip itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.texelSize << " " << c.w << "x" << c.h);
        RunOnGameStack([&] {
            ParticleSystem_Init(sys, 1, kStrip, c.format, c.texelSize, c.w, c.h, 1);
            end = Particle_LoadTexFrame(sys, 0, buf);
        });
        std::vector<Cmd> got = Cmds(buf, end);
        ASSERT_EQ(got.size(), 7u);
        EXPECT_EQ(got[0], (Cmd{c.settimg, kStrip}));
        EXPECT_EQ(got[3].w1, c.loadblock);
        EXPECT_EQ(got[5].w0, c.tile);
        EXPECT_EQ(got[6].w1, u32((c.w - 1) * 4 << 12 | (c.h - 1) * 4));
    }
    // For these texel sizes the returned pointer is the one passed in, so a caller can go on
    // writing from it without a special case.
    for (s32 siz : {0, 1}) {
        RunOnGameStack([&] {
            ParticleSystem_Init(sys, 1, kStrip, 0, siz, 32, 32, 1);
            end = Particle_LoadTexFrame(sys, 0, buf);
        });
        EXPECT_EQ(end, buf) << "texel size " << siz << " loads nothing";
    }
}

// The written count starts at 99 so that the 0 must come from the draw. With no particles even the
// header is left out.
TEST_F(Particles, AnEmptyListWritesNothing) {
    u32 n = 99;
    EXPECT_TRUE(Draw(64, &n).empty());
    EXPECT_EQ(n, 0u);
}

// The 21 commands are five of state, seven loading a frame for the header, seven loading the
// particle's own frame, then the vertex load and the triangles. Later tests rely on this layout:
// index 12 is the particle's image command and 19 its vertex load.
TEST_F(Particles, OneBillboardWithItsHeaderCornersColourAndAlpha) {
    Particle* p = Spawn(&sys->list, 0, 0, 10, 4.0f, 100.0f);
    p->pos.y = 50, p->pos.z = -20;
    p->alphaStep = 20, p->maxAlpha = 150;  // 20 x 10 = 200, held at 150
    std::vector<Cmd> got = Draw(64);
    ASSERT_EQ(got.size(), 5u + 7 + 7 + 2);
    EXPECT_EQ(got[0], (Cmd{0xD9FFFFFF, 0x00000005}));
    EXPECT_EQ(got[1], (Cmd{0xFC40C281, 0xFF87FFFF}));
    EXPECT_EQ(got[2], (Cmd{0xFA000000, 0xFFFFFFFF}));
    EXPECT_EQ(got[3], (Cmd{0xFB000000, 0x00000000}));
    EXPECT_EQ(got[4], (Cmd{0xE200001C, 0x00504A50}));
    EXPECT_EQ(got[5].w0, 0xFD180000u);
    EXPECT_EQ(got[12], (Cmd{0xFD180000, kStrip})) << "the first particle loads its frame itself";
    EXPECT_EQ(got[19].w0, 0x01004008u);
    EXPECT_EQ(got[20], (Cmd{0x06000204, 0x00000406}));
    u32 v = got[19].w1;
    // Columns are x, y, z, s and t. Size 4 is the distance from centre to edge, so x runs from 96
    // to 104 around 100. Texture coordinates have five fraction bits: 16 is half a texel and 1008
    // is 31.5, which keeps the corners on texel centres.
    const s16 want[4][5] = {{96, 54, -20, 16, 16}, {96, 46, -20, 16, 1008}, {104, 46, -20, 1008, 1008},
                            {104, 54, -20, 1008, 16}};
    for (u32 i = 0; i < 4; i++) {
        u32 at = v + 16 * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(s16(Rd32(at) >> 16), want[i][0]);
        EXPECT_EQ(s16(Rd32(at)), want[i][1]);
        EXPECT_EQ(s16(Rd32(at + 4) >> 16), want[i][2]);
        EXPECT_EQ(s16(Rd32(at + 8) >> 16), want[i][3]);
        EXPECT_EQ(s16(Rd32(at + 8)), want[i][4]);
        EXPECT_EQ(Rd32(at + 12), 0xFFFFFF96u) << "white, alpha 150";
    }
    // The vertex block is released after the frame's task.
    bool queued = false;
    // Each entry of the list is a next address, a count and then that many block addresses. The
    // vertex block must be found there because the display list still points at it when the draw
    // returns.
    for (u32 e = Rd32(GameAddr::gFreeAfterFrame); e; e = Rd32(e))
        for (u32 i = 0; i < Rd32(e + 4); i++) queued |= Rd32(e + 8 + 4 * i) == v;
    EXPECT_TRUE(queued);
}

TEST_F(Particles, EachDrawTypeHasItsCornersAndCommands) {
    // Size 9 at (100, 50, 0): the stretched quad is a ninth as wide and three
    // times as tall; the triangle has three corners.
    struct Case {
        // The type selects the shape, and the vertex word carries the corner count: 0x01003006
        // loads three vertices and 0x01004008 four. The triangle leaves its fourth xy pair unused,
        // so the loop below runs to corners and not to 4.
        s32 type;
        u32 vtx, tri0, tri1;
        s32 corners;
        s16 xy[4][2];
    } cases[] = {
        {0, 0x01003006, 0x05000204, 0x00000000, 3, {{100, 59}, {91, 41}, {109, 41}}},
        {1, 0x01004008, 0x06000204, 0x00000406, 4, {{91, 59}, {91, 41}, {109, 41}, {109, 59}}},
        {2, 0x01004008, 0x06000204, 0x00000406, 4, {{99, 77}, {99, 23}, {101, 23}, {101, 77}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RunOnGameStack([&] {
            // The previous case's particle goes back to the pool before the system is set up
            // again, so each case draws exactly one.
            ParticleList_Clear(sys);
            ParticleSystem_Init(sys, c.type, kStrip, 0, 3, 32, 32, 3);
        });
        Spawn(&sys->list, 0, 0, 10, 9.0f, 100.0f)->pos.y = 50;
        std::vector<Cmd> got = Draw(64);
        ASSERT_EQ(got.size(), 21u);
        EXPECT_EQ(got[19].w0, c.vtx);
        EXPECT_EQ(got[20], (Cmd{c.tri0, c.tri1}));
        for (s32 i = 0; i < c.corners; i++) {
            u32 at = got[19].w1 + 16 * u32(i);
            EXPECT_EQ(s16(Rd32(at) >> 16), c.xy[i][0]) << i;
            EXPECT_EQ(s16(Rd32(at)), c.xy[i][1]) << i;
        }
    }
    // The mesh types place the system's list (or the particle's own) with a
    // matrix of their own, without texture state.
    for (s32 type : {3, 4}) {
        SCOPED_TRACE(type);
        RunOnGameStack([&] {
            ParticleList_Clear(sys);
            if (type == 3) ParticleSystem_InitMesh(sys, 0x80200000);
            else ParticleSystem_InitType4(sys, 0x80200000, 4);
        });
        Spawn(&sys->list, 0, 0, 10, 2.0f);
        // Both have first frame 0, so this newer one stands at the head and is drawn first. Its
        // own mesh is therefore the first list called, and the older particle, whose mesh is 0,
        // falls back to the system's.
        Spawn(&sys->list, 0, 0, 10, 2.0f)->mesh = 0x80210000;
        std::vector<Cmd> got = Draw(64);
        const u32 head = 2;  // the geometry mode and the format's combine
        ASSERT_EQ(got.size(), head + 4);
        EXPECT_EQ(got[head].w0, 0xDA380003u);
        EXPECT_EQ(got[head + 1], (Cmd{0xDE000000, 0x80210000}));
        EXPECT_EQ(got[head + 3], (Cmd{0xDE000000, 0x80200000}));
        EXPECT_EQ(got[1].w0, type == 3 ? 0xFC40C281u : 0xFC41C283u);
    }
}

// Three frames share ten steps of life. The expected table equals (10 - life) x 3 / 10 rounded
// down: life 7 gives 9 / 10 = 0, life 6 gives 12 / 10 = 1, life 3 gives 21 / 10 = 2. Entry 0 is a
// filler, as the loop stops at life 1.
TEST_F(Particles, TheFrameRunsFromFirstToLastOverTheLife) {
    Particle* p = Spawn(&sys->list, 0, 2, 10);
    const s32 frameAtLife[11] = {-1, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0};
    for (s32 life = 10; life >= 1; life--) {
        p->life = u8(life);
        std::vector<Cmd> got = Draw(64);
        ASSERT_EQ(got.size(), 21u);
        EXPECT_EQ(got[12].w1, kStrip + u32(frameAtLife[life]) * 4096) << "life " << life;
    }
}

// A particle of life 0 can still be in the list, since it is freed only by the next step, so the
// draw has to pass over it. The list is not empty, so the twelve header commands are still
// written.
TEST_F(Particles, SizeOrLifeZeroIsSkippedWithoutAPoolBlock) {
    Spawn(&sys->list, 0, 0, 10, 0.0f);
    Particle* dead = Spawn(&sys->list, 0, 0, 10, 1.0f);
    dead->life = 0;
    u32 free0 = ParticlePoolFree();
    std::vector<Cmd> got = Draw(64);
    EXPECT_EQ(got.size(), 12u) << "the header only";
    EXPECT_EQ(CountOp(got, 0x01), 0);
    EXPECT_EQ(ParticlePoolFree(), free0);
}

TEST_F(Particles, ThePoolReserveStopsSpawningAndDrawing) {
    struct Case {
        // The reserve is 8192 bytes and must stay untouched: with exactly that much free a spawn
        // fails, and one 64-byte block more lets it succeed.
        u32 free;
        bool spawns;
    } cases[] = {{8192, false}, {8256, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        ParticlePoolInit(kPoolItems);
        ParticlePoolLeave(c.free);
        ASSERT_EQ(ParticlePoolFree(), c.free);
        ParticleList list = {nullptr, 0};
        EXPECT_EQ(Spawn(&list, 0, 0) != nullptr, c.spawns);
    }
    // Drawing: three particles, the pool left just above the reserve after
    // the after-frame list's first item: the first particle's block takes it
    // down to the reserve and the walk stops there.
    ParticlePoolInit(kPoolItems);
    for (s32 i = 0; i < 3; i++) Spawn(&sys->list, 0, 0);
    // Queues one block beforehand so that the after-frame list already has its first item.
    // Otherwise that item's own pool use would count against the 64 bytes left for the draw below.
    RunOnGameStack([&] { Gfx_FreeAfterFrame(Pool_Alloc(&gParticlePool)); });
    ParticlePoolLeave(8192 + 64);
    EXPECT_EQ(CountOp(Draw(128), 0x01), 1);
    ParticlePoolLeave(8192);
    EXPECT_EQ(CountOp(Draw(128), 0x01), 0);
}

TEST_F(Particles, TheWalkStopsBeforeAParticleThatWouldNotFitWithTheEnd) {
    // Alternating frames: every particle loads its frame (nine commands).
    // The header is twelve commands.
    for (s32 i = 0; i < 4; i++) {
        // A lifetime of ten over two frames shows frame 0 at life 10 and frame 1 at life 1, so
        // neighbours in the list differ and no texture load can be shared.
        Particle* p = Spawn(&sys->list, 0, 1, 10);
        if (i % 2) p->life = 1;  // frame 1
    }
    struct Case {
        u32 room;
        s32 drawn;
    } cases[] = {{12, 0}, {13, 0}, {21, 0}, {22, 1}, {30, 1}, {31, 2}};
    // One particle needs 12 + 9 + 1 = 22 commands, the last one kept for the end command, so 21 is
    // too few. Two need 31, so 30 still draws one. Room 13 holds the header and the end but no
    // particle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        u32 written = 0;
        std::vector<Cmd> got = Draw(c.room, &written);
        EXPECT_EQ(CountOp(got, 0x01), c.drawn);
        if (c.room < 13) {
            EXPECT_EQ(written, 0u) << "no room for the header and the end";
        } else {
            EXPECT_LT(written, c.room) << "room is left for the end";
        }
    }
}

// Fixture for systems that own their buffers. The zeroed system is left for each test to set up,
// because the human count has to be chosen first. The camera gets an identity projection.
class BufferedParticles : public ParticleScene {
protected:
    ParticleSystem* sys = nullptr;
    Camera* cam = nullptr;
    void SetUp() override {
        ParticleScene::SetUp();
        sys = static_cast<ParticleSystem*>(Zeroed(sizeof(ParticleSystem)));
        cam = static_cast<Camera*>(Zeroed(sizeof(Camera)));
        void* m = Zeroed(64);
        RunOnGameStack([&] { guMtxIdent(static_cast<Mtx*>(m)); });
        cam->proj = static_cast<Mtx*>(m);
    }
};

// Blocks lie as two buffers per view, so index i belongs to view i / 2. With two humans the first
// four are allocated and the other four stay null; with none, no block is allocated and the byte
// figure in the case is not used.
TEST_F(BufferedParticles, EachMemberReservesItsBytesPerHumanViewport) {
    struct Case {
        s32 member, humans;
        u32 bytes;
    } cases[] = {{0, 1, 5120}, {1, 2, 5440}, {2, 4, 1120}, {0, 0, 5120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " " << c.humans);
        gGameRoot.humanCount = u8(c.humans);
        // Read before the trail is allocated, which happens in every case, so the trail has to be
        // freed at the end along with the buffers for the heap to come back to this value.
        u32 before = gMainHeap.bytesFree;
        ParticleTrail* trail = static_cast<ParticleTrail*>(Zeroed(sizeof(ParticleTrail)));
        RunOnGameStack([&] {
            if (c.member == 0) ParticleSysA_Init(sys, 200);
            else if (c.member == 1) ParticleSysB_Init(sys, 200);
            else Particles_InitTrail(trail, 50);
        });
        if (c.member == 1) {
            EXPECT_EQ(sys->spawnCounter, 100) << "B starts its counter at 100";
        }
        HeapBlock* blocks = c.member == 2 ? &trail->blocks[0][0] : &sys->blocks[0][0];
        for (s32 i = 0; i < 8; i++) {
            bool used = i / 2 < c.humans;
            EXPECT_EQ(blocks[i].ptr.get() != nullptr, used) << i;
            if (used) {
                EXPECT_EQ(HeapBlock_Size(&blocks[i]), c.bytes);
            }
        }
        RunOnGameStack([&] {
            if (c.member == 0) ParticleSysA_Free(sys);
            else if (c.member == 1) ParticleSysB_Free(sys);
            else ParticleTrail_Free(trail);
            Mem_Free(trail);
        });
        EXPECT_EQ(gMainHeap.bytesFree, before);
    }
}

// All four views are drawn in each round though only two have buffers. The index must change once
// per round, 0 to 1 and back to 0. A flip per view would leave the views on different buffers, and
// the emitted calls would then point at lists not drawn this frame.
TEST_F(BufferedParticles, TwoViewsFlipOnceAFrameAndCallTheSameIndex) {
    gGameRoot.humanCount = 2;
    RunOnGameStack([&] { ParticleSysA_Init(sys, 200); });
    Spawn(&sys->list, 0, 0);
    Gfx* list = static_cast<Gfx*>(Zeroed(8 * 8));
    for (s32 frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        Gfx* end = nullptr;
        RunOnGameStack([&] {
            end = list;
            for (s32 v = 0; v < 4; v++) {
                ParticleSysA_Draw(sys, cam, v);
                end = ParticleSysA_EmitCall(sys, end, v);
            }
        });
        s32 cur = frame == 0 ? 1 : 0;
        EXPECT_EQ(sys->cur, cur);
        std::vector<Cmd> want = {{0xDE000000, GamePtr<Gfx>::toAddr(sys->buffers[0][cur])},
                                 {0xDE000000, GamePtr<Gfx>::toAddr(sys->buffers[1][cur])}};
        EXPECT_EQ(Cmds(list, end), want) << "views 2 and 3 have no buffers: no call";
        for (s32 v = 0; v < 2; v++) {
            // 640 is the buffer's full size, 5120 bytes at 8 a command, used as the bound for
            // finding the end command.
            std::vector<Cmd> drawn = CmdsToEnd(sys->buffers[v][cur], 640);
            EXPECT_EQ(CountOp(drawn, 0x01), 1);
            EXPECT_EQ(drawn.back(), (Cmd{0xDF000000, 0}));
        }
    }
}

// All 200 particles at nine commands each would need 1813 commands with header and end, far more
// than the 640 there are, so the draw has to stop early and still close the list.
TEST_F(BufferedParticles, TwoHundredAlternatingFramesEndInsideTheBuffer) {
    RunOnGameStack([&] { ParticleSysA_Init(sys, 200); });
    // The first draw flips to index 1, so buffer 0 is the one that must stay as it is. It is
    // filled with a pattern to show any write.
    Gfx* other = sys->buffers[0][0];
    for (u32 i = 0; i < 5120 / 4; i++) Port_Wr32(reinterpret_cast<u8*>(other) + 4 * i, 0xAAAAAAAA);
    for (s32 i = 0; i < 200; i++) {
        Particle* p = Spawn(&sys->list, 0, 1, 10);
        if (i % 2) p->life = 1;
    }
    RunOnGameStack([&] { ParticleSysA_Draw(sys, cam, 0); });
    ASSERT_EQ(sys->cur, 1);
    std::vector<Cmd> drawn = CmdsToEnd(sys->buffers[0][1], 5120 / 8);
    EXPECT_EQ(drawn.back(), (Cmd{0xDF000000, 0}));
    EXPECT_LE(drawn.size() * 8, 5120u);
    // 640 commands: the header (12), then 69 particles of nine, then the end.
    EXPECT_EQ(CountOp(drawn, 0x01), 69);
    EXPECT_EQ(Port_Rd32(other), 0xAAAAAAAAu) << "the other buffer is untouched";
}

// The particle is there to be drawn, so the empty result comes from the missing projection alone.
// The list still gets its end command, which keeps it valid for a caller that emits a call to it.
TEST_F(BufferedParticles, AFrameWithoutAProjectionDrawsAnEmptyList) {
    RunOnGameStack([&] { ParticleSysA_Init(sys, 200); });
    Spawn(&sys->list, 0, 0);
    cam->proj = nullptr;
    RunOnGameStack([&] { ParticleSysA_Draw(sys, cam, 0); });
    std::vector<Cmd> drawn = CmdsToEnd(sys->buffers[0][sys->cur], 8);
    EXPECT_EQ(drawn, (std::vector<Cmd>{{0xDF000000, 0}}));
}
}  // namespace
