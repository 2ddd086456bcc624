// The sound world: the game's positional sound. Game code posts requests
// (SndReq, sound.h) into a pool of 60; once per frame the world turns them
// into per-listener entries, attenuates, pans and Doppler-shifts them, and
// starts, steers and stops driver voices within the driver's 24. The car
// engines, wheel surfaces, contacts, one-shots and the announcer build their
// requests here. Everything runs on the game's main thread, unlocked.
#pragma once
#include <cstddef>

#include "game/audio/sound.h"
#include "game/core/objlist.h"
#include "game_addr.h"
#include "gptr.h"
#include "port/game/hooks.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;
struct PlayerSlot;

// One request as one listener hears it (80 bytes).
struct SoundEntry {
    s16 kind;          // 0
    s16 id;            // 2: the request's id
    u8 spare4[8];
    s32 category;      // 12
    u16 soundId;       // 16
    u8 spare18[2];
    s32 volume;        // 20
    Vec3f pos;         // 24
    Vec3f vel;         // 36
    f32 range;         // 48
    f32 pitch;         // 52
    s32 spare56;       // 56: the request's spare word
    s32 voice;         // 60: driver handle, 0 = none started
    s32 state;         // 64: 0 free, 1 not refreshed, 2 refreshed this frame
    GamePtr<Car> owner;  // 68
    s32 tempo;         // 72
    u8 priority;       // 76
    u8 spare77[3];
};
static_assert(sizeof(SoundEntry) == 80 && offsetof(SoundEntry, pos) == 24 && offsetof(SoundEntry, voice) == 60 &&
              offsetof(SoundEntry, state) == 64 && offsetof(SoundEntry, owner) == 68 &&
              offsetof(SoundEntry, priority) == 76);

// Where a human player hears from (20 bytes): fields of its car.
struct SoundListener {
    GamePtr<Vec3f> pos;      // 0: frame-start position
    GamePtr<Vec3f> forward;  // 4: frame-start forward row
    GamePtr<Vec3f> vel;      // 8: frame-start velocity
    GamePtr<Car> car;        // 12
    GamePtr<s32> reverb;     // 16: the slot's {wanted, applied} sends
};
static_assert(sizeof(SoundListener) == 20 && offsetof(SoundListener, reverb) == 16);

enum : s32 {
    kWorldRequests = 60,
    kWorldListeners = 4,
    kWorldGlobalEntries = 8,
    kWorldTracks = 12,
    kSndReqKind = 1012,
    kSoundWorldType = 1003,
    kMusicAttract = 12,
    kMusicMenus = 13,
    kMusicResMenus = 30112,
    kMusicResAttract = 30110,
};

struct SoundWorld {
    ObjHeader header;                                      // 0x000 type 1003
    u8 spare008[4];
    GamePtr<SndReq> reqs[kWorldRequests];                  // 0x00C
    GamePtr<SndReq> slots;                                 // 0x0FC
    s32 count;                                             // 0x100
    GamePtr<SoundEntry> lists[kWorldListeners][kWorldRequests];  // 0x104
    GamePtr<SoundEntry> listBufs[kWorldListeners];         // 0x4C4
    s32 listCounts[kWorldListeners];                       // 0x4D4
    GamePtr<SoundEntry> global[kWorldGlobalEntries];       // 0x4E4
    GamePtr<SoundEntry> globalBuf;                         // 0x504
    s32 globalCount;                                       // 0x508
    GamePtr<s32> emitterTable;                             // 0x50C
    GamePtr<s32> musicTable;                               // 0x510
    f32 musicVolume;                                       // 0x514
    f32 announcerVolume;                                   // 0x518
    f32 effectsVolume;                                     // 0x51C
    s32 musicNumber;                                       // 0x520
    u8 panOn;                                              // 0x524
    u8 spare525[3];
    s8 musicVoices;                                        // 0x528
    u8 spare529[3];
    s32 pendingMusic;                                      // 0x52C
    u8 attract;                                            // 0x530
    u8 spare531[3];
};
static_assert(sizeof(SoundWorld) == 1332 && offsetof(SoundWorld, reqs) == 0x00C &&
              offsetof(SoundWorld, slots) == 0x0FC && offsetof(SoundWorld, count) == 0x100 &&
              offsetof(SoundWorld, lists) == 0x104 && offsetof(SoundWorld, listBufs) == 0x4C4 &&
              offsetof(SoundWorld, listCounts) == 0x4D4 && offsetof(SoundWorld, global) == 0x4E4 &&
              offsetof(SoundWorld, globalBuf) == 0x504 && offsetof(SoundWorld, globalCount) == 0x508 &&
              offsetof(SoundWorld, emitterTable) == 0x50C && offsetof(SoundWorld, musicTable) == 0x510 &&
              offsetof(SoundWorld, musicVolume) == 0x514 && offsetof(SoundWorld, announcerVolume) == 0x518 &&
              offsetof(SoundWorld, effectsVolume) == 0x51C && offsetof(SoundWorld, musicNumber) == 0x520 &&
              offsetof(SoundWorld, panOn) == 0x524 && offsetof(SoundWorld, musicVoices) == 0x528 &&
              offsetof(SoundWorld, pendingMusic) == 0x52C && offsetof(SoundWorld, attract) == 0x530);

