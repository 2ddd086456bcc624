// The race scene's hooks: start and set-up per game type, the free order and
// the heap over repeated scenes. The track loader, its release, the grid and
// the views are wrapped at link time (tests/CMakeLists.txt): the loader puts
// a field of test cars in the race, the others note their calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/save.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/race/race_start.h"
#include "game/race/slots.h"
#include "game/race/track.h"
#include "game/race/track_object.h"
#include "game/scene/particles.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"
#include "tests/race/race_kit.h"

namespace {
s32 sCars = 6;          // the field the fake loader puts in
s32 sAcceptBelow = 12;  // the commentary accepts counts below this
// Counted by the effects wrapper on each world step and zeroed by begin(), so after begin() they
// hold the steps of that one set-up.
s32 sSteps = 0, sSettlingSteps = 0, sRaceModeSteps = 0;
bool sParticles = false;  // the loader makes the race's particle object, as the game's does
}  // namespace

// The spawned objects: each call noted; the answer is the test's (null
// when unset), so that the scene's set-up is seen without the objects' own
// resources.
TrackObject* (*gStandinSpawnAnswer)(SpawnEntry* entry);
extern "C" {
TrackObject* __wrap__Z19Obj_CreateFromSpawnP10SpawnEntry(SpawnEntry* entry) {
    CallTrace_Notef("Obj_CreateFromSpawn(%d,%d)", entry->kind, entry->modelId);
    return gStandinSpawnAnswer ? gStandinSpawnAnswer(entry) : nullptr;
}
// A null car is noted as -1, which lets a test tell a pass to nobody from a pass to car 0.
void __wrap__Z10Tag_PassToP3Car(Car* car) { CallTrace_Notef("Tag_PassTo(%d)", car ? car->id : -1); }
void __real__Z16Cars_FreeObjectsv(void);
// Under the linker's wrap option calls to the function land here, and the __real__ name reaches
// the game's own code. Both names carry the mangled signature, so a changed parameter type in the
// game needs the same change here, or the wrapper no longer matches.
void __wrap__Z16Cars_FreeObjectsv(void) {
    CallTrace_Note("Cars_FreeObjects");
    __real__Z16Cars_FreeObjectsv();
}
void __wrap__Z23Race_LoadTrackResourcesj(u32 track) {
    CallTrace_Notef("Race_LoadTrackResources(%u)", track);
    Race* race = Race_Get();
    // Tracks 0-3 count as arenas and the rest as circuits, so the fixture's default track 4 is a
    // circuit while the bomb and team tests, on tracks 1 and 2, get an arena.
    race->arena = track < 4;
    TrackRoot* root = static_cast<TrackRoot*>(Mem_Alloc(sizeof(TrackRoot)));
    std::memset(root, 0, sizeof *root);
    race->trackRoot = root;
    for (s32 i = 0; i < sCars; i++) {
        Car* car = static_cast<Car*>(Mem_Alloc(sizeof(Car)));
        std::memset(car, 0, sizeof(Car));
        car->header.type = 3;
        car->id = i;
        car->health = 100;
        // The first gRaceSetupPlayers cars are the humans. With six cars and two players, cars 0
        // and 1 get 0 here and cars 2-5 get 1.
        car->computer = i < gRaceSetupPlayers ? 0 : 1;
        // Each car gets its own x, equal to its index, so a test can tell from a stored position
        // which car it came from.
        car->rb.body.state.pos = {f32(i), 0.5f, -f32(i)};
        AiController* ai = static_cast<AiController*>(Mem_Alloc(sizeof(AiController)));
        std::memset(ai, 0, sizeof *ai);
        car->driver = ai;
        // Slot and car must point at each other, and only the human cars have a slot; the others
        // keep the null from the memset.
        if (i < gRaceSetupPlayers) {
            car->slot = &gPlayerSlots[i];
            gPlayerSlots[i].car = car;
        }
        race->cars[race->carCount++] = car;
        gFieldCarIds[i] = i;
    }
    // The object goes into the object list as well as the global, so that resetting the list at
    // the end of the scene meets it like the race's other objects.
    if (sParticles) {
        void* particles = ParticleSys_Create();
        gParticleObject = particles;
        if (particles) ObjList_Add(particles);
    }
}
// Gives back what the fake loader took: each car's driver first, since the only pointer to it used
// here lies in the car, then the car, and the track root last. It reads the cars through the race,
// so it has to run while the race record still exists.
void __wrap__Z19Track_FreeResourcesP9TrackRoot(TrackRoot* root) {
    CallTrace_Note("Track_FreeResources");
    Race* race = Race_Get();
    for (s32 i = 0; i < race->carCount; i++) {
        Mem_Free(race->cars[i]->driver);
        Mem_Free(race->cars[i]);
    }
    Mem_Free(root);
}
void __real__Z9Race_FreeP4Race(Race* race);
void __wrap__Z9Race_FreeP4Race(Race* race) {
    CallTrace_Note("Race_Free");
    __real__Z9Race_FreeP4Race(race);
}
void __real__Z17Camera_FreeObjectPv(void* cam);
void __wrap__Z17Camera_FreeObjectPv(void* cam) {
    CallTrace_Note("Camera_FreeObject");
    __real__Z17Camera_FreeObjectPv(cam);
}
void __wrap__Z14View_SetupRaceP8Renderer(Renderer*) { CallTrace_Note("View_SetupRace"); }
void __wrap__Z18Ui_TogglePauseHideP2Ui(Ui*) { CallTrace_Note("Ui_TogglePauseHide"); }
void __wrap__Z16Camera_StepChasePv(void*) { CallTrace_Note("Camera_StepChase"); }
void __wrap__Z20Race_PlaceCarsOnGridv(void) { CallTrace_Note("Race_PlaceCarsOnGrid"); }
s32 __wrap__Z26Port_FieldAnnounceCarsLefti(s32 left) { return left < sAcceptBelow; }
// Stands in for one world step. The three counts differ only in their conditions, so equal totals
// mean that every step ran with the settling flag up, in race mode and with the settling time
// step. The float test can be exact because the caller is expected to pass that very constant.
void __wrap__Z19World_UpdateEffectsP7ObjListf(ObjList*, f32 dt) {
    sSteps++;
    if (gRaceSettling == 1) sSettlingSteps++;
    if (gGame->mode == kModeRace && dt == kSettleDt) sRaceModeSteps++;
}
void __wrap__Z15Car_PhysicsStepP7ObjListf(ObjList*, f32) {}
}

