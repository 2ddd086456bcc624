/*
 * Checks the scene's object list in game memory: adding, removing, updating, resetting and drawing
 * objects through the handlers of their type's row. Each test first plants a type table whose rows
 * name a type, a run-while-paused mark and the add, remove, update and draw handlers, then works
 * on the list inside a game-stack call. The recording handlers append to the shared gCalls string,
 * so one string comparison checks which handlers ran and in what order. A test that dispatches or
 * draws more than once clears gCalls in between, since the string keeps growing.
 */
#include <gtest/gtest.h>

#include "game/core/objlist.h"
#include "game/scene/particles.h"
#include "src/mem/mem.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"

namespace {
ObjList* List() { return &sGameRecord.objList; }
s16 NumAll() { return Rds16(&List()->numAll); }
s16 NumUpdate() { return Rds16(&List()->numUpdate); }
u32 AllAt(s32 i) { return Port_Rd32(&List()->all[i]); }
u32 UpdateAt(s32 i) { return Port_Rd32(&List()->update[i]); }
// Cuts the pointer to 32 bits, the width of the entries AllAt and UpdateAt read, so the two can be
// compared.
u32 Addr(void* p) { return u32(reinterpret_cast<uintptr_t>(p)); }

// The tests compare exact counts and whole call strings, so each must start with an empty list and
// an unpaused scene.
class ObjListTest : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        FreshScene();
    }
};
}  // namespace

TEST_F(ObjListTest, The257thAddIsRefusedAndLeavesEveryArrayAlone) {
    PlantTypeTable({{5, 0, GameAddr::ObjAdd_Update, 0, 0, 0}, {6, 0, HostCode(RecAdd), 0, 0, 0}});
    // An ASSERT_EQ that fails inside the lambda leaves only the lambda. The -1 would then still be
    // here and fail the check for 1 below.
    s32 last = -1;
    RunOnGameStack([&] {
        for (u32 i = 0; i < 256; i++) ASSERT_EQ(ObjList_Add(MakeObj(i, 5)), 0);
        // Type 6 has a recording add handler while type 5 has none that records, so an add handler
        // run for the refused object would show in gCalls.
        last = ObjList_Add(MakeObj(300, 6));
    });
    EXPECT_EQ(last, 1);
    EXPECT_EQ(NumAll(), 256);
    EXPECT_EQ(NumUpdate(), 256);
    EXPECT_EQ(gCalls, "") << "the refused object's add handler ran";
    // MakeObj is called again with the same number and type to get the address stored earlier.
    EXPECT_EQ(AllAt(255), Addr(MakeObj(255, 5)));
    EXPECT_EQ(UpdateAt(255), Addr(MakeObj(255, 5)));
}

TEST_F(ObjListTest, AddHandlerRunsBeforeTheObjectJoinsAllObjects) {
    PlantTypeTable({{6, 0, HostCode(RecAdd), 0, 0, 0}});
    RunOnGameStack([] {
        ObjList_Add(MakeObj(1, 6));
        ObjList_Add(MakeObj(2, 6));
    });
    // The number after the @ is the count of all objects while the handler runs: 0 for the first
    // object and 1 for the second, so neither counts itself yet.
    EXPECT_EQ(gCalls, "a:1@0 a:2@1 ");
    EXPECT_EQ(NumAll(), 2);
}

TEST_F(ObjListTest, RemovalSwapsTheLastEntryIntoTheGap) {
    PlantTypeTable({{5, 0, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Update, 0, 0}});
    void* o[4];
    RunOnGameStack([&] {
        for (u32 i = 0; i < 4; i++) ObjList_Add(o[i] = MakeObj(i, 5));
        // From 0, 1, 2, 3 the removal leaves 0, 3, 2 in both arrays: the order of the remaining
        // objects is not kept.
        ObjList_Remove(List(), o[1]);  // an earlier one: the last moves in
    });
    EXPECT_EQ(NumAll(), 3);
    EXPECT_EQ(AllAt(1), Addr(o[3]));
    EXPECT_EQ(UpdateAt(1), Addr(o[3]));
    EXPECT_EQ(NumUpdate(), 3);
    // After the first removal object 2 sits at index 2 of three entries, so nothing has to move
    // and its slot is only nulled.
    RunOnGameStack([&] { ObjList_Remove(List(), o[2]); });  // now the last one
    EXPECT_EQ(NumAll(), 2);
    EXPECT_EQ(AllAt(2), 0u) << "the removed last entry's slot is nulled";
    EXPECT_EQ(UpdateAt(2), 0u);
}

TEST_F(ObjListTest, RemoveOfAnAbsentObjectStillRunsItsHandler) {
    PlantTypeTable({{8, 0, 0, HostCode(RecRemove), 0, 0}});
    s32 result = 0;
    RunOnGameStack([&] { result = ObjList_Remove(List(), MakeObj(9, 8)); });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(gCalls, "r:9 ");
    // The count stays at 0: removing an object that was never in the list must not take it below
    // zero.
    EXPECT_EQ(NumAll(), 0);
}

