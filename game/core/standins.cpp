// Stand-ins for game functions whose modules have not landed yet. Each is
// removed when its real module lands; none is ever kept beside the real one.
// ---- Stand-ins of the later game modules, each recording its call ----
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/core/standins.h"

#include "game/vehicle/car.h"
#include "game/race/modes.h"
#include "game/race/race.h"
#include "game/race/player_slot.h"
#include "port/src/os_hw.h"
#include "src/libc/vec3f.h"
#include "src/main/boot.h"

namespace {
// Written by the game's thread; the length is published after the text, so a
// reader on another thread takes only what is complete (Standin_TraceSoFar).
char sTrace[16384];
std::atomic<u32> sTraceLen{0};
}  // namespace

const char* Standin_Trace(void) { return sTrace; }
void Standin_TraceClear(void) {
    sTraceLen.store(0);
    sTrace[0] = 0;
}
void Standin_Note(const char* name) {
    u32 len = sTraceLen.load(std::memory_order_relaxed);
    u32 n = u32(strlen(name));
    if (len + n + 2 >= sizeof sTrace) return;
    if (len) sTrace[len++] = ' ';
    // Host memory: a plain loop rather than the copy wrapped for game memory.
    for (u32 i = 0; i < n; i++) sTrace[len + i] = name[i];
    sTrace[len + n] = 0;
    sTraceLen.store(len + n, std::memory_order_release);
}
void Standin_Notef(const char* fmt, ...) {
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Standin_Note(buf);
}
std::string Standin_TraceSoFar(void) {
    u32 len = sTraceLen.load(std::memory_order_acquire);
    return std::string(sTrace, len);
}