namespace {

// The least an object needs here: its type taken from the spawn entry and a zeroed data block of
// 0x50 bytes. Both come from the game heap, so it has to be called from code running inside
// OnGame, as the set-up is.
TrackObject* SpawnObject(SpawnEntry* e) {
    TrackObject* o = static_cast<TrackObject*>(Mem_Alloc(sizeof(TrackObject)));
    std::memset(o, 0, sizeof *o);
    o->type = e->kind;
    void* data = Mem_Alloc(0x50);
    std::memset(data, 0, 0x50);
    o->data = data;
    return o;
}

class Scene : public RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        // The base fixture leaves a race in the game record. It is freed and cleared here because
        // begin() has the game create its own.
        OnGame([] {
            Race_Free(sGameRecord.race);
            sGameRecord.race = nullptr;
            for (s32 i = 0; i < 4; i++) PlayerSlot_Init(&gPlayerSlots[i], u8(i));
        });
        gStandinSpawnAnswer = nullptr;
        sParticles = false;
        sCars = 6;
        sAcceptBelow = 12;
        gRaceSetupMirror = 0;
        gRaceSetupRound = 0;
        gRaceSetupTrack = 4;
        gRaceSetupGameType = 1;
        sGameRecord.mode = 26;
        // Both cups share this one array: cup 0 sees tracks 5 and 4, cup 1 only the first entry. A
        // test that edits an entry through one cup therefore edits it for the other too.
        CupEntry* e = nullptr;
        OnGame([&] { e = static_cast<CupEntry*>(Mem_Alloc(2 * sizeof(CupEntry))); });
        e[0] = {5, 0, 0, 0};
        e[1] = {4, 2, 0, 0};
        gCupEntries[0] = e;
        gCupEntryCount[0] = 2;
        gCupEntries[1] = e;
        gCupEntryCount[1] = 1;  // lists only track 5
        // Index 1 selects cup 0's second entry, which is why the mirror tests change the kind of
        // entry 1.
        gCupRaceIndex = 1;
    }
    void TearDown() override {
        gStandinSpawnAnswer = nullptr;
        sParticles = false;
    }
    // Create, start and set up a scene of this kind.
    void begin(s16 kind = kSceneRace) {
        // Cleared before the scene is created, so the trace covers creation, start and set-up
        // alone.
        CallTrace_Clear();
        sSteps = sSettlingSteps = sRaceModeSteps = 0;
        sGameRecord.kind = kind;
        OnGame([&] {
            // The order matters: the start and set-up hooks work on the scene that this call has
            // just put in the game record.
            Game_InitScene(&sGameRecord, kind);
            Race_Start();
            Race_Setup();
        });
        // Taken only now because the scene makes its own race; in a scene without one, such as the
        // menus, it becomes null.
        race = sGameRecord.race;
    }
    // Clears the trace first, so that afterwards it holds only what the teardown called. The
    // objects go before the mode's resources. The fixture's race pointer is not renewed here, so
    // it must not be used until the next begin().
    void end() {
        CallTrace_Clear();
        OnGame([] {
            ObjList_Reset(&sGameRecord.objList);
            Game_FreeModeResources(&sGameRecord);
        });
    }
    std::string trace() { return CallTrace_Text(); }
};

