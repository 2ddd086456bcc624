/*
 * Creates cars from their stats, keeps them in the race and update lists, runs their wreck and
 * cut-off steps, and frees them. Race_LoadCarResources chooses the field and requests the stats;
 * Car_Load reads such a resource, builds the car with Car_Create and adds it to the object list.
 * The race's carCount at creation is the car's field index, so the order of loading decides which
 * car a player drives and which ones are made tougher. In play, wreckPending is the request and
 * wrecked the result: other code sets the first, and Car_UpdateWreck turns it into the second
 * exactly once.
 */
#include "game/vehicle/lifecycle.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/core/objlist.h"
#include "game/core/pads.h"
#include "game/scene/car_draw.h"
#include "game/scene/debris.h"
#include "game/core/ui.h"
#include "game/race/ai_react.h"
#include "game/race/progress.h"
#include "game/race/standings.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/slots.h"
#include "game/scene/camera_object.h"
#include "game/scene/particles.h"
#include "game/scene/shadow.h"
#include "game/scene/skid.h"
#include "game/scene/car_light.h"
#include "game/vehicle/car.h"
#include "game/vehicle/engine.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/trackmesh.h"
#include "port/game/hooks.h"
#include "port/src/log.h"
#include "src/heap/heap.h"
#include "src/libc/convert.h"
#include "src/libc/gmor_math.h"
#include "src/libc/vec3f.h"
#include "src/mem/mem.h"
#include "src/res.h"


