/*
 * Carries a scene from creation through start and set-up to the release of its resources,
 * switching on the scene kind. For a race, Scene_CreateRace must come first, because Race_Start
 * loads the track and sorts the standings in that record, and Race_Setup then places the cars and
 * lets them settle. The set-up words steer all of this and are range-checked before the track is
 * loaded. The cup functions work from the same words, choosing the entry that decides mirroring
 * and resetting the cup's progress.
 */
#include "game/race/race_start.h"

#include "game/race/commentary.h"
#include "game/scene/debris.h"
#include "game/scene/particles.h"
#include "game/frontend/car_select.h"
#include "game/frontend/title.h"

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/core/view.h"
#include "game/frontend/save.h"
#include "game/race/ai_controller.h"
#include "game/race/ai_driver.h"
#include "game/race/grid.h"
#include "game/race/modes.h"
#include "game/race/progress.h"
#include "game/race/race.h"
#include "game/race/slots.h"
#include "game/race/standings.h"
#include "game/race/track.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/tick.h"
#include "port/game/hooks.h"
#include "port/src/log.h"

namespace {

// Slot 0 is the clock Race_Start sets up for each scene, so a scene using this one raises
// numSubClocks a second time.
Clock* raceClock(Game* g) { return &g->subClocks[1]; }

// The set-up words index the slots, the cups and the per-track tables: a
// value outside their range would read or write past them.
void checkRange(const char* what, s32 v, s32 lo, s32 hi) {
    if (v < lo || v > hi) Port_Fatal("race: %s %d is not %d-%d", what, v, lo, hi);
}
void checkSetup(void) {
    checkRange("players", gRaceSetupPlayers, 1, 4);
    checkRange("game type", gRaceSetupGameType, 0, 3);
    checkRange("sub-type", gRaceSetupSubType, 0, 3);
    checkRange("cup", gRaceSetupCup, 0, kCupCount - 1);
    checkRange("track", gRaceSetupTrack, 0, kTrackCount - 1);
}

// The entries of a cup; 0 of them for a cup outside the table.
s32 cupEntries(s32 cup, const CupEntry** out) {
    *out = nullptr;
    if (cup < 0 || cup >= kCupCount) return 0;
    s32 n = gCupEntryCount[cup];
    CupEntry* e = gCupEntries[cup];
    // A positive count without a table also counts as empty, so a caller may index the entries
    // whenever the result is above 0.
    if (n <= 0 || !e) return 0;
    *out = e;
    return n;
}

// humanCount must already be set for the scene, since it decides how many cameras are made.
void humanCameras(Game* g) {
    for (s32 i = 0; i < gGameRoot.humanCount; i++) gPlayerSlots[i].camera = Camera_CreateObject(&gPlayerSlots[i]);
    Camera_AddAllObjects(&g->objList);
}

void freeHumanCameras(void) {
    for (s32 i = 0; i < gGameRoot.humanCount && i < 4; i++) {
        PlayerSlot& s = gPlayerSlots[i];
        if (s.camera) Camera_FreeObject(s.camera);
        // Clearing the pointer keeps a second call from freeing the same camera again.
        s.camera = nullptr;
    }
}

// The near and far planes and a look down -z for the front end's cameras.
void frontEndCameras(void) {
    for (s32 i = 0; i < gGameRoot.humanCount; i++) {
        void* cam = gPlayerSlots[i].camera;
        if (!cam) continue;
        // The Camera record sits 0x0C bytes into the camera object.
        Camera* c = reinterpret_cast<Camera*>(static_cast<u8*>(cam) + 0x0C);
        c->nearPlane = 1.0f;
        c->farPlane = 4096.0f;
        CameraObject_SetEyeTarget(cam, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f);
    }
}

// Only game types 0 and 1 take the flag from a cup entry; other types, and races without an entry,
// are unmirrored. Bit 1 of the kind decides: kind 3 is mirrored and reversed, kind 1 is reversed
// only.
void decideMirror(void) {
    const CupEntry* e = nullptr;
    if (gRaceSetupGameType == 0 || gRaceSetupGameType == 1) e = Race_CupEntryForRace();
    else {
        gRaceSetupMirror = 0;
        return;
    }
    if (!e) {
        gRaceSetupMirror = 0;
        return;
    }
    s32 kind = e->kind;
    if (kind == 2 || kind == 3) gRaceSetupMirror = 1;
    else if (kind == 0 || kind == 1) gRaceSetupMirror = 0;
    // Any other kind keeps the flag of the last race.
}

void applyMenuDefaults(void) {
    gRaceSetupPlayers = 1;
    gRaceSetupGameType = 0;
    gRaceSetupSubType = 0;
    gRaceSetupCup = 0;
    const CupEntry* e = nullptr;
    // When cup 0 has no entries, the track word keeps its present value.
    if (cupEntries(0, &e) > 0) gRaceSetupTrack = e[0].track;
    for (s32 i = 0; i < 4; i++) gRaceSetupCars[i] = i;
}

void startMenus(void) {
    gGameRoot.humanCount = 1;
    s32 cursor;
    // The defaults are applied once; later visits keep the player's choices and put the cursor
    // back on the last game type.
    if (gRaceSetupFirstStart) {
        gRaceSetupFirstStart = 0;
        applyMenuDefaults();
        cursor = 0;
    } else {
        cursor = gRaceSetupGameType;
    }
    gPlayerSlots[0].input.cursor = cursor;
    Players_SyncAll(&gPlayerSlots[0].input);
    gRaceSetupMirror = 0;
}

void startRace(Game* g) {
    if (g->mode == kModeAttract) {
        // The track is picked before the check, so the random choice is range-checked too.
        Race_PickRandomTrack();
        checkSetup();
        gGameRoot.humanCount = u8(gRaceSetupPlayers);
        gRaceSetupMirror = 0;
    } else {
        checkSetup();
        gGameRoot.humanCount = u8(gRaceSetupPlayers);
        decideMirror();
    }
    Race_LoadTrackResources(u32(gRaceSetupTrack));
    g->numSubClocks++;
    Clock_Init(raceClock(g), &g->sceneClock);
    Clock_Resume(raceClock(g));
    Race* race = g->race;
    // The record is created with arena 0, so the flag is tested only after the track has been
    // loaded. On an arena the position list is not built.
    if (!race->arena) List_BuildSorted(&race->positionList);
    List_BuildSorted(&race->scoreList);
}

void resetTotals(void) {
    for (s32 s = 0; s < kSlotCount; s++) {
        *Slot_ScoreTotal(s) = -1;
        *Slot_Total2(s) = -1;
        *Slot_Total3(s) = -1;
    }
}

// An object of the multiplayer games, built from a spawn entry of that kind
// and id and added to the scene; its kind data, or null when none was made.
void* spawnGameObject(s16 kind, s32 id) {
    // Fields other than the kind and id stay zero.
    SpawnEntry e = {};
    e.kind = kind;
    e.modelId = id;
    TrackObject* obj = Obj_CreateFromSpawn(&e);
    if (!obj) return nullptr;
    ObjList_Add(obj);
    return obj->data;
}

// Round 0 clears each slot's total and its three round scores; later rounds carry the totals over
// into the cars.
void setupBombTag(Race* race) {
    gBombData = static_cast<BombData*>(spawnGameObject(kSpawnBomb, kBombSpawnId));
    Tag_PassTo(nullptr);
    if (gRaceSetupRound == 0) {
        for (s32 s = 0; s < race->carCount; s++) {
            *Slot_ScoreTotal(s) = 0;
            s32* r = Slot_RoundScore(s);
            r[0] = r[1] = r[2] = 0;
        }
        return;
    }
    // Each later round starts from the totals so far.
    for (s32 i = 0; i < race->carCount; i++) {
        Car* car = race->cars[i];
        if (!car) continue;
        car->score = *Slot_ScoreTotal(Race_CarSlot(car));
        // The score list was sorted in startRace, before these totals were put into the cars, so
        // each car is moved to its new place as its score changes.
        Standings_Resort(&race->scoreList, car);
    }
}

void setupTeamGame(void) {
    // Index 0 holds the objects of kind 1 and index 1 those of kind 0, for the flags and the bases
    // alike. fillTeams reads gTeamRecord in this same order.
    gFlagData[0] = static_cast<FlagData*>(spawnGameObject(kSpawnFlag1, kFlagSpawnId1));
    gFlagData[1] = static_cast<FlagData*>(spawnGameObject(kSpawnFlag0, kFlagSpawnId0));
    gTeamRecord[0] = static_cast<TeamRecord*>(spawnGameObject(kSpawnBase1, kBaseSpawnId1));
    gTeamRecord[1] = static_cast<TeamRecord*>(spawnGameObject(kSpawnBase0, kBaseSpawnId0));
    s32* words = reinterpret_cast<s32*>(&gPendingTeamRecords[0]);
    for (u32 i = 0; i < sizeof gPendingTeamRecords / 4; i++) words[i] = -1;
    resetTotals();
}

// The number of cars the commentary may announce first: the highest count
// below the field that it accepts.
void pickCarsLeft(Race* race) {
    // With 12 cars the search starts at 11 and goes down to the first accepted count, or to 0 when
    // none is accepted. An empty field also gives 0.
    s32 n = race->carCount - 1;
    if (n < 0) n = 0;
    while (n > 0 && !Port_FieldAnnounceCarsLeft(n)) n--;
    gCarsLeftCount = u8(n);
}

// Runs the effects and physics for a fixed number of steps so that the cars come to rest before
// the race is shown. The mode is switched to the race mode for those steps only, and gRaceSettling
// marks them for other code.
void settle(Game* g) {
    s16 mode = g->mode;
    g->mode = kModeRace;
    gRaceSettling = 1;
    for (s32 i = 0; i < kSettleSteps; i++) {
        World_UpdateEffects(&g->objList, kSettleDt);
        Car_PhysicsStep(&g->objList, kSettleDt);
    }
    gRaceSettling = 0;
    Race* race = g->race;
    for (s32 i = 0; i < race->carCount && i < kRaceMaxCars; i++) {
        Car* car = race->cars[i];
        if (!car) continue;
        s32 slot = Race_CarSlot(car);
        // Taken after the steps, so the stored position is where the car came to rest, not where
        // the grid put it.
        if (slot >= 0 && slot < kRaceMaxCars) gFieldLastPos[slot] = car->rb.body.state.pos;
    }
    g->mode = mode;
}

void setDriverState(Car* car, s32 state) {
    if (!car) return;
    // The driver is cast without a check of its kind, so this may only be called for cars whose
    // driver is an AiController or null.
    AiController* ai = static_cast<AiController*>(car->driver.get());
    if (ai) ai->state = state;
}

void fillTeams(Race* race) {
    TeamRecord* t1 = gTeamRecord[0];
    TeamRecord* t0 = gTeamRecord[1];
    if (!t1 || !t0) return;
    // Two players give teams of three: cars 0-2 and 3-5. Any other number gives teams of two: cars
    // 0-1 and 2-3. A place beyond carCount is filled with null.
    s32 perTeam = gRaceSetupPlayers == 2 ? 3 : 2;
    auto car = [&](s32 i) -> Car* { return i < race->carCount ? race->cars[i].get() : nullptr; };
    for (s32 i = 0; i < perTeam; i++) {
        t1->members[i] = car(i);
        t0->members[i] = car(perTeam + i);
    }
    // In teams of three, the second car of each side attacks and the third defends; cars 0 and 3
    // keep the state they have.
    if (perTeam == 3) {
        setDriverState(car(1), kAiStateAttack);
        setDriverState(car(4), kAiStateAttack);
        setDriverState(car(2), kAiStateDefend);
        setDriverState(car(5), kAiStateDefend);
    }
}

void setupRace(Game* g) {
    Race* race = g->race;
    race->carsInPlay = race->carCount;
    race->humansInPlay = gGameRoot.humanCount;
    // For example, 12 cars with 2 humans leave 10 computers.
    race->computersInPlay = race->carCount - gGameRoot.humanCount;
    pickCarsLeft(race);
    gRaceEndTime = 0;
    if (gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeBombTag) setupBombTag(race);
    else if (Race_IsTeamGame()) setupTeamGame();
    else resetTotals();
    Race_ResetIdTables();
    Ui_TogglePauseHide(gUi);
    Race_AssignSlotObjects();
    Race_PlaceCarsOnGrid();
    // The cars must be on the grid before they settle, and the chase cameras step afterwards so
    // that they follow the resting positions.
    settle(g);
    for (s32 i = 0; i < gGameRoot.humanCount; i++)
        if (gPlayerSlots[i].camera) Camera_StepChase(gPlayerSlots[i].camera);
    View_SetupRace(gRenderer);
    Debris_Init();
    if (gRaceSetupTrack == 8) {
        Race_ResetTrack8Table();
        for (s32& w : gFieldD_80095850) w = -1;
    }
    // Needs the base records that setupTeamGame spawned above; if either is missing, the teams
    // stay unfilled.
    if (Race_IsTeamGame()) fillTeams(race);
}

}  // namespace

