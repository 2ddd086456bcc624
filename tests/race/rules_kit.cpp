/*
 * Adds to a reset race scene what the rules read. Constants go into the test cart image first and
 * are copied from there into game memory, so the cart writers must run before PlantFromCart.
 * Models are gathered by putModel and reach the game's tables only when serve writes the resource
 * table and has the sizes computed. Tracks and cars are written straight into the race.
 */
#include "tests/race/rules_kit.h"

#include <cstring>

#include "game/core/game.h"
#include "game/audio/world.h"
#include "game/core/objlist.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/shadow.h"
#include "game/core/gfxtask.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/libc/math_tables.h"
#include "src/res.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/mesh.h"
#include "tools/mkcart/vehicle.h"

namespace {
// The end of the blob range that TearDown zeroes, 0x10000 bytes from 0x20000 on. Models must end
// below it for their bytes to be cleared.
constexpr u32 kBlobEnd = 0x30000;
// The rules' constants as Cart_PutRulesData places them.
const std::pair<u32, u32> kRanges[] = {
    {0x800B84F0, 0x800B85D8 - 0x800B84F0}, {0x800B8680, 8},  {0x800B8840, 0x800B88B8 - 0x800B8840},
    {0x800B8D58, 0x800B8E50 - 0x800B8D58}, {0x800B91B0, 16}, {0x800B92E0, 8},
    {0x80083DB0, 4},
};
}  // namespace

void RulesScene::SetUp() {
    RaceScene::SetUp();
    // This needs gGame to name the scene record already, because the object list initialised here
    // lives in that record.
    RulesSceneReset();
}

void RulesSceneReset(void) {
    PlantMathTables();
    // The shared pool the instances' matrices come from.
    OnGame([] {
        // The allocation and the pool must agree on 256 * 64 = 16384 bytes; a larger pool would
        // hand out memory past its buffer.
        void* buf = Mem_AllocAligned(256 * 64, 63, 0);
        Pool_Init(&gParticlePool, 64, buf, 256 * 64);
        gFreeAfterFrame = nullptr;
    });
    Cart_PutRulesData(TestCartImage(), CartRulesData{});
    // The cart's rotation routine constants (flags and bases turn with them).
    Cart_PutVehicleData(TestCartImage(), Cart_DefaultVehicleData(36));
    PlantFromCart(GameAddr::kRotYConsts, 2 * 18 * 8);
    for (auto [a, n] : kRanges) PlantFromCart(a, n);
    PlantBE32(GameAddr::gPropsShown, 1);
    std::vector<CartTypeRow> t = Cart_TrackObjectTypeRows();
    u32 a = GameAddr::gTypeHandlers;
    // A row takes 20 bytes: the type at 0, the pause flag at 2, a zero at 3 and four handler
    // addresses at 4, 8, 12 and 16.
    for (const CartTypeRow& r : t) {
        PlantBE16(a, u16(r.type));
        PlantBE8(a + 2, r.updatesWhilePaused);
        PlantBE8(a + 3, 0);
        PlantBE32(a + 4, r.add), PlantBE32(a + 8, r.remove), PlantBE32(a + 12, r.update), PlantBE32(a + 16, r.draw);
        a += 20;
    }
    PlantBE32(GameAddr::gTypeHandlerCount, u32(t.size()));
    OnGame([] { ObjList_Init(&gGame->objList); });
    for (s32 i = 0; i < kSpawnModelSlots; i++) gSpawnModelRoot[i] = nullptr, gSpawnModelUses[i] = 0;
    gProps = nullptr;
    gPropCount = 0;
    // An empty sound world: the sound calls the rules make are only noted.
    void* w = nullptr;
    OnGame([&] { w = Mem_Alloc(sizeof(SoundWorld)); });
    std::memset(w, 0, sizeof(SoundWorld));
    gSoundWorld = static_cast<SoundWorld*>(w);
}

void RulesScene::TearDown() {
    Cart_PutResources(TestCartImage(), nullptr, 0);
    std::vector<u8> zero(kBlobEnd - 0x20000);
    Cart_PutResourceBytes(TestCartImage(), 0x20000, zero.data(), u32(zero.size()));
    // The mesh and the sound world lie in the game heap, so what refers to them is dropped before
    // the base tear-down.
    OnGame([] { Track_ForgetMesh(); });
    gSoundWorld = nullptr;
    RaceScene::TearDown();
}

Car* RulesScene::boxCar(s32 id, f32 x, f32 z, s32 pad) { return RulesBoxCar(race, id, x, z, pad); }

Car* RulesBoxCar(Race* race, s32 id, f32 x, f32 z, s32 pad) {
    Car* car = RaceAddCar(race, id, pad);
    Body& b = car->rb.body;
    b.halfExtents = {2, 0.5f, 1};
    // Both states get the same pose, so the car has not moved within the frame until move gives it
    // two different positions.
    for (BodyState* s : {&b.prev, &b.state}) {
        s->rot[0] = {1, 0, 0}, s->rot[1] = {0, 1, 0}, s->rot[2] = {0, 0, 1};
        s->pos = {x, 0, z};
    }
    b.coef = 1.0f;
    car->health = 100;
    return car;
}