namespace {
enum : s32 {
    kGameTimeTrial = 2,
    kGameMulti = 3,
    kSubTeamFlag = 2,
    kSubBombTag = 1,
    kModeTakenOut = 7,
    kModeResults = 29,
    kArenaTracks = 4,
};
enum : s16 { kObjTypeCar = 3 };

// Arena health bonuses by difficulty 0 to 3: a human's shrinks as the difficulty rises, a computer
// car's grows.
constexpr s32 kHumanArenaBonus[4] = {60, 50, 35, 30};
constexpr s32 kComputerArenaBonus[4] = {30, 35, 40, 50};
// Indexed by tough car (gToughCarIndex 1 or 2), then zone 0 to 7, then armour and strength. The
// top and bottom zones keep the values from the stats.
constexpr s32 kToughZones[2][8][2] = {
    {{45, 95}, {50, 95}, {99, 65}, {99, 95}, {50, 95}, {99, 65}, {99, 95}, {95, 99}},
    {{30, 80}, {35, 80}, {85, 50}, {85, 80}, {35, 80}, {85, 50}, {85, 80}, {80, 85}},
};
constexpr s32 kTeamFlagTypes[6] = {0, 1, 1, 2, 3, 3};

bool teamFlagGame() { return gRaceSetupGameType == kGameMulti && gRaceSetupSubType == kSubTeamFlag; }
bool lightsOnTrack() { return gRaceSetupTrack == 2 || gRaceSetupTrack == 11; }
s32 humans() { return s8(gGameRoot.humanCount); }
Race* race() { return gGame ? gGame->race.get() : nullptr; }

s32 trackEntry(const s32* table) {
    s32 t = gRaceSetupTrack;
    return t >= 0 && t < 12 ? table[t] : 0;
}

// An unknown type gives -1, where trackEntry gives 0 for an unknown track.
s32 typeEntry(const s32* table, s32 type) { return type >= 0 && type < 24 ? table[type] : -1; }

// The display list of a model resource's root record.
Gfx* rootList(void* root) { return root ? *reinterpret_cast<GamePtr<Gfx>*>(static_cast<u8*>(root) + 0x20) : nullptr; }

// A negative count becomes 0; cast to u64 it would turn into an enormous time.
u64 seconds(s32 s) { return s < 0 ? 0 : u64(s) * 1000000000ull; }

// The player slot that drives the car about to take field index k, or -1.
s32 findPlayer(Car* car, s32 k) {
    s32 n = humans();
    if (n <= 0) return -1;
    // With two humans the six flag cars load as two groups of three, and each player drives the
    // first of a group, index 0 or 3. With more humans the field index is the player number.
    if (teamFlagGame()) {
        if (n == 2) return k == 0 ? 0 : k == 3 ? 1 : -1;
        return k < n && k < 4 ? k : -1;
    }
    // The doubled field's extras (field index 12 on) are computer cars: the
    // one of a player's type, matched by its type, would take that player's
    // slot, drive on the same pad, and end the race for the player when it
    // was taken out.
    if (k >= kConsoleFieldSlots) return -1;
    for (s32 i = 0; i < n && i < 4; i++)
        if (gRaceSetupCars[i] == car->id) return i;
    return -1;
}

// Runs inside Car_Create before the springs, health and tough zones are set, because those steps
// depend on the cheats and the computer flag written here.
void takePlayer(Car* car, s32 n) {
    gLeadFrames = 0;
    for (u8& b : gHudBytes4594) b = 0;
    PlayerSlot* slot = &gPlayerSlots[n];
    car->slot = slot;
    slot->car = car;
    car->computer = 0;
    gWrongWayShown[n] = 0;
    if (lightsOnTrack()) CarLight_Create(&car->headlight);
    // Shadow and skid trails exist only with one or two humans, so code that frees them has to
    // test the pointers.
    if (humans() <= 2) {
        Obj_AllocSubBuffers(&car->shadow);
        for (GamePtr<SkidTrail>& s : car->skids) Skid_InitMgr(&s);
    }
    const u8* cheat = gCheatRecords[n];
    // The record's byte 3 belongs to no car switch: bytes 0, 1, 2 and 4 give switches 1 to 4.
    car->cheats[kCheatNoDamage] = cheat[0];
    car->cheats[kCheatNoCutoff] = cheat[1];
    car->cheats[kCheatFullArmour] = cheat[2];
    car->cheats[kCheatSoftSprings] = cheat[4];
}

// Health and cut-off by difficulty, track and toughness.
void setHealthAndCutoff(Car* car, const CarStats* stats, s32 k) {
    s32 d = gRaceSetupCup;
    s32 r = 0, m = 0, p = 0, e = 0;
    // At difficulty 2 this gives r 0, m 40, p 65 and e 35. Humans use p on circuits and e on
    // arenas; computer cars use r and m. Any other difficulty leaves all four at 0.
    if (d >= 0 && d <= 3) r = 10 * d - 20, m = kComputerArenaBonus[d], p = 95 - 15 * d, e = kHumanArenaBonus[d];
    s32 T = trackEntry(kCutoffSeconds);
    bool circuit = gRaceSetupTrack >= kArenaTracks;
    if (!car->computer) {
        car->cutoffTime = seconds(T);
        car->health = stats->health + (circuit ? p : e);
        return;
    }
    // The tough cars build on these values: at difficulty 1 on a circuit, the car at
    // gToughCarIndex[2] gets r = -10 + 30 = 20 and a cut-off of T + 11 seconds.
    s32 a = 2;
    if (k == gToughCarIndex[0]) r += 10, a = 7, m = 50;
    if (k == gToughCarIndex[1]) r += 20, a += 7, m = 55;
    if (k == gToughCarIndex[2]) r += 30, a += 9, m = 65;
    car->cutoffTime = seconds(T + a + (gRaceSetupTrack == 8 ? 6 : 0));
    car->health = stats->health + (circuit ? r : m);
}

// Mirrors Car_BuildLightDisplayLists: entries 0 and 3 exist on every track, the other four only
// where lightsOnTrack holds. The track setting must therefore not change before the cars are
// freed.
void freeLightLists(Car* car) {
    Heap_Free(&gMainHeap, &car->lights[0]);
    Heap_Free(&gMainHeap, &car->lights[3]);
    if (lightsOnTrack())
        for (s32 i : {1, 2, 4, 5}) Heap_Free(&gMainHeap, &car->lights[i]);
}

// Both car blocks' release when the car cannot be completed.
void freeCar(Car* car) {
    // The input block goes first, since its pointer is stored in the car block.
    if (car->input) Mem_Free(car->input);
    Mem_Free(car);
}

// The display list loads these records directly from memory, so the field order and the 16 bytes
// are fixed.
struct Vtx16 {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 r, g, b, a;
};
static_assert(sizeof(Vtx16) == 16);

// Builds one list that draws two lights as four-cornered shapes. Either both blocks exist
// afterwards or neither does. The list fills 17 commands of 8 bytes, 136 in all, and the vertices
// 8 * 16 = 128, so the two size constants must not fall below that.
void buildLightList(HeapBlock* dl, HeapBlock* vb, u32 texture, u32 triA, u32 triB, const Vec3f points[2],
                    const Vec3f* corners, s32 cornersPerLight, f32 cornerScale, const s16* uv, u8 red) {
    Heap_Alloc(&gMainHeap, dl, kLightListBytes, 7, 0);
    Heap_Alloc(&gMainHeap, vb, kLightVertexBytes, 7, 0);
    u32* w = static_cast<u32*>(HeapBlock_Ptr(dl));
    Vtx16* v = static_cast<Vtx16*>(HeapBlock_Ptr(vb));
    if (!w || !v) {
        Heap_Free(&gMainHeap, dl);
        Heap_Free(&gMainHeap, vb);
        return;
    }
    // Each pair is one command. Only the texture, the vertex address and the two triangle words
    // differ between lists.
    const u32 words[17][2] = {
        {0xD9FFF9FF, 0}, {0xD9FFFFFF, 0x00000401}, {0xE3001001, 0}, {0xFD18001F, texture},
        {0xF5181000, 0x07017C5F}, {0xE6000000, 0}, {0xF4000000, 0x0707C07C}, {0xE7000000, 0},
        {0xF5181000, 0x00017C5F}, {0xF2000000, 0x0007C07C}, {0xE200001C, 0x005049D8},
        {0x01008010, GamePtr<void>::toAddr(v)}, {0x05000204, 0}, {triA, 0}, {0x05080A0C, 0}, {triB, 0},
        {0xDF000000, 0},
    };
    for (s32 i = 0; i < 17; i++) w[2 * i] = words[i][0], w[2 * i + 1] = words[i][1];
    for (s32 l = 0; l < 2; l++)
        for (s32 c = 0; c < 4; c++) {
            // With cornersPerLight 0 both lights share the same four corners; with 4 the second
            // light uses corners 4 to 7.
            const Vec3f& o = corners[l * cornersPerLight + c];
            const Vec3f& p = points[l];
            Vtx16& out = v[4 * l + c];
            // Positions are stored in hundredths, so 0.75 becomes 75, and a coordinate has to stay
            // within about 327 units to fit an s16.
            out.x = s16(Math_TruncS32((p.x + o.x * cornerScale) * 100.0f));
            out.y = s16(Math_TruncS32((p.y + o.y * cornerScale) * 100.0f));
            out.z = s16(Math_TruncS32((p.z + o.z * cornerScale) * 100.0f));
            out.flag = 0;
            out.s = uv[2 * c], out.t = uv[2 * c + 1];
            out.r = red, out.g = 0, out.b = l == 0 ? 11 : 245, out.a = 0;
        }
}

// Team flag games give the six cars of two players the types 0, 1, 1, 2, 3, 3.
s32 reportedType(Car* car, s32 k) {
    // In team flag games this overwrites car->id, so from then on the id no longer names the car's
    // stats and models.
    if (!teamFlagGame()) return car->id;
    if (humans() == 2) {
        if (k <= 5) car->id = kTeamFlagTypes[k];
        return car->id;
    }
    car->id = k;
    return car->id;
}
}  // namespace