TEST_F(Scene, ARaceStartsWithItsCountsTotalsSettlingAndCameras) {
    gRaceSetupPlayers = 2;
    begin();
    ASSERT_TRUE(race);
    EXPECT_EQ(gGameRoot.humanCount, 2);
    EXPECT_EQ(race->carsInPlay, 6);
    EXPECT_EQ(race->humansInPlay, 2);
    EXPECT_EQ(race->computersInPlay, 4);
    // Six cars give a first candidate of five, one less than the field, and the commentary's limit
    // of 12 lets it through.
    EXPECT_EQ(gCarsLeftCount, 5);
    EXPECT_EQ(gRaceEndTime, 0u);
    // In this game type the totals of all slots start at -1, not only those of the six cars that
    // race.
    for (s32 s = 0; s < kSlotCount; s++) {
        EXPECT_EQ(*Slot_ScoreTotal(s), -1) << s;
        EXPECT_EQ(*Slot_Total2(s), -1) << s;
        EXPECT_EQ(*Slot_Total3(s), -1) << s;
    }
    // All three counts are 60, so no settling step ran outside race mode, without the flag or with
    // another time step.
    EXPECT_EQ(sSteps, 60);
    EXPECT_EQ(sSettlingSteps, 60);
    EXPECT_EQ(sRaceModeSteps, 60);
    EXPECT_EQ(gRaceSettling, 0);
    EXPECT_EQ(sGameRecord.mode, 26) << "the screen mode comes back after settling";
    for (s32 i = 0; i < 6; i++) EXPECT_EQ(gFieldLastPos[i].x, f32(i)) << i;
    EXPECT_TRUE(gPlayerSlots[0].camera && gPlayerSlots[1].camera);
    EXPECT_FALSE(gPlayerSlots[2].camera);
    EXPECT_EQ(sGameRecord.objList.numViews, 2);
    EXPECT_EQ(sGameRecord.numSubClocks, 2);
    EXPECT_FALSE(sGameRecord.subClocks[1].paused) << "the race clock runs from the start";
    EXPECT_TRUE(sGameRecord.subClocks[0].paused);
    EXPECT_NE(trace().find("Race_LoadTrackResources(4)"), std::string::npos);
    // One long search string also proves that the calls are neighbours: a noted call between any
    // two of them would break the match. The chase camera steps twice because there are two
    // players.
    EXPECT_NE(trace().find("Race_ResetIdTables Ui_TogglePauseHide Race_AssignSlotObjects Race_PlaceCarsOnGrid "
                           "Camera_StepChase Camera_StepChase View_SetupRace Debris_Init"),
              std::string::npos)
        << trace();
    EXPECT_TRUE(race->positionList.head) << "a circuit builds its position list";
    EXPECT_TRUE(race->scoreList.head);
    end();
}

