// The sound world: the request pool, its per-listener entry lists, the
// frame's attenuation, pan, Doppler shift and voice budget.
#include "game/audio/world.h"

#include <cmath>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "port/src/os.h"
#include "src/libc/convert.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"

namespace {
// Each listener list has room for as many entries as the pool has requests, so the culling array
// below can be sized from it.
constexpr s32 kListCap = kWorldRequests;
constexpr s32 kModeTitleAttract = 25;
constexpr s32 kModeIntro = 26;
constexpr s32 kModePause = 31;
constexpr s32 kModePakManager = 3;
constexpr s32 kMaxVoices = 24;
constexpr u64 kAllOnes = ~0ull;

// How long World_Free waits for the fade-out, in nanoseconds; World_SetFreeWaitNs changes it.
u64 sFreeWaitNs = 1000000000ull;

// Categories 0 and 1 go to the global list, expire on the master clock and are left running by
// World_PauseSounds.
bool isGlobal(s32 category) { return category == 0 || category == 1; }
bool validId(s32 id) { return (id >= 1 && id <= 38) || (id >= kAnnFirstLine && id <= kAnnLastLine); }

// Capped because the result bounds loops over arrays of kWorldListeners elements.
s32 humans() {
    s32 n = gGameRoot.humanCount;
    return n > kWorldListeners ? kWorldListeners : n;
}
bool inRace() { return gGame && gGame->kind == kSceneRace; }

s32 clampS(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// The entry list of a listener (0 to 3) or the global list (-1).
struct List {
    // A view into the world's own arrays: a List is passed by value, yet changes through items and
    // count reach the world.
    GamePtr<SoundEntry>* items;
    s32* count;
    SoundEntry* buf;
    s32 cap;
};
List listOf(SoundWorld* w, s32 j) {
    if (j < 0) return {w->global, &w->globalCount, w->globalBuf, kWorldGlobalEntries};
    return {w->lists[j], &w->listCounts[j], w->listBufs[j], kListCap};
}

// Removes item k: state 0, later items move down, the last place is cleared.
void removeAt(List l, s32 k) {
    // State 0 hands the buffer entry back to mergeInto, which looks for it. The voice is not
    // touched here, so callers fade it out first. k must be below the count.
    SoundEntry* e = l.items[k];
    if (e) e->state = 0;
    for (s32 i = k; i + 1 < *l.count; i++) l.items[i] = l.items[i + 1];
    l.items[*l.count - 1] = nullptr;
    *l.count -= 1;
}

// Copies the fields a request may change while its sound plays. Id, sound id, category, owner and
// priority are set on insertion alone, and the voice handle survives a refresh.
void copyTemplate(SoundEntry* e, const SndReq* r) {
    e->volume = r->volume;
    e->pos = {r->pos[0], r->pos[1], r->pos[2]};
    e->vel = {r->vel[0], r->vel[1], r->vel[2]};
    e->range = r->range;
    e->pitch = r->pitch;
    e->spare56 = r->spare64;
    e->tempo = r->tempo;
}

// Merges one request into a list from its cursor. 0 when the list is full
// and the request would need a new entry there.
bool mergeInto(List l, s32* cursor, const SndReq* r) {
    // Requests must arrive in ascending id, as the list is kept, so one cursor walks the list once
    // per frame. With ids 3, 7, 9 and the cursor at 1, request 7 refreshes place 1 and moves the
    // cursor to 2; request 8 then stops at 9, is inserted at place 2 and leaves the cursor at 3.
    s32 k = *cursor;
    while (k < *l.count) {
        SoundEntry* e = l.items[k];
        if (e->id == r->id) {
            copyTemplate(e, r);
            // State 2 means refreshed this frame, which keeps the entry out of stopStale.
            e->state = 2;
            *cursor = k + 1;
            return true;
        }
        if (e->id > r->id) break;
        k++;
    }
    // Tested after the search, so a full list can still refresh the entries it holds.
    if (*l.count >= l.cap) return false;
    SoundEntry* e = nullptr;
    for (s32 i = 0; i < l.cap; i++)
        if (l.buf[i].state == 0) {
            e = &l.buf[i];
            break;
        }
    if (!e) return false;
    // Moves from the top down, so no pointer is overwritten before it has been copied.
    for (s32 i = *l.count; i > k; i--) l.items[i] = l.items[i - 1];
    l.items[k] = e;
    e->kind = r->kind;
    e->id = r->id;
    e->category = r->category;
    e->soundId = r->soundId;
    copyTemplate(e, r);
    e->owner = reinterpret_cast<Car*>(uintptr_t(r->owner));
    e->priority = r->priority;
    // Voice 0 means not started; World_UpdateSounds starts such an entry later in the frame if a
    // voice is to be had.
    e->voice = 0;
    e->state = 2;
    *l.count += 1;
    *cursor = k + 1;
    return true;
}

// Fades out and removes every entry the frame did not refresh.
void stopStale(List l) {
    s32 k = 0;
    while (k < *l.count) {
        SoundEntry* e = l.items[k];
        if (e->state == 1) {
            if (e->voice) Sound_FadeOut(e->voice, 0);
            // k stays put, because the next item has just moved into this place.
            removeAt(l, k);
        } else {
            k++;
        }
    }
}

void clearBuffer(SoundEntry* buf, s32 n) {
    // The state alone decides whether an entry is free, and mergeInto fills in the other fields
    // when it claims one.
    for (s32 i = 0; i < n; i++) buf[i].state = 0;
}

// The listener j hears the frame: its car's frame-start fields and its
// slot's reverb words. 0 when the slot has no car.
bool updateListener(s32 j) {
    // Stores pointers into the car and its slot rather than copies, so they hold only while that
    // car exists. A slot without a car gets an empty listener, with no pointers left from an
    // earlier car.
    PlayerSlot& s = gPlayerSlots[j];
    Car* car = s.car;
    SoundListener& l = gSoundListeners[j];
    if (!car) {
        l = {};
        return false;
    }
    l.pos = &car->rb.body.prev.pos;
    l.forward = &car->rb.body.prev.rot[0];
    l.vel = &car->rb.body.prev.vel;
    l.car = car;
    // World_UpdateSounds indexes this pointer as [0] for the wanted and [1] for the applied value,
    // so the two words must stay adjacent in the slot.
    l.reverb = &s.input.reverbWanted;
    return true;
}

// One line per scene for a human without a car, and for a world without
// its request buffer.
u8 sNoCarLogged[kWorldListeners];
u8 sNoSlotsLogged;
}  // namespace

u64 Sound_ExpiryAfter(u64 now, u64 d) {
    // All ones means no expiry and passes through unchanged. A sum that wraps also becomes all
    // ones: 10 below the 64-bit limit plus 20 would wrap to a small time and end the sound at
    // once.
    if (d == kAllOnes) return kAllOnes;
    u64 sum = now + d;
    return sum < now ? kAllOnes : sum;
}
u64 Sound_MasterNow(void) { return Time_Get(&gGameRoot.gameTime); }
// Without a scene there is no scene clock, so the master clock stands in.
u64 Sound_SceneNow(void) { return gGame ? Time_Get(&gGame->sceneClock) : Sound_MasterNow(); }

u64 Sound_IdDuration(s32 id) {
    // Two tables cover the ids: 0 to 38 index the first directly, and 100 to 248 index the second
    // from 0 to 148. An id outside both, such as 50, gives 0. Volume and range are looked up the
    // same way.
    if (id >= 0 && id <= 38) return gSoundIdDuration[id];
    if (id >= 100 && id <= 248) return gSoundIdDurationB[id - 100];
    return 0;
}
s32 Sound_IdVolume(s32 id) {
    if (id >= 0 && id <= 38) return gSoundIdVolume[id];
    if (id >= 100 && id <= 248) return gSoundIdVolumeB[id - 100];
    return 0;
}
s32 Sound_IdRange(s32 id) {
    if (id >= 0 && id <= 38) return gSoundIdRange[id];
    if (id >= 100 && id <= 248) return gSoundIdRangeB[id - 100];
    return 0;
}

u64 Game_GetTime(void) {
    // In a race this is the scene clock, except in pause mode, where the master clock is used.
    if (inRace() && gGame->mode != kModePause) return Sound_SceneNow();
    return Sound_MasterNow();
}

void World_SetFreeWaitNs(u64 ns) { sFreeWaitNs = ns; }

s32* Sound_GetEmitterTable(void) { return reinterpret_cast<s32*>(uintptr_t(GameAddr::gEmitterTable)); }
s32* Sound_GetMusicTable(void) { return reinterpret_cast<s32*>(uintptr_t(GameAddr::gMusicTable)); }

void World_Init(SoundWorld* w) {
    w->header.type = kSoundWorldType;
    w->header.id = s16(Obj_NextId());
    w->header.self = w;
    // One block for the whole pool. World_ResetObjects points reqs into it and copes with a null
    // block, after which Pool_PushCopy refuses every request.
    w->slots = static_cast<SndReq*>(Mem_Alloc(kWorldRequests * sizeof(SndReq)));
    if (!w->slots) Port_Log("audio: no room for the sound world's %d requests; the game is silent", kWorldRequests);
    // Null marks a buffer as not taken; Owner_AllocSlotBuffers and World_Free test for it before
    // freeing.
    w->globalBuf = nullptr;
    for (auto& b : w->listBufs) b = nullptr;
    w->emitterTable = Sound_GetEmitterTable();
    w->musicTable = Sound_GetMusicTable();
    w->panOn = 1;
    w->musicNumber = 0;
    // The starting value of -1 enters the sum in Sound_CullVoices: with no global sounds the
    // budget is 24 - 0 + 1 = 25, which lets 24 listener sounds stay.
    w->musicVoices = -1;
    w->pendingMusic = 0;
    w->attract = 0;
    w->musicVolume = 0.78125f;
    // A factor applied before the clamp to 256: a request volume of 128 becomes 250, and one of
    // 132 is already cut to 256.
    w->announcerVolume = 1.953125f;
    w->effectsVolume = 1.0f;
}

void World_ResetObjects(SoundWorld* w) {
    // Needs World_Init first for the slots, and a current scene, since Sound_InitForMode reads
    // gGame.
    SndReq* slots = w->slots;
    for (s32 i = 0; i < kWorldRequests; i++) {
        w->reqs[i] = slots ? &slots[i] : nullptr;
        if (slots) {
            slots[i].kind = kSndReqKind;
            slots[i].active = 0;
        }
    }
    w->count = 0;
    Sound_InitForMode(w);
}

void Sound_InitForMode(SoundWorld* w) {
    // With wanted and applied both 0, the first frame sees no reverb change to send.
    for (PlayerSlot& s : gPlayerSlots) s.input.reverbWanted = s.input.reverbApplied = 0;
    for (u8& f : sNoCarLogged) f = 0;
    sNoSlotsLogged = 0;
    // This overwrites the pointer, so World_Free must have released the previous scene's buffer
    // before.
    w->globalBuf = static_cast<SoundEntry*>(Mem_Alloc(kWorldGlobalEntries * sizeof(SoundEntry)));
    if (w->globalBuf)
        clearBuffer(w->globalBuf, kWorldGlobalEntries);
    else
        Port_Log("audio: no room for the global sound list; menu sounds and the announcer are silent");
    w->globalCount = 0;
    Announcer_Reset();
    switch (gGame->kind) {
    case kSceneStartup:
        Game_SaveItems(w);
        break;
    case kSceneMenus:
        Game_SaveItems(w);
        // Menu music starts only when no music plays, so going from one menu scene to another does
        // not restart it.
        if (!w->attract && gGame->mode != kModePakManager && Sound_CountPlaying(kMaskMusic) == 0) {
            Res_LoadSoundBank(kMusicResMenus);
            w->musicNumber = kMusicMenus;
        }
        break;
    case kSceneRace: {
        // The lists must exist before the first World_UpdateSounds, which treats a player without
        // one as hearing nothing.
        Owner_AllocSlotBuffers(w);
        s32 track = gRaceSetupTrack;
        bool trackOk = track >= 0 && track < kWorldTracks;
        // A 0 in the table means the track has no emitter resource to load.
        if (trackOk && w->emitterTable && w->emitterTable[track] != 0) Res_LoadSoundBank(w->emitterTable[track]);
        Game_SaveItems(w);
        if (!w->attract) {
            s32 res = 0, number = track;
            if (gGame->mode == kModeTitleAttract) {
                res = kMusicResAttract;
                number = kMusicAttract;
                // While this flag is set, World_Free neither fades nor waits, and the next scene's
                // set-up leaves the music as it is.
                w->attract = 1;
            } else if (trackOk && w->musicTable) {
                res = w->musicTable[track];
            }
            if (res != 0) {
                w->musicNumber = number;
                // If music is already playing, the resource is loaded here; otherwise its number
                // is left in pendingMusic and nothing is loaded yet.
                if (Sound_CountPlaying(kMaskMusic) != 0) {
                    Res_LoadSoundBank(res);
                    w->pendingMusic = 0;
                } else {
                    w->pendingMusic = res;
                }
            }
        }
        EngineSfx_ResetLogs();
        Sound_StartCarLoops(w);
        for (SurfaceSfx& r : gSurfaceSfx) r = {};
        for (ScrapeSfx& r : gScrapeSfx) r.active = r.refreshed = 0;
        break;
    }
    default:
        break;
    }
}

void World_Free(SoundWorld* w) {
    // Releases the entry lists of a scene, not the request slots from World_Init, which
    // World_ResetObjects can use again.
    if (!w->attract) {
        if (Sound_CountPlaying(kMaskEffects | kMaskMusic) != 0) {
            Sound_FadeOutAll(kMaskEffects | kMaskMusic, 30);
            u64 start = Port_NowNs();
            while (Sound_CountPlaying(kMaskEffects | kMaskMusic) != 0) {
                // The wait is bounded, so a voice that does not end cannot hold up the scene
                // change for good.
                if (Port_NowNs() - start > sFreeWaitNs) {
                    Port_Log("audio: sounds still play 1 s after the scene's fade-out; going on");
                    break;
                }
                Port_SafePoint();
            }
        }
        w->pendingMusic = 0;
    }
    // Every buffer the scene took, whatever the number of humans now.
    for (s32 j = 0; j < kWorldListeners; j++) {
        if (w->listBufs[j]) Mem_Free(w->listBufs[j]);
        w->listBufs[j] = nullptr;
        w->listCounts[j] = 0;
        for (auto& e : w->lists[j]) e = nullptr;
    }
    if (w->globalBuf) Mem_Free(w->globalBuf);
    w->globalBuf = nullptr;
    w->globalCount = 0;
    for (auto& e : w->global) e = nullptr;
}

void Owner_AllocSlotBuffers(SoundWorld* w) {
    for (s32 j = 0; j < humans(); j++) {
        // Frees a buffer still held before taking another, so a repeated call does not lose the
        // first one.
        if (w->listBufs[j]) Mem_Free(w->listBufs[j]);
        w->listBufs[j] = static_cast<SoundEntry*>(Mem_Alloc(kListCap * sizeof(SoundEntry)));
        // The list's pointers refer to the old buffer, so the count must drop to 0 along with it.
        w->listCounts[j] = 0;
        if (w->listBufs[j])
            clearBuffer(w->listBufs[j], kListCap);
        else
            Port_Log("audio: no room for player %d's sound list; that player hears nothing", j + 1);
    }
}

void Game_SaveItems(SoundWorld* w) {
    // Publishes the pool's slot pointers in the scene's object list. World_UpdateSounds does
    // nothing while numSounds is 0, so this also switches the sound update on.
    ObjList& l = gGame->objList;
    // Fills just the places above the present count: with 10 sounds listed, places 0 to 9 stay and
    // the rest are written. A negative count starts from 0.
    if (l.numSounds < kWorldRequests)
        for (s32 i = l.numSounds < 0 ? 0 : l.numSounds; i < kWorldRequests; i++) l.sounds[i] = w->reqs[i].get();
    l.numSounds = kWorldRequests;
}

// Before the sound world exists (no world yet, or a scene without one) a
// request has nowhere to go and is refused.
u8 Pool_PushCopy(SoundWorld* w, const SndReq* r) {
    // Live requests fill places 0 to count - 1, so the new one goes in at count. The whole record
    // is copied, active flag included, so the caller must set it to 1 for the sound to be heard
    // and to expire. Returns 1 when the request was taken.
    if (!w || w->count < 0 || w->count >= kWorldRequests || !validId(r->soundId)) return 0;
    SndReq* slot = w->reqs[w->count];
    if (!slot) {
        if (!sNoSlotsLogged) {
            sNoSlotsLogged = 1;
            Port_Log("audio: the sound world has no request buffer; its sounds are refused");
        }
        return 0;
    }
    *slot = *r;
    w->count += 1;
    return 1;
}

void List_RemoveById(SoundWorld* w, s16 id) {
    if (!w) return;
    // Fills the gap with the last request instead of moving the rest down, which breaks the id
    // order until the next sort. Removing place 1 of 5 copies place 4 into it and leaves a count
    // of 4. Only the first match goes.
    for (s32 i = 0; i < w->count; i++) {
        SndReq* r = w->reqs[i];
        if (!r || r->id != id) continue;
        SndReq* last = w->reqs[w->count - 1];
        *r = *last;
        w->count -= 1;
        // Cleared after the copy, so the slot also ends inactive when the removed request was
        // itself the last.
        last->active = 0;
        return;
    }
}

SndReq* World_FindObject(SoundWorld* w, s16 id) {
    // The returned pointer is good until the next removal or sort, since both move records between
    // slots.
    for (s32 i = 0; i < w->count; i++) {
        SndReq* r = w->reqs[i];
        if (r && r->id == id) return r;
    }
    return nullptr;
}

void World_PauseSounds(SoundWorld* w) {
    // A paused request is skipped by both the expiry test and the merge. Its entry therefore goes
    // stale and its voice is faded out, and after World_ResumeSounds it comes back as a new entry
    // with a new voice.
    for (s32 i = 0; i < w->count; i++)
        if (w->reqs[i] && w->reqs[i]->category > 1) w->reqs[i]->paused = 1;
}
void World_ResumeSounds(SoundWorld* w) {
    for (s32 i = 0; i < w->count; i++)
        if (w->reqs[i]) w->reqs[i]->paused = 0;
}

void World_StopMusic(void) {
    Sound_FadeOutAll(kMaskMusic, 0);
    // Blocks until the music is silent or Sound_WaitSilent gives up.
    Sound_WaitSilent(kMaskMusic, "the music");
}

void World_StartMusic(const SoundWorld* w, s32 n) {
    if (!w) return;
    // The two special numbers are resolved first, then a valid track number replaces the result
    // from the music table. A result of 0 starts nothing.
    s32 res = n == kMusicAttract ? kMusicResAttract : n == kMusicMenus ? kMusicResMenus : 0;
    if (n >= 0 && n < kWorldTracks) res = w->musicTable ? w->musicTable[n] : 0;
    if (res) Res_LoadSoundBank(res);
}

void Sound_UpdateRace(SoundWorld* w) {
    if (inRace()) {
        EngineSfx_UpdateAll(w);
        Sound_UpdateCarSurfaces(w);
        Sound_ExpireScrapes();
    }
    Announcer_Update();
}

void ElemList_ExpireAndSortById(SoundWorld* w) {
    // Runs first, so that requests added here are expired and sorted in the same frame. The whole
    // function must come before World_UpdateSounds, whose merge relies on ascending ids.
    Sound_UpdateRace(w);
    u64 master = Sound_MasterNow(), scene = Sound_SceneNow();
    s32 i = 0;
    while (i < w->count) {
        SndReq* r = w->reqs[i];
        // The live and paused flags are adjacent bytes, each stored on its
        // own: read apart, in statements of their own, since folded into one
        // test the compiler would load the two as one 16-bit value.
        const bool live = r && r->active == 1;
        const bool paused = live && r->paused;
        if (live && !paused && (isGlobal(r->category) ? master : scene) >= r->expiry) {
            List_RemoveById(w, r->id);
            // The last request has moved into place i, so i is tested again rather than advanced.
            continue;
        }
        i++;
    }
    // Swaps whole records and leaves the pointers alone: reqs[i] keeps naming the same slot, as do
    // the pointers Game_SaveItems put in the scene's list.
    for (s32 j = 0; j < w->count; j++)
        for (s32 k = j + 1; k < w->count; k++) {
            SndReq* a = w->reqs[j];
            SndReq* b = w->reqs[k];
            if (a && b && b->id < a->id) {
                SndReq t = *a;
                *a = *b;
                *b = t;
            }
        }
}

f32 Snd_DopplerPitch(const Vec3f* lpos, const Vec3f* lvel, const Vec3f* spos, const Vec3f* svel) {
    Vec3f d, u;
    // u points from the listener to the source, so a positive lu is a listener closing in and a
    // positive su a source moving away.
    Vec3f_Sub(&d, spos, lpos);
    Vec3f_Normalize(&u, &d);
    f32 lu, su;
    Vec3f_Dot(&lu, lvel, &u);
    Vec3f_Dot(&su, svel, &u);
    f32 num = 331.0f + lu;
    f32 den = 331.0f + su;
    // A source at or past the speed of sound: the largest shift, not inf or
    // a negative ratio (a NaN velocity stays NaN; the caller takes it as 0).
    if (den < 1.0f) den = 1.0f;
    f32 r = num / den;
    // Turns the speed ratio into semitones with two straight lines that are exact at one octave: 2
    // gives +12 and 0.5 gives -12. For a still listener, a source approaching at 31 gives 331 /
    // 300, about +1.2, and one receding at 31 gives 331 / 362, about -2.1.
    return r >= 1.0f ? (r - 1.0f) * 12.0f : (r - 1.0f) * 24.0f;
}

void Sound_RemoveEmitter(s32 listener, s16 id) {
    // Works on the current sound world; listener -1 selects the global list. The request stays in
    // the pool, so a sound still in range can return as a new entry next frame.
    SoundWorld* w = gSoundWorld;
    List l = listOf(w, listener);
    for (s32 k = 0; k < *l.count; k++) {
        SoundEntry* e = l.items[k];
        if (e->id != id) continue;
        if (e->voice) Sound_FadeOut(e->voice, 0);
        removeAt(l, k);
        return;
    }
}

namespace {
// A copy of what culling needs. Entries are named by listener and id, not by place, because each
// removal shifts the places behind it.
struct CullRecord {
    s16 id;
    s32 category;
    s32 listener;
    u8 priority;
    u8 keep;
};
}  // namespace

void Sound_CullVoices(SoundWorld* w) {
    CullRecord rec[kWorldListeners * kListCap];
    s32 n = 0;
    for (s32 j = 0; j < kWorldListeners; j++)
        for (s32 k = 0; k < w->listCounts[j] && k < kListCap; k++) {
            SoundEntry* e = w->lists[j][k];
            if (e) rec[n++] = {e->id, e->category, j, e->priority, 1};
        }
    s32 mode = gGame->mode;
    // In these modes every listener sound stops, while the global list is left alone.
    if (mode == kModeTitleAttract || mode == kModeIntro || mode == kModePause) {
        for (s32 i = 0; i < n; i++) Sound_RemoveEmitter(rec[i].listener, rec[i].id);
        return;
    }
    // A shell sort by falling priority: for 10 records the gaps are 5, 2 and 1, each repeated
    // until a pass swaps nothing. Equal priorities must not swap, or the loop would not end.
    for (s32 gap = n / 2; gap > 0; gap /= 2) {
        bool swapped;
        do {
            swapped = false;
            for (s32 i = 0; i + gap < n; i++)
                if (rec[i].priority < rec[i + gap].priority) {
                    CullRecord t = rec[i];
                    rec[i] = rec[i + gap];
                    rec[i + gap] = t;
                    swapped = true;
                }
        } while (swapped);
    }
    s32 computerEngines = 0;
    for (s32 i = 0; i < n; i++) {
        // Keeps at most three sounds of category 3 over all listeners, and the sort makes them
        // those of highest priority.
        if (rec[i].keep && rec[i].category == 3 && ++computerEngines > 3) rec[i].keep = 0;
        // A request heard by several listeners keeps just the first of its records, so it takes
        // one voice rather than one per player.
        for (s32 k = i + 1; k < n; k++)
            if (rec[k].id == rec[i].id) rec[k].keep = 0;
    }
    s32 budget = kMaxVoices - w->globalCount - w->musicVoices;
    s32 kept = 0;
    for (s32 i = 0; i < n; i++) {
        bool drop = !rec[i].keep;
        // Reaching the budget already drops a sound, so one fewer than the budget stays: with 2
        // global sounds and 8 music voices the budget is 14 and 13 are kept. Records dropped above
        // do not count.
        if (rec[i].keep && ++kept >= budget) drop = true;
        if (drop) Sound_RemoveEmitter(rec[i].listener, rec[i].id);
    }
}

void World_UpdateSounds(SoundWorld* w) {
    // Expects ElemList_ExpireAndSortById to have run this frame, for the order of the requests.
    if (gGame->objList.numSounds == 0) return;
    bool race = inRace();
    s32 nh = race ? humans() : 0;
    // 1. Every entry is stale until its request refreshes it.
    for (s32 k = 0; k < w->globalCount; k++) w->global[k]->state = 1;
    for (s32 j = 0; j < nh; j++)
        for (s32 k = 0; k < w->listCounts[j]; k++) w->lists[j][k]->state = 1;
    // 2. Listeners: a human without a car, or without a list, hears nothing.
    bool hears[kWorldListeners] = {};
    for (s32 j = 0; j < nh; j++) {
        bool car = updateListener(j);
        if (!car && !sNoCarLogged[j]) {
            sNoCarLogged[j] = 1;
            Port_Log("audio: player %d has no car; that player hears nothing", j + 1);
        }
        hears[j] = car && w->listBufs[j];
    }
    // 3. Refresh and insert, in ascending request id.
    s32 globalCursor = 0, cursors[kWorldListeners] = {};
    // Refused ids are gathered and removed after the walk, because List_RemoveById would move the
    // last request into the middle of it. A request is noted at most once, so the array cannot
    // overflow.
    s16 refused[kWorldRequests];
    s32 nRefused = 0;
    for (s32 i = 0; i < w->count; i++) {
        SndReq* r = w->reqs[i];
        // A skipped request leaves its entry at state 1, and step 4 then stops the voice.
        if (!r || !r->active || r->paused) continue;
        if (isGlobal(r->category)) {
            if (!w->globalBuf) continue;
            if (!mergeInto(listOf(w, -1), &globalCursor, r)) refused[nRefused++] = r->id;
            continue;
        }
        Vec3f rp = {r->pos[0], r->pos[1], r->pos[2]};
        for (s32 j = 0; j < nh; j++) {
            if (!hears[j]) continue;
            // Compares squares to spare a square root; a source exactly at its range is still
            // heard. A car driving out of range stops the sound through the stale entry.
            if (Vec3f_DistSq(gSoundListeners[j].pos, &rp) > r->range * r->range) continue;
            if (!mergeInto(listOf(w, j), &cursors[j], r)) {
                refused[nRefused++] = r->id;
                break;
            }
        }
    }
    for (s32 i = 0; i < nRefused; i++) List_RemoveById(w, refused[i]);
    // 4. Stop what went.
    stopStale(listOf(w, -1));
    for (s32 j = 0; j < nh; j++) stopStale(listOf(w, j));
    // 5. Global sounds start once, unsteered.
    s32 playing = Sound_CountPlaying(kMaskEffects | kMaskMusic);
    for (s32 k = 0; k < w->globalCount && playing < kMaxVoices; k++) {
        SoundEntry* e = w->global[k];
        // A handle, even of a finished sound, keeps the entry from starting again while its
        // request lives.
        if (e->voice) continue;
        // Global sounds have no place in the world: their pos.x carries the pan, 0 to 256.
        s32 pan = clampS(Math_TruncS32(e->pos.x), 0, 256);
        if (e->category == 0) {
            if (e->soundId < 1 || e->soundId > 39) e->soundId = 1;
            s32 vol = clampS(Math_TruncS32(f32(e->volume) * w->effectsVolume), 0, 256);
            e->voice = Sound_AllocVoice(e->soundId, vol, pan, 0, 0);
        } else {
            if (e->soundId < kAnnFirstLine || e->soundId > kAnnLastLine) e->soundId = 141;
            s32 vol = clampS(Math_TruncS32(f32(e->volume) * w->announcerVolume), 0, 256);
            e->voice = Sound_AllocWithBank(&gBankB, e->soundId, vol, pan, 0, 0);
        }
        // Counts the attempt, as a local tally in place of asking the driver again after each
        // start.
        playing++;
    }
    if (!race) return;
    // 6. Listener sounds within the budget, steered every frame.
    Sound_CullVoices(w);
    f32 hi = kSoundPitchMax, lo = kSoundPitchMin, own = kOwnEngineScale;
    for (s32 j = 0; j < nh; j++) {
        if (!hears[j]) continue;
        const SoundListener& L = gSoundListeners[j];
        s32* reverb = L.reverb;
        s32 wanted = reverb[0];
        for (s32 k = 0; k < w->listCounts[j]; k++) {
            SoundEntry* e = w->lists[j][k];
            f32 d2 = Vec3f_DistSq(L.pos, &e->pos);
            f32 a = 1.0f;
            // Volume falls in a straight line with distance: at range 100 a source 25 away plays
            // at 0.75 and one at 100 is silent. At distance 0, or with a range of 0.1 or less, it
            // plays in full, which also avoids dividing by a tiny range.
            if (!(d2 == 0.0f || e->range <= 0.1f)) a = std::fabs(e->range - std::sqrt(d2)) / e->range;
            s32 vol = Math_TruncS32(f32(e->volume) * a);
            s32 pan = w->panOn ? Vec3f_HeadingAngleXZ(L.pos, L.forward, &e->pos) : 128;
            f32 pitch = e->pitch + Snd_DopplerPitch(L.pos, L.vel, &e->pos, &e->vel);
            // Must precede the clamp: NaN fails both comparisons there and would reach the driver.
            if (std::isnan(pitch)) pitch = 0.0f;
            if (pitch > hi)
                pitch = hi;
            else if (pitch < lo)
                pitch = lo;
            // The listener's own car is scaled separately for category 2 sounds; other cars keep
            // the plain distance volume.
            if (e->owner.get() == L.car.get() && e->category == 2) vol = Math_TruncS32(f32(vol) * own);
            vol = clampS(Math_TruncS32(f32(vol) * w->effectsVolume), 0, 256);
            if (e->voice == 0) {
                // Stops at 23 voices, one short of the limit for global sounds. The entry keeps
                // voice 0 and tries again next frame.
                if (playing >= kMaxVoices - 1) continue;
                if (e->soundId < 1 || e->soundId > 39) e->soundId = 1;
                e->voice = Sound_AllocVoice(e->soundId, vol, pan, 0, 0);
                if (e->voice) {
                    Sound_SetPitch(e->voice, pitch);
                    // A tempo of -1 leaves the sound's own tempo alone.
                    if (e->tempo != -1) Sound_SetTempoById(e->voice, e->tempo);
                    // A new voice has not had the current send yet, so it gets it even when the
                    // wanted value did not change this frame.
                    if (wanted != 0) Sound_SetFxMixById(e->voice, wanted);
                }
                playing++;
            } else if (Sound_CountVoices(e->voice) > 0) {
                // Steers a voice that still plays. When it has ended, the entry keeps its handle,
                // so the sound is not started again until the entry is removed and made anew.
                Sound_SetVolume(e->voice, vol);
                Sound_SetPan(e->voice, pan);
                Sound_SetPitch(e->voice, pitch);
                if (e->tempo != -1) Sound_SetTempoById(e->voice, e->tempo);
                if (wanted != reverb[1]) Sound_SetFxMixById(e->voice, wanted);
            }
        }
        // Stored after the loop, so that every playing entry of this listener sees the change
        // before it counts as applied.
        reverb[1] = wanted;
    }
}