s32 Car_OnArena(void) {
    Race* r = race();
    return r && r->arena ? 1 : 0;
}

Model gWheelModel;
u8 gWheelModelLoaded;

void Car_InitWheels(Car* car) {
    // All cars share one wheel model: the first car loads it, and later ones only make instances
    // of it.
    if (!gWheelModelLoaded) {
        gWheelModelLoaded = 1;
        Model_Init(&gWheelModel, rootList(Res_GetEnd(Res_Get(kWheelModelId))), CodeAddr<ModelInfoFn>(),
                   CodeAddr<ModelDrawFn>());
    }
    for (auto& w : car->wheelInst) {
        ModelInst_Init(reinterpret_cast<ModelInst*>(w), &gWheelModel);
        ModelInst_SetScale(reinterpret_cast<ModelInst*>(w), 0.01f);
    }
}

void Car_ReleaseWheelModel(void) {
    // Several cars may call this, but one Res_Get was made, so only the first call after a load
    // releases it.
    if (!gWheelModelLoaded) return;
    gWheelModelLoaded = 0;
    Res_Release(kWheelModelId);
}

// Returns null, with nothing left allocated, if either block cannot be had. The stats are copied
// into the car, so the caller may free its own block straight afterwards.
Car* Car_Create(CarStats* stats) {
    Car* car = static_cast<Car*>(Mem_Alloc(kCarBytes));
    if (!car) return nullptr;
    CarInput* in = static_cast<CarInput*>(Mem_Alloc(sizeof(CarInput)));
    if (!in) {
        Mem_Free(car);
        return nullptr;
    }
    // Every field starts at zero: a word no step below sets (the driver, the
    // map marker, the kinematic state) never holds an earlier car's bytes.
    memset(car, 0, kCarBytes);
    memcpy(&car->stats, stats, sizeof(CarStats));
    car->header.type = kObjTypeCar;
    car->header.id = s16(Obj_NextId());
    car->header.self = car;
    car->inPlay = 1;
    car->id = stats->type;
    car->health = stats->health;
    car->computer = 1;
    car->faceUnder = -1;
    car->shownGear = 1;
    car->soundRpm = 1000;
    car->gripScale = stats->handling[0];
    car->brakeStrength = stats->handling[1];
    car->coastDrag = stats->handling[2];
    car->surfaceResponse = stats->handling[3];
    // handling[3] has to be above zero, for this division and for the logarithm below. A value of
    // 1 gives a blend of 1.21 * 0.4314, about 0.52.
    car->surfaceResponseInv = 1.0f / stats->handling[3];
    car->surfaceBlend = f32((gmor_log(f64(stats->handling[3])) + 1.21) * 0.4314063848144952);
    car->wheelTurnRate = stats->handling[4];
    Spline_ComputeCoeffs(&car->engine, &stats->engine);

    Race* r = race();
    // The index the car will have once Car_AddToLists appends it; the player, toughness and slot
    // choices all rest on it.
    const s32 k = r ? r->carCount : 0;
    s32 player = findPlayer(car, k);
    if (player >= 0) takePlayer(car, player);

    RigidBodyParams* phys = &car->stats.physical;
    // Changes the car's own copy of the parameters, and must come before RigidBody_Init, which
    // takes them from there.
    if (Car_Cheat(car, kCheatSoftSprings)) {
        phys->springRate = phys->mass * 8.8f;
        phys->dampingRatio = 0.25f;
        phys->springOffset = 1.2f;
        phys->droop = 1.2f;
    }
    RigidBody_Init(&car->rb, phys);

    car->crossings = gRaceSetupGameType == kGameTimeTrial ? 0 : -1;
    car->lapsDone = -1;
    s32 laps = gRaceSetupTrack < kArenaTracks ? 3 : trackEntry(gLapsPerTrack);
    // The record holds three lap times, whatever the track's lap count.
    for (s32 i = 0; i < laps && i < 3; i++) car->laps[i] = 0;
    setHealthAndCutoff(car, stats, k);
    car->raceWord = -1;
    // A new car starts with its brake on and every other control released.
    in->accelerate = 0, in->brake = 1, in->handbrake = 0, in->reverse = 0, in->steer = 0, in->read = 0;
    in->pad7 = 0;
    car->input = in;

    memcpy(car->parts, car->stats.parts, sizeof car->parts);
    // Starts at 1 because the car at gToughCarIndex[0] gets only more health and time, not
    // stronger zones. The copy in car->parts changes; car->stats keeps the original figures.
    if (car->computer)
        for (s32 t = 1; t < 3; t++)
            if (k == gToughCarIndex[t])
                for (s32 z = 0; z < 8; z++) {
                    car->parts[z].armour = kToughZones[t - 1][z][0];
                    car->parts[z].strength = kToughZones[t - 1][z][1];
                }

    Car_BuildLightDisplayLists(car, &car->stats);

    // Race_LoadCarResources leaves forced loading on when it requests flag cars; it is switched
    // off here so that the models below are requested without it.
    if (teamFlagGame()) Res_ClearForceLoad();
    void* root = Res_GetEnd(Res_Get(typeEntry(kCarBodyModelIds, car->id)));
    car->bodyModel = root;
    ModelInst* out = nullptr;
    ModelInst_Create(&out, reinterpret_cast<Model*>(car->pad160), reinterpret_cast<ModelInst*>(car->bodyInst),
                     rootList(root), CodeAddr<ModelInfoFn>(), CodeAddr<ModelDrawFn>(), 0.01f);
    Car_InitWheels(car);
    Model_Init(reinterpret_cast<Model*>(car->secondModel),
               rootList(Res_GetEnd(Res_Get(typeEntry(kCarSecondModelIds, car->id)))), CodeAddr<ModelInfoFn>(),
               CodeAddr<ModelDrawFn>());

    // Has to come after both model lookups, because reportedType may replace the id they are
    // chosen by.
    Port_Field0SetCarType(k, reportedType(car, k));
    return car;
}