TEST_F(Scene, TheCarsLeftCountIsTheHighestTheCommentaryAccepts) {
    // With 12 cars the count starts from 11. Under a limit of 10 both 11 and 10 are refused and 9
    // is taken. A lone car leaves 0.
    struct Row {
        s32 cars, acceptBelow, want;
    } rows[] = {{12, 12, 11}, {12, 11, 10}, {12, 10, 9}, {1, 12, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cars << " cars, below " << r.acceptBelow);
        sCars = r.cars;
        sAcceptBelow = r.acceptBelow;
        begin();
        EXPECT_EQ(gCarsLeftCount, r.want);
        end();
    }
}

TEST_F(Scene, TheMirrorFollowsTheCupEntrysKind) {
    gRaceSetupGameType = 0;
    gRaceSetupCup = 0;
    // Kinds 0 and 1 clear the mirror, 2 and 3 set it, and 4 leaves it alone. The first four rows
    // start from the opposite value so that a change is visible; kind 4 is run from both values to
    // show that it keeps either.
    struct Row {
        s32 kind;
        u8 before, after;
    } rows[] = {{0, 1, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 1}, {4, 0, 0}, {4, 1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        gCupEntries[0].get()[1].kind = r.kind;
        gRaceSetupMirror = r.before;
        begin();
        EXPECT_EQ(gRaceSetupMirror, r.after);
        end();
    }
    // The cup has two entries, 0 and 1, so index 2 finds none. The mirror starts at 1 to show that
    // it is cleared and not merely left.
    gCupRaceIndex = 2;  // past the cup's entries: none
    gRaceSetupMirror = 1;
    begin();
    EXPECT_EQ(gRaceSetupMirror, 0);
    end();
}

TEST_F(Scene, ASingleRaceIsMirroredOnlyUnderACupListingItsTrackAsMirrored) {
    gRaceSetupGameType = 1;
    gCupEntries[0].get()[1].kind = 2;
    // The track is 4 in both passes. Cup 0 lists it with kind 2, so the mirror stays on; cup 1
    // reaches only the entry for track 5, so the mirror is cleared.
    for (s32 cup : {0, 1}) {
        SCOPED_TRACE(cup);
        gRaceSetupCup = cup;
        gRaceSetupMirror = 1;
        begin();
        EXPECT_EQ(gRaceSetupMirror, cup == 0 ? 1 : 0);
        end();
    }
}

TEST_F(Scene, BombTagMakesTheBombAndLaterRoundsStartFromTheTotals) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 1;
    gRaceSetupTrack = 1;
    gRaceSetupPlayers = 1;
    gStandinSpawnAnswer = SpawnObject;
    // Every slot gets a 7 beforehand, so the checks below can tell the six slots that set-up
    // zeroes from slot 6, which it must leave.
    for (s32 s = 0; s < kSlotCount; s++) *Slot_ScoreTotal(s) = 7;
    gSlotRoundScore[2][1] = 9;
    begin();
    EXPECT_NE(trace().find("Obj_CreateFromSpawn(14,60203)"), std::string::npos) << trace();
    // At set-up the bomb is passed to a null car, which the wrapper notes as -1.
    EXPECT_NE(trace().find("Tag_PassTo(-1)"), std::string::npos);
    EXPECT_TRUE(gBombData.get());
    for (s32 s = 0; s < 6; s++) EXPECT_EQ(*Slot_ScoreTotal(s), 0) << s;
    EXPECT_EQ(*Slot_ScoreTotal(6), 7) << "only the field's slots";
    EXPECT_EQ(gSlotRoundScore[2][1], 0);
    EXPECT_FALSE(race->positionList.head) << "an arena has no position list";
    end();
    // From round 1 the totals are input, not something to reset. They are written after end() and
    // before the next begin(), so that set-up copies them into the cars' scores.
    gRaceSetupRound = 1;
    s32 totals[6] = {5, 40, 10, 30, 20, 0};
    for (s32 s = 0; s < 6; s++) *Slot_ScoreTotal(s) = totals[s];
    begin();
    for (s32 i = 0; i < 6; i++) EXPECT_EQ(race->cars[i]->score, totals[i]) << i;
    // Highest total first: 40, 30, 20, 10, 5 and 0 belong to cars 1, 3, 4, 2, 0 and 5.
    s32 order[6] = {1, 3, 4, 2, 0, 5}, k = 0;
    for (StandingsNode* n = race->scoreList.head; n; n = n->next) EXPECT_EQ(n->car->id, order[k++]);
    // The loop would also pass on a list that is too short, so the number of nodes is checked
    // separately.
    EXPECT_EQ(k, 6);
    end();
}

