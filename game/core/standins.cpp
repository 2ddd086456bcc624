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
#include "game/race/player_slot.h"
#include "game/frontend/pak_save.h"
#include "port/game/pak_auto.h"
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
std::string Standin_TraceSoFar(void) {
    u32 len = sTraceLen.load(std::memory_order_acquire);
    return std::string(sTrace, len);
}

// Stand-in (host pedal hooks): full pedal, as for a computer car.
f32 Port_CarDrive(Car*, s32) {
    Standin_Note("Port_CarDrive");
    return 1.0f;
}
f32 Port_CarBrake(Car*) {
    Standin_Note("Port_CarBrake");
    return 1.0f;
}
// Stand-in (kinematic driving): the car becomes kinematic and stays put.
void CarAI_InitTarget(Car* car) {
    Standin_Note("CarAI_InitTarget");
    car->kinematic = 1;
}
void CarAI_SteerToTarget(Car*, f32) { Standin_Note("CarAI_SteerToTarget"); }
// Stand-in (collision event).
void Car_OnCollision2(RigidBody*, Vec3f*, RigidBody*, Vec3f*, f32) { Standin_Note("Car_OnCollision2"); }
// Stand-in (track drawing and camera objects).
void TrackRender_Free(void) { Standin_Note("TrackRender_Free"); }
s32 Camera_HidesWeather(void*) { return 1; }
void CameraObject_Free(void*) { Standin_Note("CameraObject_Free"); }
void Camera_CycleView(void*) { Standin_Note("Camera_CycleView"); }
void* Obj_Create(PlayerSlot*) {
    Standin_Note("Obj_Create");
    return nullptr;
}
void CameraObject_AddAll(ObjList*) { Standin_Note("CameraObject_AddAll"); }
void Camera_UpdateChase(void*) { Standin_Note("Camera_UpdateChase"); }
void TrackRender_Init(void) { Standin_Note("TrackRender_Init"); }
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
// Stand-in (front end's UI hooks): no UI file for any mode, no callback run.
void Hud_InitForMode(Ui*, s32 ids[2]) {
    Standin_Note("Hud_InitForMode");
    ids[0] = ids[1] = 0;
}
void Ui_UpdateElements(Ui*) {}
Gfx* Ui_DrawExtra(Gfx* list) { return list; }
void Ui_FreeExtra(void) { Standin_Note("Ui_FreeExtra"); }
// The UI text table of the game data: 148 pairs {element id, text address}.
void* Ui_GetTextIdTable(void) { return reinterpret_cast<void*>(uintptr_t(GameAddr::kUiTextTable)); }
s16 Ui_GetTextIdCount(void) { return 148; }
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
namespace {
void noteArgs(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void noteArgs(const char* fmt, ...) {
    char text[128];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Standin_Note(text);
}
}  // namespace
s32 LensFlare_Free(void* flare) {
    noteArgs("LensFlare_Free:%08x", GamePtr<void>::toAddr(flare));
    return 0;
}
void Camera_StartTv(CameraObject* cam) { noteArgs("Camera_StartTv:%08x", GamePtr<void>::toAddr(cam)); }
void Track_RelocateDisplayList(void* header) {
    noteArgs("Track_RelocateDisplayList:%08x", GamePtr<void>::toAddr(header));
}
void Track_ResetAnimTables(void) { Standin_Note("Track_ResetAnimTables"); }
void Track_FreeAnims(void) { Standin_Note("Track_FreeAnims"); }
void* ParticleSys_Create(void) {
    Standin_Note("ParticleSys_Create");
    return nullptr;
}
void Grid_AddObjToCellsInRect(void* object, f32 x0, f32 z0, f32 x1, f32 z1) {
    noteArgs("Grid_AddObjToCellsInRect:%08x:%g,%g,%g,%g", GamePtr<void>::toAddr(object), x0, z0, x1, z1);
}
void Track_FreeProps(void) { Standin_Note("Track_FreeProps"); }
void AiDriver_LoadAll(void) { Standin_Note("AiDriver_LoadAll"); }
void Race_LoadCarResources(void) { Standin_Note("Race_LoadCarResources"); }
void Msg_Queue(s32 id, s32, u8, u8) { noteArgs("Msg_Queue:%d", id); }
void Announcer_QueueRandom(const s32* list, s32 n, s32, u8, u8) {
    if (n == 2) noteArgs("Announcer_QueueRandom:%d,%d", list[0], list[1]);
    else if (n == 3) noteArgs("Announcer_QueueRandom:%d,%d,%d", list[0], list[1], list[2]);
    else noteArgs("Announcer_QueueRandom:n%d", n);
}
void Race_OnLapCompleted(Car* car) { noteArgs("Race_OnLapCompleted:%08x", GamePtr<void>::toAddr(car)); }
// Stand-in (sound): the request is noted with its kind, position and velocity.
void Sound_PlayAt(SoundWorld*, Vec3f pos, Vec3f vel, s32 kind) {
    char text[160];
    snprintf(text, sizeof text, "Sound_PlayAt:%d@%g,%g,%g/%g,%g,%g", kind, pos.x, pos.y, pos.z, vel.x, vel.y,
             vel.z);
    Standin_Note(text);
}
// Stand-in (sound world): the music volume setting and the music-voices
// byte of its start, and a scene start that asks for the music of entry 0
// of the music table, as a race's sound start does.
void World_Init(SoundWorld* w) {
    Standin_Note("World_Init");
    u8* p = reinterpret_cast<u8*>(w);
    *reinterpret_cast<f32*>(p + 0x514) = 0.78125f;
    p[0x528] = 255;
}
void World_UpdateSounds(SoundWorld*) { Standin_Note("World_UpdateSounds"); }
void World_ResetObjects(SoundWorld* w) {
    Standin_Note("World_ResetObjects");
    s32 music = reinterpret_cast<const s32*>(uintptr_t(GameAddr::gMusicTable))[0];
    if (music != 0) *reinterpret_cast<s32*>(reinterpret_cast<u8*>(w) + 0x52C) = music;
}
void World_Free(SoundWorld*) { Standin_Note("World_Free"); }
void ElemList_ExpireAndSortById(SoundWorld*) {}
// Stand-in (front end's Controller Pak routines): results from the script;
// no pak unless a test says so.
StandinPakScript gStandinPak = {1, -1, 0, 0, 0, 0, 0};
u8 Pak_Open(s32* error) {
    Standin_Note("Pak_Open");
    *error = gStandinPak.openError;
    gSaveFileNo = gStandinPak.openNote;
    if (gStandinPak.reenterMode) gStandinPak.reenterResult = Port_PakAuto(gStandinPak.reenterMode);
    return gStandinPak.openError == 1 ? 0 : 1;
}
void Pak_LoadSave(s32* error) {
    Standin_Note("Pak_LoadSave");
    *error = gStandinPak.loadError;
}
void Pak_SaveGame(s32* error) {
    Standin_Note("Pak_SaveGame");
    *error = gStandinPak.saveError;
}
void Pak_WriteSave(s32* error) {
    Standin_Note("Pak_WriteSave");
    *error = gStandinPak.writeError;
}
// Stand-in (PC hooks): no developer start.
void Port_DevBoot(void) { Standin_Note("Port_DevBoot"); }