void Car_BuildLightDisplayLists(Car* car, CarStats* stats) {
    const u32 tex12 = GameAddr::kLightTexture12, tex3 = GameAddr::kLightTexture3;
    buildLightList(&car->lights[0], &car->lights[3], tex12, 0x05040600, 0x050C0E08, stats->lightPoints1,
                   stats->lightCorners12, 0, 1.0f, kLightCorners12, 130);
    if (!lightsOnTrack()) return;
    // The same points and texture as the first list, with corners at 0.4 of the size.
    buildLightList(&car->lights[1], &car->lights[4], tex12, 0x05040600, 0x050C0E08, stats->lightPoints1,
                   stats->lightCorners12, 0, 0.4f, kLightCorners12, 130);
    buildLightList(&car->lights[2], &car->lights[5], tex3, 0x05060402, 0x050E0C0A, stats->lightPoints3,
                   stats->lightCorners3, 4, 1.0f, kLightCorners3, 126);
}

void Car_Destroy(Car* car) {
    // Puts a chosen car type back in place of the team flag id, since the releases below find the
    // model resources by car->id.
    if (teamFlagGame()) {
        if (car->id <= 1)
            car->id = gRaceSetupCars[0];
        else if (car->id <= 3)
            car->id = gRaceSetupCars[humans() == 2 ? 1 : 2];
    }
    if (car->inPlay) {
        if (gGame && gGame->kind == 2) {
            // Only player cars were given these, so each pointer is tested first.
            if (car->shadow) Obj_FreeSubBuffers(&car->shadow);
            for (GamePtr<SkidTrail>& s : car->skids)
                if (s) Skid_Free(&s);
            if (car->headlight) CarLight_Free(&car->headlight);
        }
        ModelInst_Free(reinterpret_cast<ModelInst*>(car->bodyInst));
        for (auto& w : car->wheelInst) ModelInst_Free(reinterpret_cast<ModelInst*>(w));
        Res_Release(typeEntry(kCarBodyModelIds, car->id));
        Car_ReleaseWheelModel();
        Debris_FreeCar(car);
        Res_Release(typeEntry(kCarSecondModelIds, car->id));
        freeLightLists(car);
    }
    // Comes last, because every step above still reads the car.
    freeCar(car);
}