TEST_F(Scene, ATeamGameFillsTheBasesAndRolesByPlayers) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 2;
    gRaceSetupTrack = 2;
    gStandinSpawnAnswer = SpawnObject;
    for (s32 players : {2, 4}) {
        SCOPED_TRACE(players);
        gRaceSetupPlayers = players;
        // Zeroed so that the 0xFF found after set-up must have been written by it.
        std::memset(&gPendingTeamRecords, 0, sizeof gPendingTeamRecords);
        begin();
        EXPECT_NE(trace().find("Obj_CreateFromSpawn(15,60204) Obj_CreateFromSpawn(17,60205) "
                               "Obj_CreateFromSpawn(16,60206) Obj_CreateFromSpawn(18,60207)"),
                  std::string::npos);
        // Mind the crossing of names and indexes: t1 is record 0 and takes the first cars of the
        // field, t0 is record 1 and takes the cars after them.
        TeamRecord* t1 = gTeamRecord[0];
        TeamRecord* t0 = gTeamRecord[1];
        ASSERT_TRUE(t1 && t0);
        // Two players give teams of three, cars 0-2 and 3-5. Four players give teams of two, cars
        // 0-1 and 2-3.
        s32 per = players == 2 ? 3 : 2;
        for (s32 i = 0; i < per; i++) {
            EXPECT_EQ(t1->members[i].get(), race->cars[i].get());
            EXPECT_EQ(t0->members[i].get(), race->cars[per + i].get());
        }
        if (per == 2) EXPECT_FALSE(t1->members[2].get());
        s32 states[6] = {0, 0, 0, 0, 0, 0};
        // Only the teams of three get driver states. In each the first car stays at 0, the second
        // gets 14 and the third 13, hence the pairs 1 and 4, 2 and 5. With four players every
        // state stays 0.
        if (per == 3) {
            states[1] = states[4] = 14;
            states[2] = states[5] = 13;
        }
        for (s32 i = 0; i < 6; i++)
            EXPECT_EQ(static_cast<AiController*>(race->cars[i]->driver.get())->state, states[i]) << i;
        for (u8 b : gPendingTeamRecords) EXPECT_EQ(b, 0xFF);
        EXPECT_EQ(*Slot_ScoreTotal(24), -1);
        end();
    }
}

TEST_F(Scene, WithoutSpawnedObjectsATeamGameAddsNothingAndWritesNoMembers) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 2;
    gRaceSetupTrack = 2;
    gRaceSetupPlayers = 2;
    // The spawn answer is unset, so every object asked for comes back null. Set-up has to get
    // through that without storing a record or adding to the list.
    begin();
    EXPECT_FALSE(gTeamRecord[0].get());
    EXPECT_EQ(sGameRecord.objList.numAll, 0);
    end();
}