// A car contact as the collision and pickup code describe it (24 bytes).
struct ContactSound {
    GamePtr<Car> carA;  // 0: the car that was hit
    GamePtr<Car> carB;  // 4: the other car, or null
    s32 zoneA;          // 8
    s32 kind;           // 12: car B's zone, or the impact kind
    f32 force;          // 16: added to the table volume
    s32 mode;           // 20: 1 impact, else scrape
};
static_assert(sizeof(ContactSound) == 24 && offsetof(ContactSound, mode) == 20);

// One car's engine loops: `FieldEngineSfx`, a host record per race slot
// (port/game/hooks.h).

// A human player's wheel-surface sound (8 bytes) and scrape sound (12 bytes).
struct SurfaceSfx {
    s16 id;
    u8 spare[2];
    s32 kind;
};
static_assert(sizeof(SurfaceSfx) == 8);
struct ScrapeSfx {
    s16 id;
    u8 spare2[2];
    s32 kind;
    u8 refreshed;
    u8 active;
    u8 spare10[2];
};
static_assert(sizeof(ScrapeSfx) == 12 && offsetof(ScrapeSfx, active) == 9);

enum : s32 { kEngineSfxEntries = 2, kAnnQueueMax = 15, kAnnFirstLine = 101, kAnnLastLine = 247 };

GMOR_DECLARE_GLOBAL(SoundBank, gBankB);
GMOR_DECLARE_GLOBAL(u64[39], gSoundIdDuration);
GMOR_DECLARE_GLOBAL(s32[39], gSoundIdVolume);
GMOR_DECLARE_GLOBAL(s32[39], gSoundIdRange);
GMOR_DECLARE_GLOBAL(SoundListener[4], gSoundListeners);
GMOR_DECLARE_GLOBAL(u64[149], gSoundIdDurationB);
GMOR_DECLARE_GLOBAL(s32[149], gSoundIdVolumeB);
GMOR_DECLARE_GLOBAL(s32[149], gSoundIdRangeB);
GMOR_DECLARE_GLOBAL(s32[12], gEmitterTable);
GMOR_DECLARE_GLOBAL(FieldEngineSfx[8], gEngineSfxConsole);
GMOR_DECLARE_GLOBAL(u8[9], gSoundCategoryPriority);
GMOR_DECLARE_GLOBAL(f32, kSoundPitchMax);
GMOR_DECLARE_GLOBAL(f32, kSoundPitchMin);
GMOR_DECLARE_GLOBAL(f32, kOwnEngineScale);
GMOR_DECLARE_GLOBAL(s32[kEngineSfxEntries][3], gEngineSfxTable);
GMOR_DECLARE_GLOBAL(SurfaceSfx[4], gSurfaceSfx);
GMOR_DECLARE_GLOBAL(ScrapeSfx[4], gScrapeSfx);
GMOR_DECLARE_GLOBAL(f32, kEngineFadeTime);
GMOR_DECLARE_GLOBAL(s32, kEngineStartVolume);
GMOR_DECLARE_GLOBAL(Vec3f, kContactSoundVel);
GMOR_DECLARE_GLOBAL(s32[4], kWheelVoteStart);
GMOR_DECLARE_GLOBAL(s32, kTunnelReverbSend);
GMOR_DECLARE_GLOBAL(s32, gAnnCount);
GMOR_DECLARE_GLOBAL(s32[15], gAnnIds);
GMOR_DECLARE_GLOBAL(s32[15], gAnnDelays);
GMOR_DECLARE_GLOBAL(s32, gAnnPendingId);
GMOR_DECLARE_GLOBAL(s32, gAnnPendingDelay);
GMOR_DECLARE_GLOBAL(u64, gAnnBusyUntil);
GMOR_DECLARE_GLOBAL(u8[248], gAnnPlayed);

