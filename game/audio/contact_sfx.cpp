// Contact sounds (impacts, and one scrape per player that lives while the
// contact goes on), one-shots at a point, and the tunnel reverb toggle.
#include <cstring>

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "src/libc/convert.h"
#include "src/main/boot.h"

namespace {
// Clears the whole request, so it must run before the caller's own fields are set. The category
// indexes gSoundCategoryPriority unchecked.
void baseRequest(SndReq* r, s32 category) {
    memset(r, 0, sizeof *r);
    r->kind = kSndReqKind;
    r->id = s16(Obj_NextId());
    r->category = category;
    r->active = 1;
    r->tempo = -1;
    r->priority = gSoundCategoryPriority[category];
}
}  // namespace

// kind is unsigned, so a negative value arrives as a huge one and takes the fallback.
s32 Sound_ImpactCategory(SoundWorld*, u32 kind) {
    static const s32 kImpact[11] = {3, 3, 5, 7, 7, 4, 2, 8, 3, 9, 10};
    return kind <= 10 ? kImpact[kind] : 3;
}

void Sound_SetImpactId(SndReq* r, u32 kind) {
    static const s32 kIds[11] = {29, 12, 13, 14, 15, 16, 17, 18, 30, 31, 27};
    r->soundId = u16(kind <= 10 ? kIds[kind] : 14);
}

void Sound_SetScrapeId(SndReq* r, s32 kind) {
    static const s32 kIds[10] = {21, 19, 20, 21, 22, 23, 11, 23, 8, 9};
    r->soundId = u16(kind >= 0 && kind <= 9 ? kIds[kind] : 21);
}

// Plays for a human driver: car A's if it has one, otherwise car B's, and nothing between computer
// cars. The position is car A's in either case.
void Sound_PlayContact(SoundWorld* w, const ContactSound* c) {
    Car* a = c->carA;
    Car* b = c->carB;
    if (!a) return;
    PlayerSlot* slot = nullptr;
    if (!a->computer)
        slot = a->slot;
    else if (b && !b->computer)
        slot = b->slot;
    if (!slot) return;
    s32 p = s8(slot->padIndex);
    // The pad index selects the player's record in gScrapeSfx, which limits it to 0 to 3.
    if (p < 0 || p > 3) return;
    SndReq r;
    Vec3f pos;
    Car_GetPos(&pos, a);
    Vec3f vel = {kContactSoundVel.x, kContactSoundVel.y, kContactSoundVel.z};
    r.pos[0] = pos.x, r.pos[1] = pos.y, r.pos[2] = pos.z;
    if (c->mode == 1) {
        baseRequest(&r, 6);
        // Against another car the kind is 1 (sound 12) if zoneA or kind is nonzero, else 0 (sound
        // 29). Without a second car, c->kind is used directly.
        u32 kind = b ? (c->zoneA != 0 || c->kind != 0 ? 1 : 0) : u32(c->kind);
        Sound_SetImpactId(&r, kind);
    } else {
        baseRequest(&r, 5);
        s32 kind = b ? 1 : c->kind;
        ScrapeSfx& rec = gScrapeSfx[p];
        // The same scrape going on: its live request is moved along and no new one is pushed.
        if (rec.active && rec.kind == kind) {
            rec.refreshed = 1;
            if (SndReq* live = World_FindObject(w, rec.id)) {
                live->pos[0] = pos.x, live->pos[1] = pos.y, live->pos[2] = pos.z;
            }
            return;
        }
        // A change of kind removes the old scrape first, which keeps one per player.
        if (rec.active) List_RemoveById(w, rec.id);
        rec.active = 1;
        rec.refreshed = 1;
        rec.kind = kind;
        rec.id = r.id;
        Sound_SetScrapeId(&r, kind);
    }
    // Set again because baseRequest cleared the position stored earlier.
    r.pos[0] = pos.x, r.pos[1] = pos.y, r.pos[2] = pos.z;
    r.vel[0] = vel.x, r.vel[1] = vel.y, r.vel[2] = vel.z;
    r.expiry = Sound_ExpiryAfter(Sound_SceneNow(), Sound_IdDuration(r.soundId));
    r.range = f32(Sound_IdRange(r.soundId));
    // The contact force is added to the sound's own volume: 200 plus 80 is capped at 256.
    s32 v = Math_TruncS32(f32(Sound_IdVolume(r.soundId)) + c->force);
    r.volume = v > 256 ? 256 : v;
    Pool_PushCopy(w, &r);
}

void Sound_ExpireScrapes(void) {
    s32 n = gGameRoot.humanCount;
    if (n > 4) n = 4;
    for (s32 p = 0; p < n; p++) {
        ScrapeSfx& rec = gScrapeSfx[p];
        if (!rec.active) continue;
        // The first call after a contact clears the mark; if no contact sets it again, the next
        // call removes the scrape.
        if (rec.refreshed) {
            rec.refreshed = 0;
        } else {
            List_RemoveById(gSoundWorld, rec.id);
            rec.active = 0;
        }
    }
}

u8 Sound_PlayAt(SoundWorld* w, f32 x, f32 y, f32 z, f32 vx, f32 vy, f32 vz, s32 kind) {
    static const s32 kIds[11] = {24, 25, 26, 27, 32, 38, 36, 37, 35, 33, 34};
    bool known = kind >= 0 && kind <= 10;
    // Kinds 5 to 8 get category 0 and expire on the master clock; the others get category 4 and
    // the scene clock.
    bool global = kind >= 5 && kind <= 8;
    SndReq r;
    baseRequest(&r, global ? 0 : 4);
    // An unknown kind is still pushed, with sound id 0.
    s32 id = known ? kIds[kind] : 0;
    r.soundId = u16(id);
    r.pitch = kind == 0 ? 4.0f : 0.0f;
    r.pos[0] = x, r.pos[1] = y, r.pos[2] = z;
    r.vel[0] = vx, r.vel[1] = vy, r.vel[2] = vz;
    r.volume = Sound_IdVolume(id);
    r.range = f32(Sound_IdRange(id));
    r.expiry = Sound_ExpiryAfter(global ? Sound_MasterNow() : Sound_SceneNow(), Sound_IdDuration(id));
    return Pool_PushCopy(w, &r);
}

void Sound_SetTriggerParam(SoundWorld*, Car* car) {
    if (!car || car->computer) return;
    PlayerSlot* slot = car->slot;
    if (!slot) return;
    PlayerInput& in = slot->input;
    // Toggles against the applied value, so a second call before it changes asks for the same
    // state again.
    in.reverbWanted = in.reverbApplied == 0 ? kTunnelReverbSend : 0;
}
