/*
 * Builds a race in memory that a test can change field by field. RaceSceneReset clears the field
 * tables, points gGame at the scene record and plants the constants, and only then runs
 * Race_Create; cars, path and clock are written straight into the result. Allocations and game
 * calls go through OnGame, while plain writes happen on the test's own stack.
 */
#include "tests/race/race_kit.h"

#include <cstring>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/vehicle/physics.h"
#include "game/race/player_slot.h"
#include "game/race/progress.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"

void OnGame(const std::function<void()>& fn) { RunOnGameStack(fn); }

u32 HeapFree(void) { return gMainHeap.bytesFree; }

void RaceScene::SetUp() {
    // The heap set-up comes first because the race record is allocated from that heap.
    GameHeap::SetUp();
    race = RaceSceneReset();
}

Race* RaceSceneReset(void) {
    CallTrace_Clear();
    // Bytes of 0xFF make an entry read as -1 when signed, so an empty slot does not look like car
    // 0.
    std::memset(gFieldCarIds, 0xFF, sizeof gFieldCarIds);
    std::memset(gFieldLastPos, 0, sizeof gFieldLastPos);
    std::memset(gFieldD_80095850, 0, sizeof gFieldD_80095850);
    gGame = &sGameRecord;
    sGameRecord.kind = kSceneRace;
    sGameRecord.mode = kModeRace;
    gRaceSetupTrack = 4;
    gRaceSetupGameType = 1;
    gRaceSetupSubType = 0;
    gRaceSetupCup = 0;
    gRaceSetupPlayers = 1;
    // The gate widening and deadline constants as the cart holds them.
    PlantBEDouble(GameAddr::kGateWiden + 0, -1.0);
    PlantBEDouble(GameAddr::kGateWiden + 8, -2.0);
    PlantBEDouble(GameAddr::kGateWiden + 16, -3.0);
    PlantBEDouble(GameAddr::kGateWiden + 24, -4.0);
    PlantBEDouble(GameAddr::kDeadlineScaleFwd, 1e9);
    PlantBEDouble(GameAddr::kDeadlineLimitFwd, 60e9);
    PlantBEDouble(GameAddr::kDeadlineScaleRev, 2e9);
    PlantBEDouble(GameAddr::kDeadlineLimitRev, 90e9);
    PlantBEDouble(GameAddr::kDeadlineSetBack, 45e9);
    PlantBE32(GameAddr::kLapRecordLines + 0, 151);
    PlantBE32(GameAddr::kLapRecordLines + 4, 152);
    PlantBE32(GameAddr::kLapRecordLines + 8, 153);
    Race* race = nullptr;
    OnGame([&] { race = Race_Create(&sGameRecord); });
    return race;
}

Car* RaceScene::addCar(s32 id, s32 pad) { return RaceAddCar(race, id, pad); }

Car* RaceAddCar(Race* race, s32 id, s32 pad) {
    Car* car = nullptr;
    OnGame([&] { car = static_cast<Car*>(Mem_Alloc(sizeof(Car))); });
    std::memset(car, 0, sizeof(Car));
    car->header.type = 3;
    car->id = id;
    car->computer = pad < 0 ? 1 : 0;
    car->dir = 1;
    car->lapsDone = -1;
    car->raceWord = -1;
    car->inPlay = 1;
    // The old count is the slot and the count grows with it: the first car gets slot 0 and leaves
    // carCount at 1.
    s32 slot = race->carCount++;
    race->cars[slot] = car;
    gFieldCarIds[slot] = id;
    if (slot < 12) gSlotCarType[slot] = id;
    if (pad >= 0) {
        PlayerSlot& ps = gPlayerSlots[pad];
        ps.padIndex = u8(pad);
        ps.car = car;
        CameraObject* cam = nullptr;
        OnGame([&] { cam = static_cast<CameraObject*>(Mem_Alloc(sizeof(CameraObject))); });
        std::memset(cam, 0, sizeof(CameraObject));
        ps.camera = cam;
        // The link runs both ways, slot to car and car to slot. A computer car keeps the null slot
        // left by the zeroing.
        car->slot = &ps;
    }
    return car;
}

void RaceScene::place(Car* car, f32 x, f32 z) {
    // Only the current state is written; the frame-start position in prev stays as it was, so a
    // test that needs it must set it too.
    car->rb.body.state.pos.x = x;
    car->rb.body.state.pos.y = 0;
    car->rb.body.state.pos.z = z;
}

void RaceScene::lastPos(s32 slot, f32 x, f32 z) { gFieldLastPos[slot] = {x, 0, z}; }

void RaceScene::setPath(const std::vector<Seg>& segs, s32 loop) {
    TrackNode* nodes = nullptr;
    u32 n = u32(segs.size());
    OnGame([&] { nodes = static_cast<TrackNode*>(Mem_Alloc(n * sizeof(TrackNode))); });
    for (u32 i = 0; i < n; i++) nodes[i] = {{{segs[i].ax, 0, segs[i].az}, {segs[i].bx, 0, segs[i].bz}}};
    race->nodes = nodes;
    // A loop shorter than the path leaves the extra nodes in the array: 10 segments with loop 6
    // give a nodeCount of 6 and four more nodes behind them.
    race->nodeCount = loop ? loop : s32(n);
}

void RaceScene::straightPath(s32 n) {
    std::vector<Seg> segs;
    for (s32 i = 0; i < n; i++) segs.push_back({10.0f * f32(i), 8, 10.0f * f32(i), -8});
    setPath(segs);
}

void RaceScene::setNow(u64 ns) { sGameRecord.subClocks[1].total = ns; }

CameraObject* RaceScene::camera(s32 pad) {
    return static_cast<CameraObject*>(static_cast<void*>(gPlayerSlots[pad].camera));
}