// ---- Stand-ins: physics tick's triggers, pickups and cameras ----
void Trigger_CheckCarsInZone(void*) { Standin_Note("Trigger_CheckCarsInZone"); }
void Team_CheckFlagPickup(void*) { Standin_Note("Team_CheckFlagPickup"); }
void Team_CheckBaseZone(void*) { Standin_Note("Team_CheckBaseZone"); }
void Car_CheckTriggersAndPickups(Car*) { Standin_Note("Car_CheckTriggersAndPickups"); }
// ---- Stand-ins: car life cycle (scene effects, race rules, particles,
// announcer). The records a car would own stay null.
void CarLight_Create(CarLight** out) {
    Standin_Note("CarLight_Create");
    *out = nullptr;
}
void CarLight_Free(CarLight** p) {
    Standin_Note("CarLight_Free");
    *p = nullptr;
}
void Obj_AllocSubBuffers(CarShadow** out) {
    Standin_Note("Obj_AllocSubBuffers");
    *out = nullptr;
}
void Obj_FreeSubBuffers(CarShadow** p) {
    Standin_Note("Obj_FreeSubBuffers");
    *p = nullptr;
}
void Skid_InitMgr(SkidTrail** out) {
    Standin_Note("Skid_InitMgr");
    *out = nullptr;
}
void Skid_Free(SkidTrail** p) {
    Standin_Note("Skid_Free");
    *p = nullptr;
}
void Debris_FreeCar(Car* car) {
    char text[48];
    snprintf(text, sizeof text, "Debris_FreeCar:%d", car->id);
    Standin_Note(text);
}
void Car_SetPrimColorFromTrack(Car*) { Standin_Note("Car_SetPrimColorFromTrack"); }
void Car_UpdateDriver(Car*) { Standin_Note("Car_UpdateDriver"); }
void Ai_OnCarWrecked(Car*) { Standin_Note("Ai_OnCarWrecked"); }
void Fx_SpawnWreckSmoke(void*, const Vec3f*, const Vec3f*, f32, f32, s32) { Standin_Note("Fx_SpawnWreckSmoke"); }
void Fx_SpawnParticlesMode(void*, const Vec3f*, const Vec3f*, f32, f32, s32, s32, s32) {
    Standin_Note("Fx_SpawnParticlesMode");
}
// Stand-ins (collisions and damage): each records its arguments.
namespace {
s32 idOf(const Car* car) { return car ? car->id : -1; }
}  // namespace
void Particles_EmitTrail(void*, const Vec3f* offset, Car* car) {
    Standin_Notef("Particles_EmitTrail(%d,%.2f,%.2f,%.2f)", idOf(car), f64(offset->x), f64(offset->y), f64(offset->z));
}
void Debris_Spawn(Car* car, const Vec3f*, s32 amount) { Standin_Notef("Debris_Spawn(%d,%d)", idOf(car), amount); }
void Car_SetPartsForMode(Car* car, s32 zone) { Standin_Notef("Car_SetPartsForMode(%d,%d)", idOf(car), zone); }
void Hud_FlashDamageZone(Ui*, Car* car, s32 amount, s32 zone) {
    Standin_Notef("Hud_FlashDamageZone(%d,%d,%d)", idOf(car), amount, zone);
}
void Ai_CheckStuck(Car* car) { Standin_Notef("Ai_CheckStuck(%d)", idOf(car)); }
void Ai_OnCollision(Car* a, s32 damageToB, s32 zoneA, Car* b, s32 damageToA, s32 zoneB) {
    Standin_Notef("Ai_OnCollision(%d,%d,%d,%d,%d,%d)", idOf(a), damageToB, zoneA, idOf(b), damageToA, zoneB);
}
void Tag_PassTo(Car* car) { Standin_Notef("Tag_PassTo(%d)", idOf(car)); }
void Flag_ResetToBase(FlagData*) { Standin_Note("Flag_ResetToBase"); }
u8 Obj_HasValue(TeamRecord* team, Car* car) {
    Standin_Note("Obj_HasValue");
    s32 n = gRaceSetupPlayers == 2 ? 3 : 2;
    for (s32 i = 0; i < n; i++)
        if (team->members[i].get() == car) return 1;
    return 0;
}
// Stand-in (track drawing and camera objects).
void TrackRender_Free(void) { Standin_Note("TrackRender_Free"); }
void TrackRender_Init(void) { Standin_Note("TrackRender_Init"); }
// Stand-in (front end's course intro): the scripted path, the call noted
// with its fraction.
StandinCourseIntro gStandinCourseIntro = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0};
void CourseIntro_GetCamera(Vec3f* from, Vec3f* to, Vec3f* aim, f32* t) {
    const StandinCourseIntro& c = gStandinCourseIntro;
    *from = Vec3f{c.from[0], c.from[1], c.from[2]};
    *to = Vec3f{c.to[0], c.to[1], c.to[2]};
    *aim = Vec3f{c.aim[0], c.aim[1], c.aim[2]};
    *t = c.t;
    char text[64];
    snprintf(text, sizeof text, "CourseIntro_GetCamera:%g", c.t);
    Standin_Note(text);
}
// Stand-in (animated textures): each registration is kept for the tests.
namespace {
TexAnimCall sTexAnim[64];
u32 sTexAnimCount;
}  // namespace
void Tex_AddAnim(u32* word, void* record, u8 frame, u8 count, s16 param) {
    Standin_Note("Tex_AddAnim");
    if (sTexAnimCount < 64)
        sTexAnim[sTexAnimCount++] = {GamePtr<u32>::toAddr(word), GamePtr<void>::toAddr(record), frame, count, param};
}
const TexAnimCall* Standin_TexAnimCalls(u32* n) {
    *n = sTexAnimCount;
    return sTexAnim;
}
void Standin_TexAnimClear(void) { sTexAnimCount = 0; }
// Stand-in (front end's UI hooks): no UI file for any mode.
void Hud_InitForMode(Ui*, s32 ids[2]) {
    Standin_Note("Hud_InitForMode");
    ids[0] = ids[1] = 0;
}
Gfx* Ui_DrawExtra(Gfx* list) { return list; }
void Ui_FreeExtra(void) { Standin_Note("Ui_FreeExtra"); }
// Stand-in (race rules).
void Scene_CreateRace(Game*) { Standin_Note("Scene_CreateRace"); }
// The race start's part for the screen input: the four player inputs join
// the update array.
void Race_Start(void) {
    Standin_Note("Race_Start");
    ObjList* l = &gGame->objList;
    for (PlayerSlot& s : gPlayerSlots)
        if (l->numUpdate < kObjUpdateMax) l->update[l->numUpdate++] = &s.input;
}
void PlayerSlot_Init(PlayerSlot* slot, s32 index) {
    Standin_Note("PlayerSlot_Init");
    slot->header.type = kObjTypePlayerSlot;
    slot->header.id = s16(Obj_NextId());
    slot->header.self = slot;
    slot->padIndex = u8(index);
    slot->car = nullptr;
    PlayerInput_Init(slot);
}
void Race_Setup(void) { Standin_Note("Race_Setup"); }
// Stand-in (world update): the objects' update handlers (the screen input
// controller among them).
void World_Update(Game* game) {
    Standin_Note("World_Update");
    ObjList_DispatchAll(&game->objList);
}
void Game_FreeModeResources(Game*) { Standin_Note("Game_FreeModeResources"); }
Gfx* World_DrawObjects(Gfx* list, Camera* camera, void* cameraObj) {
    ObjList* l = &gGame->objList;
    for (s32 i = 0; i < l->numAll; i++) {
        const TypeHandler* h = Handler_Find(l->all[i]);
        if (h && h->draw) list = h->draw(l->all[i], list, camera, cameraObj);
    }
    return list;
}
Gfx* Render_DrawSkyAndWorld(Renderer*, Gfx* list, Camera*) { return list; }
Gfx* Weather_Draw(Camera*, Gfx* list) { return list; }
Gfx* Gfx_DrawLensFlare(Gfx* list, Camera*, View*, s32) { return list; }
void Render_EndFrameHook(void) {}
void ParticleSys_Destroy(void*) { Standin_Note("ParticleSys_Destroy"); }
void Obj_Free(void*) { Standin_Note("Obj_Free"); }
void AiDriver_Free(void*) { Standin_Note("AiDriver_Free"); }
// ---- Stand-ins of race rules part 1: each notes its name and arguments ----
s32 LensFlare_Free(void* flare) {
    Standin_Notef("LensFlare_Free:%08x", GamePtr<void>::toAddr(flare));
    return 0;
}
void Track_RelocateDisplayList(void* header) {
    Standin_Notef("Track_RelocateDisplayList:%08x", GamePtr<void>::toAddr(header));
}
void Track_ResetAnimTables(void) { Standin_Note("Track_ResetAnimTables"); }
void Track_FreeAnims(void) { Standin_Note("Track_FreeAnims"); }
void* ParticleSys_Create(void) {
    Standin_Note("ParticleSys_Create");
    return nullptr;
}
void Grid_AddObjToCellsInRect(void* object, f32 x0, f32 z0, f32 x1, f32 z1) {
    Standin_Notef("Grid_AddObjToCellsInRect:%08x:%g,%g,%g,%g", GamePtr<void>::toAddr(object), x0, z0, x1, z1);
}
void Track_FreeProps(void) { Standin_Note("Track_FreeProps"); }
void AiDriver_LoadAll(void) { Standin_Note("AiDriver_LoadAll"); }
void Race_OnLapCompleted(Car* car) { Standin_Notef("Race_OnLapCompleted:%08x", GamePtr<void>::toAddr(car)); }
// Stand-ins (the race set-up the PC hooks and the front end call): each
// notes its arguments.
void Cup_Begin(s32 cup) {
    char text[32];
    snprintf(text, sizeof text, "Cup_Begin:%d", cup);
    Standin_Note(text);
}
// ---- i35b: stand-ins of the car drawing and the HUD's time text ----
Gfx* Car_Draw(Car* car, Gfx* gfx, Camera*, CameraObject*) {
    Standin_Notef("Car_Draw:%d", car ? car->id : -1);
    return gfx;
}
void Time_Format(u64 split, char* buf, s32 len) {
    Standin_Notef("Time_Format:%d", len);
    if (!buf || len <= 0) return;
    TimeSplit s;
    memcpy(&s, &split, sizeof s);
    char text[24];
    snprintf(text, sizeof text, "%u:%02u:%02d", s.minutes, s.seconds, s32(s.fraction % 100));
    s32 i = 0;
    for (; i < len - 1 && text[i]; i++) buf[i] = text[i];
    buf[i] = 0;
}
// ---- end of i35b ----