TEST_F(Scene, FreeingARaceFreesTheTrackThenTheRaceThenTheCameras) {
    gRaceSetupPlayers = 2;
    begin();
    end();
    // Compared as a whole, so an extra or missing noted call fails too. There is one camera note
    // for each of the two players.
    EXPECT_EQ(trace(), "Track_FreeResources Race_Free Camera_FreeObject Camera_FreeObject");
    EXPECT_FALSE(sGameRecord.race.get());
    EXPECT_FALSE(gPlayerSlots[0].camera.get());
}

TEST_F(Scene, ThreeRaceScenesGiveTheHeapBack) {
    gRaceSetupPlayers = 3;
    u32 before = HeapFree();
    for (s32 i = 0; i < 3; i++) {
        begin();
        end();
        // Each cycle is held against the level from before the first one, so even a small loss
        // that builds up slowly shows in the cycle where it begins.
        EXPECT_EQ(HeapFree(), before) << "cycle " << i;
    }
}

// The shared pool lives from boot to power-off: each race's particles come
// back to it when the race ends, whether the cart's type table lets the
// particle object's remove handler free them or has no row for the object
// at all (then the object never runs, and nothing else would).
TEST_F(Scene, EveryRaceGivesItsParticlesBackToTheSharedPool) {
    constexpr u32 kItems = 600;  // 450 particles fit above the pool's reserve
    OnGame([] {
        void* buf = Mem_AllocAligned(kItems * 64, 63, 0);
        Pool_Init(&gParticlePool, 64, buf, kItems * 64);
    });
    const Vec3f at = {0, 0, 0};
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "the type table lists the particle object" : "no row for the particle object");
        // One row is planted: the type, a byte at offset 2, the add and remove handlers at 4 and
        // 8, and two empty words. Without a listing the same bytes stay in place and only the row
        // count of 0 hides them.
        const u32 row = GameAddr::gTypeHandlers;
        PlantBE16(row, u16(kObjTypeParticles));
        PlantBE8(row + 2, 0);
        PlantBE32(row + 4, GameAddr::ObjAdd_ParticleObject);
        PlantBE32(row + 8, GameAddr::ObjRemove_ParticleObject);
        PlantBE32(row + 12, 0);
        PlantBE32(row + 16, 0);
        PlantBE32(GameAddr::gTypeHandlerCount, listed ? 1 : 0);
        sParticles = true;
        // Both levels are taken after the pool's buffer was allocated, so that buffer does not
        // count as a loss.
        const u32 poolBefore = gParticlePool.sizeFree;
        const u32 heapBefore = HeapFree();
        for (s32 r = 0; r < 3; r++) {
            SCOPED_TRACE(testing::Message() << "race " << r);
            begin();
            auto* o = static_cast<ParticleObject*>(gParticleObject.get());
            ASSERT_NE(o, nullptr);
            OnGame([&] {
                for (s32 i = 0; i < kParticleSysMax; i++) {
                    Fx_SpawnParticlesMode(&o->a, &at, &at, 1, 0, 255, 0, 0);
                    Fx_SpawnParticlesMode(&o->b, &at, &at, 1, 0, 255, 0, 1);
                }
                for (s32 i = 0; i < kParticleTrailMax; i++)
                    Particle_Spawn(&o->trail.list, &at, &at, &at, 1, 0, 255, 0, 255, 0, 0, 0);
            });
            // This also guards against a pool drained by earlier races: if one race kept its 450
            // particles, at most 150 of the 600 items would be left and the next race could not
            // reach this count.
            EXPECT_EQ(o->a.list.count + o->b.list.count + o->trail.list.count, 450)
                << "every race fills its systems to their limits";
            end();
            EXPECT_EQ(gParticlePool.sizeFree, poolBefore);
            EXPECT_EQ(HeapFree(), heapBefore);
            EXPECT_FALSE(gParticleObject.get());
        }
    }
}