void* Car_Load(s32 id) {
    // The copy takes the resource's whole size: a row spaced wider than the
    // record never writes past its block.
    u32 size = Res_GetSize(id);
    HeapBlock block = {};
    // The block is never smaller than kCarStatsBytes, so a short resource still leaves room for
    // the whole record Car_Create copies.
    Heap_AllocAlt(&gMainHeap, &block, size > u32(kCarStatsBytes) ? size : u32(kCarStatsBytes), 7, 0);
    CarStats* stats = static_cast<CarStats*>(HeapBlock_Ptr(&block));
    if (!stats) {
        Port_Log("vehicle: no memory for the stats of resource %d", id);
        return nullptr;
    }
    Res_Load(id, stats);
    Car* car = Car_Create(stats);
    // Freed whether or not the car was made: Car_Create has its own copy by now.
    Heap_Free(&gMainHeap, &block);
    if (!car) {
        Port_Log("vehicle: no memory for the car of resource %d", id);
        return nullptr;
    }
    // A car the object list refuses is destroyed at once, as nothing else would hold a pointer to
    // free it by.
    if (ObjList_Add(car) != 0) {
        Port_Log("vehicle: the scene holds no more objects; car of resource %d dropped", id);
        Car_Destroy(car);
        return nullptr;
    }
    return car;
}

// Nothing to free: Car_Load drops its stats block itself.
void Car_ReleaseStats(void*) {}

// Prefers types not yet in the race and cycles through all twelve once none is left. With only 4
// and 9 missing and the cursor at 0, it returns 4, 9, 10, 11, 0 and so on. The cursor must not be
// negative.
s32 Field_NextExtraType(u8 loaded[12], s32* cursor) {
    bool all = true;
    for (s32 i = 0; i < 12; i++) all = all && loaded[i];
    if (!all)
        while (loaded[*cursor % 12]) (*cursor)++;
    s32 type = *cursor % 12;
    loaded[type] = 1;
    (*cursor)++;
    return type;
}