// Only a race scene gets a record, which is why the race cases alone use g->race.
void Scene_CreateRace(Game* g) {
    g->kind = gGame->kind;
    if (g->kind == kSceneRace) Race_Create(g);
}

// Slot 0's clock is set up paused for each kind of scene, then the case adds what its kind needs.
// An unknown kind returns before any camera is made.
void Race_Start(void) {
    Game* g = gGame;
    g->numSubClocks++;
    Clock_Init(&g->subClocks[0], &gGameRoot.gameTime);
    Clock_Pause(&g->subClocks[0]);
    gLastButtonTime = 0;
    // The screen inputs join the update array directly (no add handler).
    ObjList* l = &g->objList;
    for (PlayerSlot& s : gPlayerSlots)
        if (l->numUpdate < kObjUpdateMax) l->update[l->numUpdate++] = &s.input;
    switch (g->kind) {
    case kSceneMenus:
        startMenus();
        break;
    case kSceneRace:
        startRace(g);
        break;
    case kSceneStartup:
        gGameRoot.humanCount = 1;
        g->numSubClocks++;
        Clock_Init(raceClock(g), &g->sceneClock);
        // This clock stays paused until Race_Setup resumes it, whereas a race's clock runs from
        // startRace on.
        Clock_Pause(raceClock(g));
        break;
    default:
        return;
    }
    // Comes last because each case above has set humanCount.
    humanCameras(g);
}