TEST_F(Scene, TheMenusApplyTheFirstStartDefaults) {
    gRaceSetupFirstStart = 1;
    // These three start away from their defaults, so the checks show that the scene overwrote
    // them. The first-start flag must drop as well, or the defaults would come back the next time.
    gRaceSetupPlayers = 3;
    gRaceSetupGameType = 2;
    gRaceSetupMirror = 1;
    begin(kSceneMenus);
    EXPECT_EQ(gRaceSetupFirstStart, 0);
    EXPECT_EQ(gRaceSetupPlayers, 1);
    EXPECT_EQ(gRaceSetupGameType, 0);
    EXPECT_EQ(gRaceSetupTrack, 5) << "the first race of cup 0";
    for (s32 i = 0; i < 4; i++) EXPECT_EQ(gRaceSetupCars[i], i);
    EXPECT_EQ(gRaceSetupMirror, 0);
    EXPECT_EQ(gGameRoot.humanCount, 1);
    // The camera proper begins 12 bytes into the object that the slot points to.
    Camera* c = reinterpret_cast<Camera*>(static_cast<u8*>(gPlayerSlots[0].camera.get()) + 0x0C);
    EXPECT_EQ(c->nearPlane, 1.0f);
    EXPECT_EQ(c->farPlane, 4096.0f);
    EXPECT_FALSE(sGameRecord.race.get());
    EXPECT_EQ(sGameRecord.objList.numUpdate, 5) << "four screen inputs and the camera";
    end();
    // A menu scene has no race or track to free, so only the one player's camera and the car
    // objects appear.
    EXPECT_EQ(trace(), "Camera_FreeObject Cars_FreeObjects");
}

TEST_F(Scene, TheStartUpSceneBeginsTheUnlockedCupWithItsRaceClockRunning) {
    Port_Wr32(&gSaveBlock.unlockedCup, 1);
    gCupRaceIndex = 5;
    // Track 4 is switched on beforehand. Cup 1 lists only track 5, so beginning it must switch 4
    // off and 5 on, and return the race index from 5 to 0.
    gCupTrackEnabled[4] = 1;
    begin(kSceneStartup);
    EXPECT_EQ(gCupRaceIndex, 0);
    EXPECT_EQ(gCupTrackEnabled[5], 1);
    EXPECT_EQ(gCupTrackEnabled[4], 0);
    EXPECT_FALSE(sGameRecord.subClocks[1].paused);
    end();
}

TEST_F(Scene, CupBeginSkipsTracksOutsideTheTable) {
    // One value just past the last track, 11, and one below the first. Neither may switch on a
    // flag, and the cup totals are still reset from 3 to 0.
    gCupEntries[0].get()[0].track = 12;
    gCupEntries[0].get()[1].track = -1;
    for (s32 s = 0; s < kSlotCount; s++) *Slot_CupTotal(s) = 3;
    OnGame([] { Cup_Begin(0); });
    for (u8 f : gCupTrackEnabled) EXPECT_EQ(f, 0);
    for (s32 s = 0; s < kSlotCount; s++) EXPECT_EQ(*Slot_CupTotal(s), 0) << s;
}

// The suite name ends in DeathTest because gtest runs such suites before the others.
class SceneDeathTest : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        setenv("GMOR_EXIT_AFTER", "1", 1);
    }
};

TEST_F(SceneDeathTest, ASetUpWordOutsideItsRangeIsFatal) {
    struct Row {
        s32* word;
        s32 value;
        const char* line;
    } rows[] = {
        {&gRaceSetupPlayers, 0, "race: players 0 is not 1-4"},
        {&gRaceSetupPlayers, 5, "race: players 5 is not 1-4"},
        {&gRaceSetupGameType, 4, "race: game type 4 is not 0-3"},
        {&gRaceSetupSubType, -1, "race: sub-type -1 is not 0-3"},
        {&gRaceSetupCup, 4, "race: cup 4 is not 0-3"},
        {&gRaceSetupTrack, 12, "race: track 12 is not 0-11"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        s32 old = *r.word;
        *r.word = r.value;
        // The statement runs in a child process, so neither the exit nor a half-made scene reaches
        // this one. The bad value does live in this process, which is why the old one is put back
        // after each row.
        EXPECT_EXIT(begin(), testing::ExitedWithCode(1), r.line);
        *r.word = old;
    }
}

}  // namespace