// ---- per-sound-id tables: 0 outside 0-38 (bank A) and 100-248 (bank B) ----
u64 Sound_IdDuration(s32 id);
s32 Sound_IdVolume(s32 id);
s32 Sound_IdRange(s32 id);
// now + d, all ones when d is all ones; saturates at all ones.
u64 Sound_ExpiryAfter(u64 now, u64 d);
// The master clock and the scene clock now.
u64 Sound_MasterNow(void);
u64 Sound_SceneNow(void);
// The engine table's entry of an index: null outside 0-1 (one line per car
// and race).
const s32* Sound_EngineEntry(s32 index, s32 carSlot);

// ---- the world ----
// The cart's two tables by track the world keeps: the ambient emitters and
// the music resource of each track (s32[12] each).
s32* Sound_GetEmitterTable(void);
s32* Sound_GetMusicTable(void);
void World_Init(SoundWorld* w);
void World_ResetObjects(SoundWorld* w);
void Sound_InitForMode(SoundWorld* w);
void World_Free(SoundWorld* w);
void Owner_AllocSlotBuffers(SoundWorld* w);
void Game_SaveItems(SoundWorld* w);
u8 Pool_PushCopy(SoundWorld* w, const SndReq* r);
void List_RemoveById(SoundWorld* w, s16 id);
SndReq* World_FindObject(SoundWorld* w, s16 id);
void World_PauseSounds(SoundWorld* w);
void World_ResumeSounds(SoundWorld* w);
// The music the options and pause screens stop and start again. Stop: every
// music voice faded out at once and waited for (Sound_WaitSilent). Start:
// music number n of the world, 0-11 a track's from its table, kMusicAttract
// or kMusicMenus; any other number, or no world, starts nothing.
void World_StopMusic(void);
void World_StartMusic(const SoundWorld* w, s32 n);
void ElemList_ExpireAndSortById(SoundWorld* w);
void Sound_UpdateRace(SoundWorld* w);
void World_UpdateSounds(SoundWorld* w);
u64 Game_GetTime(void);
f32 Snd_DopplerPitch(const Vec3f* lpos, const Vec3f* lvel, const Vec3f* spos, const Vec3f* svel);
void Sound_CullVoices(SoundWorld* w);
void Sound_RemoveEmitter(s32 listener, s16 id);
// Wait limit of World_Free's fade (tests shorten it).
void World_SetFreeWaitNs(u64 ns);

// ---- engines and wheel surfaces ----
void Sound_StartCarLoops(SoundWorld* w);
void EngineSfx_UpdateAll(SoundWorld* w);
void EngineSfx_Crossfade(SoundWorld* w, s32 car, s32 soundId);
s16 CarEffect_Init(s32 car, s32 soundId, SndReq* out);
void Sound_UpdateCarSurfaces(SoundWorld* w);
u16 Sound_PlayCar(SoundWorld* w, const Vec3f* pos, const Vec3f* vel, s32 surfaceKind, f32 intensity,
                  s32 surfaceType);
// Forgets which cars were told of a bad engine index (a race start does it).
void EngineSfx_ResetLogs(void);
// Withdraws a car's engine requests (the current and the fading loop, each
// when its id is not 0) and sets both ids to 0; direction and pending stay.
void EngineSfx_StopRecord(SoundWorld* w, FieldEngineSfx* e);
// The same for race car `car` (0-7; any other does nothing) of the console's
// eight engine-sound records, which the race does not use (its 24 records
// are gFieldEngineSfx).
void Sfx_StopPair(SoundWorld* w, s32 car);

// ---- contacts and one-shots ----
void Sound_PlayContact(SoundWorld* w, const ContactSound* c);
s32 Sound_ImpactCategory(SoundWorld* w, u32 collisionKind);
void Sound_SetImpactId(SndReq* r, u32 kind);
void Sound_SetScrapeId(SndReq* r, s32 kind);
void Sound_ExpireScrapes(void);
u8 Sound_PlayAt(SoundWorld* w, f32 x, f32 y, f32 z, f32 vx, f32 vy, f32 vz, s32 kind);
void Sound_SetTriggerParam(SoundWorld* w, Car* car);

// ---- announcer ----
void Msg_Queue(s32 id, s32 delayMs, u8 force, u8 once);
void Announcer_QueueRandom(const s32* list, s32 n, s32 delayMs, u8 force, u8 unique);
void Announcer_ReplaceQueued(const s32* list, s32 n, s32 id);
void Commentary_PickRandom(const s32* list, s32 n, s32 delayMs, u8 unique);
void Announcer_Request(s32 id, s32 delayMs, u8 once);
void Announcer_ClearQueue(void);
u8 Announcer_GetQueueCount(void);
u8 Game_TimeBefore(void);
void Announcer_Update(void);
u8 Sound_PlayVoice(SoundWorld* w, f32 x, f32 y, f32 z, s32 id);
// The scene-start reset of the announcer state.
void Announcer_Reset(void);