// Runs after Race_Start, whose cameras and clocks it uses. The front-end kinds only aim their
// cameras and reset a few words; the race kind does the full set-up.
void Race_Setup(void) {
    Game* g = gGame;
    Players_Reset();
    // A new race re-arms the commentary's once-only lines.
    Announcer_ResetRace();
    switch (g->kind) {
    case kSceneStartup:
        frontEndCameras();
        View_SetupRace(gRenderer);
        Clock_Resume(raceClock(g));
        Cup_Begin(gSaveBlock.unlockedCup);
        return;
    case kSceneMenus:
        frontEndCameras();
        gRaceSetupMirror = 0;
        View_SetupRace(gRenderer);
        gPlayerSlots[0].input.cursor = gRaceSetupGameType;
        Players_SyncAll(&gPlayerSlots[0].input);
        return;
    case kSceneRace:
        setupRace(g);
        return;
    default:
        return;
    }
}

void Game_FreeModeResources(Game* g) {
    switch (g->kind) {
    case kSceneMenus:
        freeHumanCameras();
        Cars_FreeObjects();
        return;
    case kSceneRace: {
        // The object's remove handler frees its particles when the cart's
        // type table lists it; a race whose particle object never ran (no
        // row, or a row whose remove leaves it) frees them here, because
        // the shared pool lives from boot and would lose them for good.
        if (void* particles = gParticleObject.get()) ParticleSys_Destroy(particles);
        Race* race = g->race;
        if (race) {
            // The track root is reached through the race record, so its resources go first.
            // Race_Free leaves the scene's pointer alone, hence the clearing here.
            if (race->trackRoot) Track_FreeResources(race->trackRoot);
            Race_Free(race);
            g->race = nullptr;
        }
        freeHumanCameras();
        return;
    }
    case kSceneStartup:
        freeHumanCameras();
        return;
    default:
        return;
    }
}