void RulesScene::move(Car* car, f32 x0, f32 z0, f32 x1, f32 z1) { RulesScene_Move(car, x0, z0, x1, z1); }

void RulesScene_Move(Car* car, f32 x0, f32 z0, f32 x1, f32 z1) {
    // Only the positions change; rotation and velocity stay. Calling it with 0, 0, 10, 0 makes a
    // car that crossed 10 units along x this frame.
    car->rb.body.prev.pos = {x0, 0, z0};
    car->rb.body.state.pos = {x1, 0, z1};
}

TrackCollisionMesh* RulesScene::gridTrack(u8 w, u8 h, f32 ox, f32 oz, f32 cell) {
    TrackCollisionMesh* m = RulesGridTrack(race, w, h, ox, oz, cell);
    EXPECT_TRUE(m);
    return m;
}

TrackCollisionMesh* RulesGridTrack(Race* race, u8 w, u8 h, f32 ox, f32 oz, f32 cell) {
    MeshDesc d = Mesh_Plane(2, 8);
    d.coarseW = w, d.coarseH = h, d.coarseOriginX = ox, d.coarseOriginZ = oz;
    d.coarseCellX = cell, d.coarseCellZ = cell;
    // The mesh is built twice: once at base 0 only to learn its size, then at the address of the
    // allocated block, since its inner pointers depend on the base.
    u32 size = u32(Mesh_Build(d, 0).bytes.size());
    void *block = nullptr, *root = nullptr, *heads = nullptr;
    OnGame([&] {
        block = Mem_Alloc(size);
        root = Mem_Alloc(sizeof(TrackRoot));
        // One 4-byte list head for each cell, so an 8 x 8 grid takes 256 bytes.
        heads = Mem_Alloc(u32(w) * h * 4);
    });
    u32 base = GamePtr<void>::toAddr(block);
    MeshBlock mb = Mesh_Build(d, base);
    PlantBEBytes(base, mb.bytes.data(), u32(mb.bytes.size()));
    std::memset(root, 0, sizeof(TrackRoot));
    static_cast<TrackRoot*>(root)->data = static_cast<TrackCollisionMesh*>(block);
    race->trackRoot = static_cast<TrackRoot*>(root);
    TrackCollisionMesh* m = static_cast<TrackCollisionMesh*>(block);
    // Starts at a failing value, so only a check that really returned 0 lets the track through.
    s32 checked = -1;
    OnGame([&] { checked = Track_CheckMesh(m, block, size); });
    if (checked != 0) return nullptr;
    // The empty lists are attached after the check has accepted the mesh, in place of whatever
    // coarseCells held.
    for (u32 c = 0; c < u32(w) * h; c++) Port_Wr32(static_cast<u8*>(heads) + 4 * c, 0);
    Port_Wr32(&m->coarseCells, GamePtr<void>::toAddr(heads));
    return m;
}

s32 RulesScene::putModel(s32 id, u32 rgba) {
    CartModel m;
    m.id = id;
    // Rounds the offset up to a multiple of 64: 0x20000 stays, 0x20001 becomes 0x20040.
    m.blobOffset = (at + 63) & ~63u;
    m.list = {0xFA000000u, rgba, 0xDF000000u, 0};
    CartModelLayout L = {};
    EXPECT_EQ(Cart_PutModel(TestCartImage(), m, &rows, &L), 0);
    at = L.end;
    return id;
}

void RulesScene::serve(u32 end) {
    // The closing row goes into a copy, so rows holds only real resources and serve can be called
    // again after more models are added.
    std::vector<CartResource> all = rows;
    all.push_back({9999, end ? end : (at + 7) & ~7u, 0, 0, 0});
    ASSERT_EQ(Cart_PutResources(TestCartImage(), all.data(), u32(all.size())), 0);
    PlantFromCart(GameAddr::gResTypes, u32(all.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
    OnGame([] { Res_ComputeSizes(); });
}

s32 RulesScene::count(s32 id) {
    ResType* r = nullptr;
    OnGame([&] { r = Res_Find(id); });
    // -1 means that the id is not in the table, which differs from a known resource whose count is
    // 0.
    return r ? r->count : -1;
}

std::vector<u32> RulesScene::cell(s32 c) {
    std::vector<u32> out;
    TrackCollisionMesh* m = nullptr;
    OnGame([&] { m = Track_GetMesh(); });
    // A missing mesh and a mesh without lists both give an empty result, just as an empty cell
    // does.
    if (!m || !m->coarseCells) return out;
    GamePtr<LNode>* heads = static_cast<GamePtr<LNode>*>(m->coarseCells.get());
    for (LNode* n = heads[c]; n; n = n->next) out.push_back(n->value);
    return out;
}