// Humans come first and so take the lowest field indices, then computer cars of the unused types,
// then the extras. Time trials skip the second group.
void Race_LoadCarResources(void) {
    u8 loaded[12] = {};
    gWheelModelLoaded = 0;
    Race* r = race();
    s32 f = trackEntry(kFieldSizePerTrack);
    const bool team = teamFlagGame();
    if (gRaceSetupGameType == kGameMulti) {
        if (gRaceSetupSubType == 0 || gRaceSetupSubType == 1 || gRaceSetupSubType == 3)
            f = 8;
        else if (team)
            f = humans() == 2 ? 6 : 4;
    }
    if (f > kRaceCarMax) f = kRaceCarMax;
    // Read afresh at each test, because every car that is added raises it.
    auto count = [&] { return r ? r->carCount : 0; };
    const s32 n = humans() < 4 ? humans() : 4;
    for (s32 i = 0; i < n; i++) {
        s32 type = gRaceSetupCars[i];
        if (team) Res_SetForceLoad();
        Res_Get(typeEntry(kCarStatsIds, type));
        if (type >= 0) loaded[type % 12] = 1;
        if (team && n == 2)
            for (s32 c = 0; c < f / 2 - 1; c++) {
                Res_SetForceLoad();
                Res_Get(typeEntry(kCarStatsIds, type));
            }
    }
    if (team) {
        Res_ClearForceLoad();
    } else if (gRaceSetupGameType != kGameTimeTrial) {
        // The walk ends after type 11, however many cars it made.
        for (s32 j = 0; j < 12 && count() < f; j++) {
            if (loaded[j]) continue;
            loaded[j] = 1;
            Res_Get(typeEntry(kCarStatsIds, Port_FieldCarType(j)));
        }
    }
    s32 c = count();
    s32 extra = Port_FieldExtraCars(c);
    s32 cursor = 0;
    for (s32 e = 0; e < extra && count() < kRaceCarMax; e++) {
        // An extra may repeat a type already loaded, so each one is requested as a forced load.
        Res_SetForceLoad();
        Res_Get(typeEntry(kCarStatsIds, Port_FieldCarType(Field_NextExtraType(loaded, &cursor))));
    }
    Res_ClearForceLoad();
    gRaceCarCount = count();
}

void Car_AddToLists(ObjList* list, void* obj) {
    Car* car = static_cast<Car*>(obj);
    Race* r = race();
    if (!r) return;
    // A refused car enters neither the race array nor the update list.
    if (r->carCount >= kRaceCarMax || r->carCount < 0) {
        Port_Log("vehicle: the race holds %d cars; car type %d not added", kRaceCarMax, car->id);
        return;
    }
    r->cars[r->carCount++] = car;
    list->update[list->numUpdate++] = car;
}

// The car leaves both lists before it is destroyed, so neither keeps a pointer to freed memory.
// One that was never listed is still destroyed.
s32 Car_RemoveFromLists(ObjList* list, void* obj) {
    Car* car = static_cast<Car*>(obj);
    if (Race* r = race()) {
        s32 n = r->carCount < kRaceCarMax ? r->carCount : kRaceCarMax;
        s32 i = Array_Find(car, reinterpret_cast<GamePtr<void>*>(r->cars), n);
        if (i >= 0) {
            Array_SwapRemove(reinterpret_cast<GamePtr<void>*>(r->cars), i, n);
            r->carCount--;
        }
    }
    s32 i = Array_Find(car, list->update, list->numUpdate);
    if (i >= 0) {
        Array_SwapRemove(list->update, i, list->numUpdate);
        list->numUpdate--;
    }
    Car_Destroy(car);
    return 0;
}