TEST_F(ObjListTest, PausedSceneUpdatesOnlyTypesMarkedToRunWhilePaused) {
    PlantTypeTable({{1, 1, GameAddr::ObjAdd_Update, 0, HostCode(RecUpdate), 0},
                    {2, 0, GameAddr::ObjAdd_Update, 0, HostCode(RecUpdate), 0},
                    {3, 0, GameAddr::ObjAdd_Update, 0, 0, 0}});  // no update entry
    RunOnGameStack([] {
        ObjList_Add(MakeObj(10, 1));
        ObjList_Add(MakeObj(11, 2));
        ObjList_Add(MakeObj(12, 3));
        ObjList_DispatchAll(List());
    });
    // Object 12 is in the update array too, but its type has no update handler, so it leaves no
    // trace.
    EXPECT_EQ(gCalls, "u:10 u:11 ");
    gCalls.clear();
    // Only type 1 has the second field of its row set, so object 10 alone is updated from here on.
    Port_Wr8(&sGameRecord.sceneClock.paused, 1);
    RunOnGameStack([] { ObjList_DispatchAll(List()); });
    EXPECT_EQ(gCalls, "u:10 ");
}

TEST_F(ObjListTest, TypesWithoutARowOrWithNoTableAreNeverUpdated) {
    PlantTypeTable({{1, 0, GameAddr::ObjAdd_Update, 0, HostCode(RecUpdate), 0}});
    RunOnGameStack([] {
        ObjList_Add(MakeObj(20, 1));
        ObjList_Add(MakeObj(21, 4));  // no row: not added to the update array
        // Put the unknown type into the update array directly, as the race rules do.
        List()->update[List()->numUpdate++] = MakeObj(21, 4);
        ObjList_DispatchAll(List());
    });
    EXPECT_EQ(gCalls, "u:20 ");
    EXPECT_EQ(NumAll(), 2) << "an object of an unknown type stays in the arrays";
    // With a row count of 0 even type 1 is no longer found, although its row is still in memory.
    PlantBE32(GameAddr::gTypeHandlerCount, 0);
    gCalls.clear();
    RunOnGameStack([] { ObjList_DispatchAll(List()); });
    EXPECT_EQ(gCalls, "");
}

namespace {
// An update handler that removes its own object: the entry swapped into its
// slot is skipped this frame.
void RemoveSelf(void* obj) {
    RecUpdate(obj);
    // Runs while ObjList_DispatchAll is walking the same array, so the count and the current slot
    // change under the loop.
    ObjList_Remove(List(), obj);
}
}  // namespace

TEST_F(ObjListTest, AnObjectMovedIntoTheSlotBeingUpdatedWaitsForTheNextFrame) {
    PlantTypeTable({{1, 0, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Update, HostCode(RemoveSelf), 0},
                    {2, 0, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Update, HostCode(RecUpdate), 0}});
    RunOnGameStack([] {
        ObjList_Add(MakeObj(1, 1));
        ObjList_Add(MakeObj(2, 2));
        ObjList_Add(MakeObj(3, 2));
        ObjList_DispatchAll(List());
    });
    // The array goes from 1, 2, 3 to 3, 2 during index 0. The walk goes on at index 1 with object
    // 2 and then ends at the new count of 2.
    EXPECT_EQ(gCalls, "u:1 u:2 ") << "object 3 moved into slot 0 while slot 0 ran";
    gCalls.clear();
    RunOnGameStack([] { ObjList_DispatchAll(List()); });
    EXPECT_EQ(gCalls, "u:3 u:2 ");
}

TEST_F(ObjListTest, ResetRemovesLastFirstAndFreesTheNodeChain) {
    // The heap starts fresh so that the allocation count at the end covers this test's two nodes
    // alone.
    FreshHeap();
    PlantTypeTable({{8, 0, GameAddr::ObjAdd_Update, HostCode(RecRemove), 0, 0}});
    RunOnGameStack([] {
        for (u32 i = 1; i <= 3; i++) ObjList_Add(MakeObj(i, 8));
        u8* a = static_cast<u8*>(Mem_Alloc(16));
        u8* b = static_cast<u8*>(Mem_Alloc(16));
        *reinterpret_cast<GamePtr<void>*>(a + 4) = b;
        *reinterpret_cast<GamePtr<void>*>(b + 4) = nullptr;
        // The link to the next node lies 4 bytes into each node: a leads to b, and b's null ends
        // the chain.
        List()->chain = a;
        ObjList_Reset(List());
    });
    EXPECT_EQ(gCalls, "r:3 r:2 r:1 ");
    EXPECT_EQ(NumAll(), 0);
    EXPECT_EQ(NumUpdate(), 0);
    EXPECT_EQ(Port_Rd32(&List()->chain), 0u);
    EXPECT_EQ(s32(Port_Rd32(&gMainHeap.numAllocs)), 0) << "the chain's nodes went back to the heap";
}