// Flags the tracks the cup visits and restarts its totals and race index. Entries for tracks 5 and
// 2 set just those two flags; a cup outside the table leaves all twelve clear but still resets the
// totals.
void Cup_Begin(s32 cup) {
    for (u8& f : gCupTrackEnabled) f = 0;
    const CupEntry* e = nullptr;
    s32 n = cupEntries(cup, &e);
    for (s32 i = 0; i < n; i++) {
        s32 t = e[i].track;
        // The entry's track indexes the twelve flags.
        if (t >= 0 && t < kTrackCount) gCupTrackEnabled[t] = 1;
    }
    for (s32 s = 0; s < kSlotCount; s++) *Slot_CupTotal(s) = 0;
    gCupRaceIndex = 0;
}

void Race_ResetTrack8Table(void) {
    for (s32& w : gTrack8Table) w = -1;
}

// Game type 0 goes through the cup in order, so gCupRaceIndex picks the entry, and an index past
// the end gives null. Other types search for the chosen track and take the first entry that lists
// it.
const CupEntry* Race_CupEntryForRace(void) {
    const CupEntry* e = nullptr;
    s32 n = cupEntries(gRaceSetupCup, &e);
    if (gRaceSetupGameType == 0) {
        s32 i = gCupRaceIndex;
        return i >= 0 && i < n ? &e[i] : nullptr;
    }
    for (s32 i = 0; i < n; i++)
        if (e[i].track == gRaceSetupTrack) return &e[i];
    return nullptr;
}