namespace {
CameraObject* cameraOf(Car* car) {
    PlayerSlot* slot = car->slot;
    return slot ? static_cast<CameraObject*>(slot->camera.get()) : nullptr;
}

s32 playerIndex(Car* car) {
    PlayerSlot* slot = car->slot;
    return slot ? s32(slot - &gPlayerSlots[0]) : -1;
}

void stopBody(Car* car) {
    BodyState& s = car->rb.body.state;
    BodyState& p = car->rb.body.prev;
    // prev is cleared as well, because speedOf and the velocity getters read it and would still
    // report the old motion.
    s.vel = s.angvel = p.vel = p.angvel = {0, 0, 0};
}

void clearHud(s32 p) {
    if (p < 0 || p > 3 || !gWrongWayShown[p]) return;
    gWrongWayShown[p] = 0;
    Ui_RemoveElement(gUi, 226 + p);
}

f32 speedOf(Car* car) {
    const Vec3f& v = car->rb.body.prev.vel;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The slot whose car type is this car's among the console's twelve, or -1.
s32 fieldSlotOf(Car* car) {
    if (teamFlagGame()) return car->id;
    for (s32 i = 0; i < 12; i++)
        if (gSlotCarType[i] == car->id) return i;
    return -1;
}

void runWreck(Car* car, Race* r, bool arena) {
    car->wrecked = 1;
    car->wreckPending = 0;
    car->wreckWord = 1;
    if (arena) {
        s32 i = fieldSlotOf(car);
        // A type not in the field has no place to write.
        if (i >= 0) *Port_Field0WreckPlace(Port_Field0CarSlot(car, i)) = r->carCount + 1 - r->carsInPlay;
    }
    r->carsInPlay--;
    if (car->computer) {
        r->computersInPlay--;
    } else {
        r->humansInPlay--;
        s32 p = playerIndex(car);
        PlayerSlot* slot = car->slot;
        if (slot) Pad_Rumble(slot->padIndex, 30, 0.9f);
        if (CameraObject* cam = cameraOf(car)) cam->shake = 0.1f;
        if (gGame->mode == kModeRace && gRaceSetupGameType == kGameMulti && gRaceSetupSubType == kSubBombTag &&
            p >= 0) {
            const s32 lines[3] = {112 + p, 118 + p, 122};
            Announcer_QueueRandom(lines, 3, 0, 1, 0);
        }
        clearHud(p);
    }
    for (Wheel& w : car->rb.wheels) w.restHeight = car->id > 11 ? 0.36f : 0.26f;
    BodyState& s = car->rb.body.state;
    Sound_PlayAt(gSoundWorld, s.pos.x, s.pos.y, s.pos.z, s.vel.x, s.vel.y, s.vel.z, 10);
    Sound_PlayAt(gSoundWorld, s.pos.x, s.pos.y, s.pos.z, s.vel.x, s.vel.y, s.vel.z, 2);
    bool bombTag = gRaceSetupGameType == kGameMulti && gRaceSetupSubType == kSubBombTag;
    // carsInPlay no longer includes this car, so the computer drivers are told only if at least
    // two others remain.
    if (!bombTag && arena && r->carsInPlay > 1) Ai_OnCarWrecked(car);
}

void smoke(Car* car) {
    ObjList& l = gGame->objList;
    if (l.numParticles < 1 || !l.particles[0]) return;
    void* sys = static_cast<u8*>(l.particles[0].get()) + 0xB0;
    const BodyState& s = car->rb.body.state;
    f32 scale = Track_GetScale();
    s32 ri = (gmor_rand() & 7) - 3;
    s32 rj = gmor_rand() % 12 - 6;
    // The smoke starts 11 to 18 units along the car's forward axis, with a random shift to the
    // side.
    f32 a = f32(15 - ri), b = f32(rj);
    Vec3f pos = {s.pos.x * scale + s.rot[0].x * a - s.rot[2].x * b, s.pos.y * scale + s.rot[0].y * a - s.rot[2].y * b,
                 s.pos.z * scale + s.rot[0].z * a - s.rot[2].z * b};
    Vec3f vel = {0, 4, 0};
    // More players leave room for less smoke: the limit is 8 with one human and 5 with four.
    s32 limit = 9 - humans();
    if (car->health < 1)
        Fx_SpawnWreckSmoke(sys, &pos, &vel, 8.0f, 0.3f, limit);
    else
        Fx_SpawnParticlesMode(sys, &pos, &vel, 8.0f, 0.3f, limit, 190, 0);
}

f32 rumbleStrength(s32 surface) {
    switch (surface) {
    case 2: case 7: case 8: return 0.5f;
    case 3: return gRaceSetupTrack == 6 ? 0 : 0.5f;
    case 4: case 6: return 0.6f;
    default: return 0;
    }
}
}  // namespace

// One update of one car: carry out a pending wreck or smoke, run the driver, apply the cut-off,
// hold cars that are finished, sort the score list, then rumble. A car wrecked in this call skips
// the cut-off but is already held by the later step.
void Car_UpdateWreck(void* obj) {
    Car* car = static_cast<Car*>(obj);
    Game* g = gGame;
    Race* r = race();
    if (!g || !r) return;
    const bool arena = r->arena != 0;
    const bool timeTrial = gRaceSetupGameType == kGameTimeTrial;
    const bool cutoff = !timeTrial && !arena && g->subClocks[1].total >= car->cutoffTime &&
                        g->mode == kModeRace && !Car_Cheat(car, kCheatNoCutoff);
    CarInput& in = *car->input;

    if (!car->wrecked) {
        if (car->wreckPending) {
            runWreck(car, r, arena);
        } else if (car->health <= 20) {
            smoke(car);
        }
        // Common step.
        if (!car->computer && humans() <= 2) Car_SetPrimColorFromTrack(car);
        if (!arena) Car_UpdateTrackSegment(car);
        Car_UpdateDriver(car);
        // A car the wreck above has just taken out of play is not taken out
        // again: counted twice, the humans in play would pass 0 and the race
        // would never be decided.
        if (!arena && !timeTrial && car->inPlay && !car->wrecked && cutoff) {
            // Set after Car_UpdateDriver, so the throttle stays off whatever that call left in the
            // input. The car then rolls until its speed is 3 or less.
            in.accelerate = 0;
            if (speedOf(car) <= 3.0f) {
                if (car->computer) {
                    // A computer car is wrecked on its next update, which is also where the counts
                    // drop.
                    car->wreckPending = 1;
                } else {
                    CameraObject* cam = cameraOf(car);
                    // Camera mode 7 shows that this car was already counted out, so the counts
                    // below do not drop twice. The return also skips the score list and rumble
                    // steps.
                    if (cam && cam->mode == kModeTakenOut) return;
                    car->wreckPending = 0;
                    r->carsInPlay--;
                    r->humansInPlay--;
                    in.accelerate = 0, in.brake = 1, in.handbrake = 0, in.reverse = 0, in.steer = 0;
                    stopBody(car);
                    if (cam) cam->shake = 0.1f, cam->mode = kModeTakenOut;
                    clearHud(playerIndex(car));
                }
            }
        }
    }

    // Held cars.
    if (car->wrecked || g->mode == kModeResults) {
        in.accelerate = 0, in.brake = 0, in.handbrake = 1, in.reverse = 0, in.steer = 0;
        bool grounded = true;
        // True only with all four wheels on the ground, so a wreck still in the air is not frozen
        // there.
        for (const Wheel& w : car->rb.wheels) grounded = grounded && w.groundNormal[2] < 1.0f;
        if (speedOf(car) <= 1.0f && grounded) {
            stopBody(car);
            if (!car->computer)
                if (CameraObject* cam = cameraOf(car)) cam->mode = kModeTakenOut;
        }
    }

    // The score list is the race's first list (its sixth field).
    Standings_Resort(&r->scoreList, car);

    if (!car->computer && !arena) {
        f32 strength = rumbleStrength(car->rb.wheels[0].surface);
        PlayerSlot* slot = car->slot;
        // A motor already running is left alone, so this short rumble does not replace the longer
        // one from a wreck.
        if (strength > 0 && slot && slot->padIndex < 4 && !gControllers[slot->padIndex].motorOn &&
            g->mode == kModeRace && speedOf(car) > 0.5f && !car->wrecked)
            Pad_Rumble(slot->padIndex, 1, strength);
    }
}

s32 Car_GetDriveDir(Car* car) {
    if (!car) return 0;
    // The car stands still in the countdown, so revs above the 1000 floor of Car_UpdateRpm stand
    // in for driving forward.
    if (gGame && gGame->mode == kModeCountdown) return car->soundRpm > 1010.0f ? 1 : 0;
    const BodyState& p = car->rb.body.prev;
    f32 v2 = p.vel.x * p.vel.x + p.vel.y * p.vel.y + p.vel.z * p.vel.z;
    if (v2 < 1.0f) return 0;
    f32 along = p.vel.x * p.rot[0].x + p.vel.y * p.rot[0].y + p.vel.z * p.rot[0].z;
    // The sign of the velocity along the forward axis; a purely sideways slide gives 0 there and
    // counts as -1.
    return along > 0 ? 1 : -1;
}
s32 Car_GetRpm(Car* car) { return car->rb.engineRpm; }
s32 Car_GetGear(Car* car) { return car->rb.gear; }
f32 Car_GetSpeed(Car* car) { return speedOf(car); }
f32 Car_GetSpeedAlt(Car* car) { return speedOf(car); }
void Car_GetVelocity(Vec3f* out, Car* car) { *out = car->rb.body.prev.vel; }
void Car_GetPos(Vec3f* out, Car* car) { *out = car->rb.body.state.pos; }
void Car_SetPos(Car* car, f32 x, f32 y, f32 z) {
    // Both states are written so that code reading either one sees the new place at once.
    car->rb.body.prev.pos = {x, y, z};
    car->rb.body.state.pos = {x, y, z};
}
void Car_GetForward(Vec3f* out, Car* car) { *out = car->rb.body.prev.rot[0]; }
void Car_GetUp(Vec3f* out, Car* car) { *out = car->rb.body.prev.rot[1]; }
void Car_GetSide(Vec3f* out, Car* car) { *out = car->rb.body.prev.rot[2]; }
f32 Car_GetHeading(Car* car) {
    // Uses the rotation of wheel 0, not that of the body.
    const Vec3f& r2 = car->rb.wheels[0].state.rot[2];
    return Math_Atan2(r2.x, r2.z);
}
s32 Car_AnyWheelGrounded(Car* car) {
    for (const Wheel& w : car->rb.wheels)
        if (w.groundNormal[2] < 1.0f) return 1;
    return 0;
}