TEST_F(ObjListTest, ResetOnAnEmptyListOnlyClearsTheTwoCounts) {
    PlantTypeTable({{8, 0, 0, HostCode(RecRemove), 0, 0}});
    RunOnGameStack([] {
        // Counts are set with no objects behind them, to show which ones the reset itself clears
        // and which it leaves to the remove handlers.
        List()->numUpdate = 5;
        List()->numTracks = 3;
        ObjList_Reset(List());
    });
    EXPECT_EQ(gCalls, "");
    EXPECT_EQ(NumUpdate(), 0);
    EXPECT_EQ(Rds16(&List()->numTracks), 3) << "other counts stay as the handlers left them";
}

TEST_F(ObjListTest, TypedAddAndRemoveHandlersKeepTheirArrays) {
    PlantTypeTable({{1, 0, GameAddr::ObjAdd_TrackObject, GameAddr::ObjRemove_TrackObject, 0, 0},
                    {kObjTypeParticles, 0, GameAddr::ObjAdd_ParticleObject, GameAddr::ObjRemove_ParticleObject, 0, 0},
                    {3, 0, GameAddr::ObjAdd_Saved, 0, 0, 0}});
    // The particle type's remove handler destroys its object: a real one.
    GameHeapReset();
    RunOnGameStack([] {
        ObjList_Add(MakeObj(1, 1));
        ObjList_Add(ParticleSys_Create());
        ObjList_Add(MakeObj(3, 3));
    });
    EXPECT_EQ(Rds16(&List()->numTracks), 1);
    EXPECT_EQ(Rds16(&List()->numParticles), 1);
    EXPECT_EQ(Rds16(&List()->numSounds), 1);
    EXPECT_EQ(NumUpdate(), 2) << "sound sources are not updated";
    RunOnGameStack([] { ObjList_Reset(List()); });
    EXPECT_EQ(Rds16(&List()->numTracks), 0);
    EXPECT_EQ(Rds16(&List()->numParticles), 0);
    // Type 3's row has no remove handler, so nothing lowers the sound count when the reset removes
    // its object.
    EXPECT_EQ(Rds16(&List()->numSounds), 1);
    EXPECT_EQ(s32(Port_Rd32(&gMainHeap.numAllocs)), 0) << "the particle object was given back";
}

namespace {
// The two addresses serve as marks: RecDraw compares them to see that the camera and viewer arrive
// unchanged, and never reads through them.
Camera* const kCamera = static_cast<Camera*>(At(0x80300000));
void* const kViewer = At(0x80300100);
// A draw handler: notes the object and what it was given, writes one command.
Gfx* RecDraw(void* obj, Gfx* list, Camera* camera, void* viewer) {
    gCalls += "d:" + std::to_string(Rds16(static_cast<u8*>(obj) + 2));
    if (camera != kCamera || viewer != kViewer) gCalls += "(wrong view)";
    gCalls += " ";
    // Moving on by one command per call makes the end pointer count the draws, provided each call
    // is given what the one before returned.
    return list + 1;
}
}  // namespace

// Every object of the all-objects array, in its order, draws through its
// type's draw entry and the list goes on from what it returns; types without
// a row or a draw entry are skipped, and a paused scene draws the same.
TEST_F(ObjListTest, DrawingWalksAllObjectsInOrderThroughTheirDrawEntriesPausedOrNot) {
    PlantTypeTable({{1, 0, GameAddr::ObjAdd_UpdateAll, 0, HostCode(RecUpdate), HostCode(RecDraw)},
                    {2, 0, GameAddr::ObjAdd_UpdateAll, 0, HostCode(RecUpdate), 0},  // no draw entry
                    {3, 1, GameAddr::ObjAdd_UpdateAll, 0, 0, HostCode(RecDraw)}});
    Gfx* start = static_cast<Gfx*>(At(0x80310000));
    Gfx* end = nullptr;
    RunOnGameStack([&] {
        ObjList_Add(MakeObj(30, 3));
        ObjList_Add(MakeObj(31, 2));
        ObjList_Add(MakeObj(32, 1));
        ObjList_Add(MakeObj(33, 7));  // no row
        ObjList_Add(MakeObj(34, 1));
        end = Render_DrawObjects(start, kCamera, kViewer);
    });
    EXPECT_EQ(gCalls, "d:30 d:32 d:34 ");
    // Three of the five objects draw, so the list ends three commands on; objects 31 and 33 add
    // nothing.
    EXPECT_EQ(end, start + 3);
    // The unpaused pass comes second, which also puts the pause flag back to 0 before the
    // empty-list check.
    for (u8 paused : {1, 0}) {
        gCalls.clear();
        Port_Wr8(&sGameRecord.sceneClock.paused, paused);
        RunOnGameStack([&] { end = Render_DrawObjects(start, kCamera, kViewer); });
        EXPECT_EQ(gCalls, "d:30 d:32 d:34 ") << "paused " << int(paused);
        EXPECT_EQ(end, start + 3);
    }
    gCalls.clear();
    RunOnGameStack([&] {
        ObjList_Clear(List());
        end = Render_DrawObjects(start, kCamera, kViewer);
    });
    EXPECT_EQ(gCalls, "");
    EXPECT_EQ(end, start) << "an empty scene leaves the list as it was";
}
