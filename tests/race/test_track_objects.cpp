// Track objects from spawn lists: the objects each kind builds, the model
// shared by a kind's slot, freeing, the movers and swingers, and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/race/modes.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/log_capture.h"
#include "tests/race/rules_kit.h"

namespace {
// Resource ids for three separate models, so a test can watch the hold on one while another slot
// holds a different one. No model is registered under 61999, which a later test relies on.
constexpr s32 kModelA = 61000, kModelB = 61001, kModelC = 61002;

// SetUp only registers the three models; a test must call serve() before its first spawn, and the
// list test serves once per case because its table changes. Objects from spawn() belong to the
// test, which hands them back through freeObj() so the slot counts fall to zero again.
class SpawnObjects : public RulesScene {
protected:
    void SetUp() override {
        RulesScene::SetUp();
        putModel(kModelA);
        putModel(kModelB);
        putModel(kModelC);
    }
    // Builds a zeroed entry in game memory, creates the object from it and frees the entry at
    // once, so whatever the object needs later must be in its own record. Words not given stay
    // zero. The number of words is not checked; callers pass at most six. The result is null for a
    // kind the table lacks.
    TrackObject* spawn(s16 kind, s32 model, std::initializer_list<f32> words = {}) {
        SpawnEntry* e = nullptr;
        OnGame([&] { e = static_cast<SpawnEntry*>(Mem_Alloc(sizeof(SpawnEntry))); });
        std::memset(e, 0, sizeof *e);
        e->kind = kind;
        e->modelId = model;
        s32 i = 0;
        // The float's bits are copied, because the constructors take the words as u32; a plain
        // conversion would turn 1.5f into 1.
        for (f32 w : words) std::memcpy(&e->words[i++], &w, 4);
        TrackObject* obj = nullptr;
        OnGame([&] { obj = Obj_CreateFromSpawn(e); });
        OnGame([&] { Mem_Free(e); });
        return obj;
    }
    static void freeObj(TrackObject* obj) {
        OnGame([&] { Obj_Free(obj); });
    }
};

// The object count is the list's size divided by 32, rounded down: 95 bytes give 2 objects and 96
// give 3, so a cut-off entry at the end makes nothing.
TEST_F(SpawnObjects, AListMakesOneObjectPerWholeEntry) {
    struct Case {
        u32 bytes;
        s16 objects;
    } cases[] = {{64, 2}, {95, 2}, {96, 3}, {100, 3}, {127, 3}, {128, 4}};
    const std::vector<CartResource> models = rows;
    // Rounds up to a multiple of 64, so 65 would become 128. The address is fixed before the loop,
    // and each case writes its list over the one before.
    const u32 listAt = (at + 63) & ~63u;
    for (const Case& c : cases) {
        // Back to the models alone; otherwise the table would gather one more row for list 62000
        // with each case.
        rows = models;
        u32 where = listAt;
        // One entry more than fits whole: 95 bytes get 95 / 32 + 1 = 3 entries. The bytes past the
        // cut are thus a valid entry, and a loader that rounded up would show itself by making a
        // third object.
        std::vector<CartSpawn> list(c.bytes / 32 + 1, CartSpawn{19, kModelA, {1, 2, 3, 0, 0, 0}});
        ASSERT_EQ(Cart_PutSpawnList(TestCartImage(), &where, &rows, 62000, list), 0);
        // The row's size runs to the next row: the list is c.bytes long.
        serve(rows.back().offset + c.bytes);
        OnGame([] { ObjList_Init(&gGame->objList); });
        // A value other than null, so the null checked below can only have come from the loader.
        void* r = reinterpret_cast<void*>(1);
        OnGame([&] { r = Track_LoadObjects(62000); });
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(gGame->objList.numAll, c.objects) << c.bytes;
        EXPECT_EQ(gGame->objList.numTracks, c.objects) << c.bytes;
        // Resetting the list has to free its objects too: the model's count returns to 0 only when
        // the last of them lets go of the slot.
        OnGame([] { ObjList_Reset(&gGame->objList); });
        EXPECT_EQ(count(kModelA), 0) << c.bytes;
    }
}

// Two counts are kept apart here. gSpawnModelUses counts the objects of a kind's slot (kind 27
// uses slot 3, kind 28 slot 4), while the resource's own count rises once when the slot is first
// used and falls once when its last object goes.
TEST_F(SpawnObjects, AKindsSlotHoldsItsModelFromTheFirstObjectToTheLast) {
    serve();
    TrackObject* a = spawn(27, kModelA);
    ASSERT_TRUE(a);
    EXPECT_EQ(gSpawnModelUses[3], 1);
    EXPECT_EQ(count(kModelA), 1);
    TrackObject* b = spawn(27, kModelA);
    TrackObject* c = spawn(28, kModelB);
    EXPECT_EQ(gSpawnModelUses[3], 2);
    EXPECT_EQ(gSpawnModelUses[4], 1);
    EXPECT_EQ(count(kModelA), 1);  // held once per slot
    EXPECT_EQ(a->model.get(), &gSpawnModels[3]);
    // Objects of one slot share a single root, so freeing one must leave it in place while the
    // other lives.
    EXPECT_EQ(a->modelRoot.get(), b->modelRoot.get());
    EXPECT_FLOAT_EQ(a->inst.scale, 0.1f);
    freeObj(a);
    EXPECT_EQ(gSpawnModelUses[3], 1);
    EXPECT_EQ(count(kModelA), 1);
    freeObj(b);
    EXPECT_EQ(gSpawnModelUses[3], 0);
    EXPECT_EQ(count(kModelA), 0);
    EXPECT_EQ(gSpawnModelRoot[3].get(), nullptr);
    // Emptying slot 3 leaves slot 4 and its model alone.
    EXPECT_EQ(count(kModelB), 1);
    freeObj(c);
    EXPECT_EQ(count(kModelB), 0);
}

// The slot does not follow from the kind by arithmetic (32 has slot 13, 33 has slot 12), so the
// pairs are listed. One object lives at a time, which makes each use count go from 1 back to 0.
TEST_F(SpawnObjects, PlacedObjectsCountInTheirOwnSlots) {
    serve();
    struct Case {
        s16 kind;
        s32 slot;
    } cases[] = {{23, 0}, {32, 13}, {33, 12}, {6, 1}, {19, 2}, {29, 10}, {30, 11}};
    for (const Case& c : cases) {
        TrackObject* o = spawn(c.kind, kModelC, {1, 2, 3, 0.1f, 0.2f, 0.3f});
        ASSERT_TRUE(o) << c.kind;
        EXPECT_EQ(o->type, c.kind);
        EXPECT_EQ(gSpawnModelUses[c.slot], 1) << c.kind;
        freeObj(o);
        EXPECT_EQ(gSpawnModelUses[c.slot], 0) << c.kind;
        EXPECT_EQ(count(kModelC), 0) << c.kind;
    }
}

// These kinds lie below, between and above the accepted ones. The unchanged heap also covers the
// entry that spawn() allocates and frees itself.
TEST_F(SpawnObjects, AKindOutsideTheTableAllocatesNothing) {
    serve();
    u32 before = HeapFree();
    for (s16 kind : {0, 5, 7, 13, 20, 26, 31, 34}) EXPECT_EQ(spawn(kind, kModelA), nullptr) << kind;
    EXPECT_EQ(HeapFree(), before);
    EXPECT_EQ(count(kModelA), 0);
}

// The last free clears the slot, so a second object has to load the model afresh instead of
// finding a stale pointer.
TEST_F(SpawnObjects, AFreedKindHoldsItsModelAgainWhenRecreated) {
    serve();
    freeObj(spawn(19, kModelA));
    EXPECT_EQ(count(kModelA), 0);
    TrackObject* o = spawn(19, kModelA);
    EXPECT_EQ(count(kModelA), 1);
    ASSERT_TRUE(o->modelRoot);
    // The slot's model names the held resource's list again.
    EXPECT_TRUE(gSpawnModels[2].list);
    freeObj(o);
}

// A missing model does not stop the object: it is created and counted in its slot with a null
// list, and its free must still bring the count back to 0.
TEST_F(SpawnObjects, AModelNotInTheTableDrawsNothingAndSaysSo) {
    serve();
    LogCapture log;
    TrackObject* o = spawn(19, 61999);
    ASSERT_TRUE(o);
    EXPECT_EQ(gSpawnModels[2].list.get(), nullptr);
    EXPECT_EQ(CountOf(log.text(), "race: model resource 61999"), 1u) << log.text();
    freeObj(o);
    EXPECT_EQ(gSpawnModelUses[2], 0);
}

// In each kind the first three words are the position. What follows depends on the kind: the mover
// takes the next three as its rotation, and the trigger prop, given none, starts with an upright
// basis and no velocity.
TEST_F(SpawnObjects, KindDataIsBuiltFromTheEntrysWords) {
    serve();
    TrackObject* trig = spawn(6, kModelA, {1, 2, 3});
    TriggerProp* t = static_cast<TriggerProp*>(trig->data.get());
    EXPECT_EQ(t->state, -1.0f);
    EXPECT_EQ(t->radius, 1.5f);
    EXPECT_EQ(t->pos.y, 2.0f);
    EXPECT_EQ(t->rot[2].z, 1.0f);
    EXPECT_EQ(t->vel.x, 0.0f);
    TrackObject* mover = spawn(27, kModelA, {4, 5, 6, 0, 1.5f, 0});
    Mover* m = static_cast<Mover*>(mover->data.get());
    EXPECT_EQ(m->pos.z, 6.0f);
    EXPECT_EQ(m->rot.y, 1.5f);
    // A new mover heads for waypoint 1, not 0, since its path begins at waypoint 0.
    EXPECT_EQ(m->next, 1);
    EXPECT_EQ(m->pause, 0);
    // A block keeps its angles as the entry gives them, in degrees; they become radians only when
    // it is drawn.
    TrackObject* block = spawn(30, kModelA, {0, 0, 0, 90, 45, 0});
    SpawnBlock* bl = static_cast<SpawnBlock*>(block->data.get());
    EXPECT_EQ(bl->rotStart.x, 90.0f);
    TrackObject* stat = spawn(19, kModelA, {7, 8, 9});
    EXPECT_EQ(static_cast<StaticProp*>(stat->data.get())->radius, 0.5f);
    for (TrackObject* o : {trig, mover, block, stat}) freeObj(o);
}

// Each kind's constructor stores its record in the object and returns it;
// with the heap full it returns null and stores nothing, and its free gives
// the record back.
TEST_F(SpawnObjects, EachConstructorStoresItsRecordOrNothingWhenTheHeapIsFull) {
    using Make = void* (*)(TrackObject*, const u32*);
    using Free = void (*)(void*);
    // The lambdas give five differently typed constructors and frees one signature, and posAt
    // tells the loop where each record keeps its position.
    struct Case {
        const char* kind;
        Make make;
        Free free;
        size_t bytes, posAt;
    } cases[] = {
        {"trigger prop", [](TrackObject* o, const u32* w) -> void* { return Prop_Create(o, w); },
         [](void* p) { Prop_Free(static_cast<TriggerProp*>(p)); }, sizeof(TriggerProp), offsetof(TriggerProp, pos)},
        {"static prop", [](TrackObject* o, const u32* w) -> void* { return Prop_CreateStatic(o, w); },
         [](void* p) { PropStatic_Free(static_cast<StaticProp*>(p)); }, sizeof(StaticProp), offsetof(StaticProp, pos)},
        {"placed object", [](TrackObject* o, const u32* w) -> void* { return SpawnObj_Create(o, w); },
         [](void* p) { SpawnObj_Free(static_cast<PlacedObject*>(p)); }, sizeof(PlacedObject), offsetof(PlacedObject, pos)},
        {"mover", [](TrackObject* o, const u32* w) -> void* { return Mover_Create(o, w); },
         [](void* p) { Mover_Free(static_cast<Mover*>(p)); }, sizeof(Mover), offsetof(Mover, pos)},
        {"block", [](TrackObject* o, const u32* w) -> void* { return SpawnBlock_Create(o, w); },
         [](void* p) { SpawnBlock_Free(static_cast<SpawnBlock*>(p)); }, sizeof(SpawnBlock), offsetof(SpawnBlock, pos)},
    };
    u32 words[6];
    const f32 values[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(words, values, sizeof words);
    // A bare zeroed object in no list. The constructors are called on it directly, so no model
    // slot is involved.
    TrackObject* obj = nullptr;
    OnGame([&] { obj = static_cast<TrackObject*>(Mem_Alloc(sizeof(TrackObject))); });
    ASSERT_NE(obj, nullptr);
    std::memset(obj, 0, sizeof *obj);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        void* made = nullptr;
        OnGame([&] { made = c.make(obj, words); });
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(obj->data.get(), made);
        // Its position is the entry's first three words in every kind.
        f32 x;
        std::memcpy(&x, static_cast<u8*>(made) + c.posAt, 4);
        EXPECT_EQ(x, 1.0f);
        // Freed, its block is the next one of its size the heap hands out.
        OnGame([&] { c.free(made); });
        void* again = nullptr;
        OnGame([&] { again = Mem_Alloc(u32(c.bytes)); });
        EXPECT_EQ(again, made);
        OnGame([&] { Mem_Free(again); });
        // No room: nothing made, nothing stored.
        obj->data = nullptr;
        std::vector<void*> taken;
        OnGame([&] {
            // Sizes halve from 1 MiB to 4 bytes, each repeated until the heap refuses it, so at
            // the end not even a 4-byte block can be had.
            for (u32 size = 1u << 20; size >= 4; size /= 2)
                while (void* p = Mem_Alloc(size)) taken.push_back(p);
            made = c.make(obj, words);
        });
        // These checks do not end the test on failure, so the blocks taken are still given back
        // and the next case finds room.
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(obj->data.get(), nullptr);
        OnGame([&] {
            for (void* p : taken) Mem_Free(p);
        });
    }
    OnGame([&] { Mem_Free(obj); });
}

// The mover paths of CartRulesData: A a square of 10 (step 0.5), B a square
// of 4, C nine points 2 apart (step 0.2).
TEST_F(SpawnObjects, APathMoverGoesRoundAndRestsAtTheStart) {
    serve();
    TrackObject* o = spawn(27, kModelA, {0, 0, 0});
    Mover* m = static_cast<Mover*>(o->data.get());
    // 20 steps of 0.5 to waypoint 1 at (10, 0, 0), heading atan2(x, z) - 0.5.
    OnGame([&] { PathMover_Update(o); });
    EXPECT_FLOAT_EQ(m->pos.x, 0.5f);
    EXPECT_NEAR(m->rot.y, std::atan2(1.0f, 0.0f) - 0.5f, 1e-3f);
    // Starts at 1 for the update already made above. The limits in the loops only keep a mover
    // that never arrives from hanging the test.
    s32 steps = 1;
    while (m->next == 1 && steps < 100) OnGame([&] { PathMover_Update(o); }), steps++;
    // The 20th step lands on it; the 21st passes it.
    EXPECT_EQ(steps, 21);
    // An exact compare works because 0.5 adds up without rounding, and because the update that
    // passes a waypoint does not move the mover.
    EXPECT_EQ(m->pos.x, 10.0f);
    // Round to waypoint 3, then past it back to waypoint 0.
    while (m->pause == 0 && steps < 200) OnGame([&] { PathMover_Update(o); }), steps++;
    EXPECT_EQ(m->next, 1);
    EXPECT_EQ(m->pos.x, 0.0f);
    EXPECT_EQ(m->pos.z, 0.0f);
    EXPECT_EQ(m->rot.y, 0.0f);
    EXPECT_EQ(m->pause, 5);
    // Each update during the rest takes one from the pause and leaves the position alone. The
    // fifth brings it to 0 but still does not move; the sixth takes the first step.
    for (s32 i = 0; i < 5; i++) OnGame([&] { PathMover_Update(o); });
    EXPECT_EQ(m->pos.x, 0.0f);
    EXPECT_EQ(m->pause, 0);
    OnGame([&] { PathMover_Update(o); });
    EXPECT_FLOAT_EQ(m->pos.x, 0.5f);
    freeObj(o);
}

// On reaching waypoint 1 at the first corner, this mover is put straight on waypoint 2 at (4, 4),
// goes on towards 3 and rests there for 5 updates, where the first kind rests only at the start.
TEST_F(SpawnObjects, TheSecondMoverJumpsFromWaypointOneToTwo) {
    serve();
    TrackObject* o = spawn(28, kModelA, {0, 0, 0});
    Mover* m = static_cast<Mover*>(o->data.get());
    s32 steps = 0;
    while (m->next == 1 && steps < 100) OnGame([&] { PathMover_Update2(o); }), steps++;
    EXPECT_EQ(m->next, 3);
    EXPECT_EQ(m->pos.x, 4.0f);
    EXPECT_EQ(m->pos.z, 4.0f);
    EXPECT_EQ(m->pause, 5);
    freeObj(o);
}

TEST_F(SpawnObjects, TheNinePointMoverStepsAFifthAndWraps) {
    serve();
    TrackObject* o = spawn(29, kModelA, {0, 0, 0});
    Mover* m = static_cast<Mover*>(o->data.get());
    OnGame([&] { Mover_FollowPath(o); });
    EXPECT_FLOAT_EQ(m->pos.x, 0.2f);
    // The turn added to the heading differs by mover: here 1.5708 + 0.125 = 1.6958, where the
    // first mover takes 0.5 away.
    EXPECT_NEAR(m->rot.y, std::atan2(1.0f, 0.0f) + 0.125f, 1e-3f);
    s32 steps = 1;
    while (m->pause == 0 && steps < 1000) OnGame([&] { Mover_FollowPath(o); }), steps++;
    EXPECT_EQ(m->next, 1);
    // A step of 0.2 has no exact float, so an exact zero asks for the mover to end on the start
    // itself, not merely near it.
    EXPECT_EQ(m->pos.x, 0.0f);
    freeObj(o);
}

// With no distance left there is no direction to step in, so the update must treat the waypoint as
// reached and move on to the next.
TEST_F(SpawnObjects, AMoverStandingOnItsWaypointPassesIt) {
    serve();
    TrackObject* o = spawn(27, kModelA, {10, 0, 0});  // already at waypoint 1
    Mover* m = static_cast<Mover*>(o->data.get());
    OnGame([&] { PathMover_Update(o); });
    EXPECT_EQ(m->next, 2);
    freeObj(o);
}

TEST_F(SpawnObjects, SwingersTurnBetweenTheirBoundsAndSpinnersWrap) {
    serve();
    TrackObject* o = spawn(32, kModelA, {0, 0, 0, 0, -0.59f, 0});
    PlacedObject* p = static_cast<PlacedObject*>(o->data.get());
    // The direction is one global for the swingers, not part of the object, so it is set here
    // instead of relying on what an earlier test left.
    Wr32(GameAddr::gSwingDirection, 1);
    OnGame([&] { TrackObject_UpdateSwing(o); });
    EXPECT_FLOAT_EQ(p->rot.y, -0.585f);
    EXPECT_EQ(s32(gSwingDirection), -1);   // above -0.6: swings back
    // One step down gives -2.998 - 0.005 = -3.003, just past the lower bound.
    p->rot.y = -2.998f;
    OnGame([&] { TrackObject_UpdateSwing(o); });
    EXPECT_EQ(s32(gSwingDirection), 1);    // below -3.0
    // The first step gives 6.28, still within a turn (about 6.283), and stays. The next would give
    // 6.29 and becomes exactly 0, not the remainder.
    p->rot.y = 6.27f;
    OnGame([&] { Angle_StepWrap(o); });
    EXPECT_FLOAT_EQ(p->rot.y, 6.28f);
    OnGame([&] { Angle_StepWrap(o); });
    EXPECT_EQ(p->rot.y, 0.0f);
    freeObj(o);
}

// A fixed place in game memory for the commands. Each draw starts there again, so an end pointer
// beyond it means something was drawn, and one equal to it means nothing was.
Gfx* drawList() { return reinterpret_cast<Gfx*>(uintptr_t(0x80700000u)); }

TEST_F(SpawnObjects, EachKindPlacesItsInstanceBeforeDrawing) {
    serve();
    struct Case {
        s16 kind;
        f32 scale, rotY;
    } cases[] = {{23, 0.01f, 0.5f}, {27, 0.1f, 0.5f}, {32, 0.1f, 0.5f}, {29, 0.15f, 0.5f}, {30, 0.1f, 0.5f * 0.0174532925f}};
    for (const Case& c : cases) {
        TrackObject* o = spawn(c.kind, kModelA, {1, 2, 3, 0, 0.5f, 0});
        Gfx* end = nullptr;
        OnGame([&] { end = Obj_DrawModel(o, drawList()); });
        EXPECT_GT(end, drawList()) << c.kind;
        EXPECT_FLOAT_EQ(o->inst.scale, c.scale) << c.kind;
        EXPECT_FLOAT_EQ(o->inst.pos[2], 3.0f) << c.kind;
        EXPECT_FLOAT_EQ(o->inst.rot[1], c.rotY) << c.kind;
        freeObj(o);
    }
}

// The instance's matrix as floats.
void matrixOf(ModelInst* inst, MtxF out) {
    // The stored matrix is fixed point, so values read back through here are compared with a
    // tolerance.
    OnGame([&] { guMtxL2F(out, inst->matrix.get()); });
}

TEST_F(SpawnObjects, PropsAndBasesDrawFromTheirBasisAndBasesTurnPerView) {
    serve();
    // The planted scale shows up in m[0][0], as the prop's basis is the identity; the translation
    // in row 3 is not scaled by it.
    PlantBEDouble(GameAddr::kTrackObjectScale, 2.0);
    TrackObject* s = spawn(19, kModelA, {1, 2, 3});
    OnGame([&] { Obj_DrawModel(s, drawList()); });
    MtxF m;
    matrixOf(&s->inst, m);
    EXPECT_NEAR(m[0][0], 2.0f, 1e-3f);
    EXPECT_NEAR(m[3][2], 3.0f, 1e-3f);
    freeObj(s);
    gRaceSetupTrack = 0;
    TrackObject* base = spawn(16, kModelA);
    TeamRecord* t = static_cast<TeamRecord*>(base->data.get());
    // Drawing itself turns the base, by 0.03 radians each time, so two views give 0.06. While the
    // scene clock is paused a draw leaves the angle as it is.
    for (s32 views = 0; views < 2; views++) OnGame([&] { Obj_DrawModel(base, drawList()); });
    EXPECT_NEAR(std::atan2(t->rows[0].z, t->rows[0].x), -0.06f, 1e-4f);
    sGameRecord.sceneClock.paused = 1;
    OnGame([&] { Obj_DrawModel(base, drawList()); });
    sGameRecord.sceneClock.paused = 0;
    EXPECT_NEAR(std::atan2(t->rows[0].z, t->rows[0].x), -0.06f, 1e-4f);
    freeObj(base);
}

// The bomb needs both a holder and two cars in play to be drawn. Its position comes from the
// holder, not from its entry, which is all zero here.
TEST_F(SpawnObjects, TheBombIsDrawnOnItsHolderWhileTwoCarsPlay) {
    serve();
    Car* a = boxCar(1, 5, 6);
    TrackObject* bomb = spawn(14, kModelA);
    BombData* b = gBombData;
    ASSERT_EQ(bomb->data.get(), static_cast<void*>(b));
    race->carsInPlay = 2;
    Gfx* end = nullptr;
    OnGame([&] { end = Obj_DrawModel(bomb, drawList()); });
    EXPECT_EQ(end, drawList());   // nobody holds it
    b->holder = a;
    OnGame([&] { end = Obj_DrawModel(bomb, drawList()); });
    EXPECT_GT(end, drawList());
    MtxF m;
    matrixOf(&bomb->inst, m);
    EXPECT_NEAR(m[3][0], 5.0f, 1e-3f);
    // The holder is still set, so the car count alone now stops the drawing.
    race->carsInPlay = 1;
    OnGame([&] { end = Obj_DrawModel(bomb, drawList()); });
    EXPECT_EQ(end, drawList());
    freeObj(bomb);
    EXPECT_EQ(gBombData.get(), nullptr);
}

// The six objects beyond the limit are still created and counted in numAll, but enter neither the
// track list nor the update list. The message comes once, not once for each of the six.
TEST_F(SpawnObjects, SixtyFourTrackObjectsAreTrackedAndOneLineTellsOfTheRest) {
    serve();
    LogCapture log;
    for (s32 i = 0; i < 70; i++) {
        TrackObject* o = spawn(19, kModelA);
        ASSERT_TRUE(o);
        OnGame([&] { ObjList_Add(o); });
    }
    EXPECT_EQ(gGame->objList.numAll, 70);
    EXPECT_EQ(gGame->objList.numTracks, 64);
    EXPECT_EQ(gGame->objList.numUpdate, 64);
    EXPECT_EQ(CountOf(log.text(), "core: more than 64 track objects"), 1u) << log.text();
}
}  // namespace
