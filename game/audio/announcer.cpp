// The announcer: one line at a time from a queue of 15, or a single pending
// line offered while idle; each line is a global sound request of bank B.
#include <cstring>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "port/src/log.h"
#include "src/libc/gmor_math.h"
#include "src/main/boot.h"

namespace {
constexpr s32 kModeTitleAttract = 25;
// The one line that Msg_Queue and Announcer_QueueRandom let through while attractMode() holds.
constexpr s32 kAttractLine = 210;

// gAnnBusyUntil is a time in nanoseconds on the Sound_MasterNow clock. The test is strict, so
// setting it to the current time, as Announcer_Reset does, ends the busy state at once.
bool busy() { return Sound_MasterNow() < gAnnBusyUntil; }
bool attractMode() { return gGame && gGame->mode == kModeTitleAttract; }

// A line id the asking calls take: 101 to 247. -1 and below mean "none"
// and pass silently; anything else is refused with one line.
bool lineOk(s32 id, const char* who) {
    if (id >= kAnnFirstLine && id <= kAnnLastLine) return true;
    if (id >= 0 || id < -1) Port_Log("audio: %s: announcer line %d is outside 101 to 247; refused", who, id);
    return false;
}

// Callers must have passed lineOk and queueOpen, since neither index is checked here. The line
// counts as played from the moment it is queued, so a repeat with once set is dropped while the
// first still waits.
void append(s32 id, s32 delayMs) {
    gAnnPlayed[id] = 1;
    gAnnIds[gAnnCount] = id;
    gAnnDelays[gAnnCount] = delayMs;
    gAnnCount = gAnnCount + 1;
}

// A random entry of the list: with unique, the first unplayed one walking
// cyclically from a random start (-1 when all are played).
s32 pick(const s32* list, s32 n, u8 unique) {
    // Needs n of at least 1, which both callers check. With 4 entries and k = 2, a unique pick
    // tries entries 2, 3, 0, 1.
    s32 k = gmor_rand() % n;
    if (!unique) return list[k];
    for (s32 i = 0; i < n; i++) {
        s32 id = list[(k + i) % n];
        // An id outside the gAnnPlayed table cannot be looked up and is returned as unplayed; the
        // caller's lineOk then judges it.
        if (id >= 0 && id < kSoundIds && gAnnPlayed[id]) continue;
        return id;
    }
    return -1;
}

// force lifts the busy test but not the capacity test, because append writes at index gAnnCount.
bool queueOpen(u8 force) {
    if (gAnnCount >= kAnnQueueMax || gAnnCount < 0) return false;
    if (!force && busy()) return false;
    return true;
}

bool idle() { return gAnnCount == 0 && gAnnPendingId == -1 && !busy() && !attractMode(); }
}  // namespace

void Announcer_Reset(void) {
    gAnnBusyUntil = Sound_MasterNow();
    gAnnCount = 0;
    gAnnPendingId = -1;
    gAnnPendingDelay = 0;
    for (s32 i = 0; i < kAnnQueueMax; i++) {
        gAnnIds[i] = -1;
        gAnnDelays[i] = 0;
    }
    for (s32 i = 0; i < kSoundIds; i++) gAnnPlayed[i] = 0;
}

void Msg_Queue(s32 id, s32 delayMs, u8 force, u8 once) {
    if (!lineOk(id, "Msg_Queue")) return;
    if (!queueOpen(force)) return;
    if (attractMode() && id != kAttractLine) return;
    if (once && gAnnPlayed[id]) return;
    append(id, delayMs);
}

void Announcer_QueueRandom(const s32* list, s32 n, s32 delayMs, u8 force, u8 unique) {
    if (n < 1 || !queueOpen(force)) return;
    s32 id = pick(list, n, unique);
    if (attractMode() && id != kAttractLine) return;
    if (!lineOk(id, "Announcer_QueueRandom")) return;
    append(id, delayMs);
}

// Overwrites the first queued line found in the list and keeps its delay. With no match the new
// line is queued with force, so it can wait behind one that is sounding.
void Announcer_ReplaceQueued(const s32* list, s32 n, s32 id) {
    if (!lineOk(id, "Announcer_ReplaceQueued")) return;
    for (s32 q = 0; q < gAnnCount && q < kAnnQueueMax; q++)
        for (s32 i = 0; i < n; i++)
            if (gAnnIds[q] == list[i]) {
                gAnnIds[q] = id;
                return;
            }
    Msg_Queue(id, 0, 1, 0);
}

void Commentary_PickRandom(const s32* list, s32 n, s32 delayMs, u8 unique) {
    if (n < 1 || !idle()) return;
    s32 id = pick(list, n, unique);
    if (!lineOk(id, "Commentary_PickRandom")) return;
    // A pending line is marked played when Announcer_Update takes it up, not here.
    gAnnPendingId = id;
    gAnnPendingDelay = delayMs;
}

void Announcer_Request(s32 id, s32 delayMs, u8 once) {
    if (!lineOk(id, "Announcer_Request") || !idle()) return;
    if (once && gAnnPlayed[id]) return;
    gAnnPendingId = id;
    gAnnPendingDelay = delayMs;
}

// Leaves gAnnPlayed and gAnnBusyUntil alone: a dropped line still counts as played, and a started
// one keeps busy() true until its time is up.
void Announcer_ClearQueue(void) {
    gAnnCount = 0;
    for (s32 i = 0; i < kAnnQueueMax; i++) {
        gAnnIds[i] = -1;
        gAnnDelays[i] = 0;
    }
    gAnnPendingId = -1;
}

u8 Announcer_GetQueueCount(void) { return u8(gAnnCount); }
u8 Game_TimeBefore(void) { return busy() ? 1 : 0; }

void Announcer_Update(void) {
    if (gAnnCount <= 0) {
        if (gAnnPendingId == -1) return;
        gAnnIds[0] = gAnnPendingId;
        gAnnDelays[0] = gAnnPendingDelay;
        gAnnPlayed[gAnnPendingId] = 1;
        gAnnCount = 1;
    }
    // The pending offer ends here even if queued lines kept it from being taken up.
    gAnnPendingId = -1;
    u64 now = Sound_MasterNow();
    // The delay is turned into busy time once and then zeroed, so later updates do not add it
    // again. A delay of 500 adds 500000000 ns, counted from the end of the current busy time if
    // there is one.
    if (gAnnDelays[0] > 0) {
        u64 from = busy() ? u64(gAnnBusyUntil) : now;
        gAnnBusyUntil = Sound_ExpiryAfter(from, u64(f64(gAnnDelays[0]) * 1000000.0));
        gAnnDelays[0] = 0;
    }
    if (busy()) return;
    s32 id = gAnnIds[0];
    gAnnBusyUntil = Sound_ExpiryAfter(now, Sound_IdDuration(id));
    gAnnPlayed[id] = 1;
    s32 x = gmor_rand() % 56 + 100;
    Sound_PlayVoice(gSoundWorld, f32(x), 0.0f, 0.0f, id);
    // With 3 lines queued, slots 1 and 2 move to 0 and 1, slot 2 becomes -1 and the count 2.
    s32 n = gAnnCount > kAnnQueueMax ? kAnnQueueMax : gAnnCount;
    for (s32 i = 0; i + 1 < n; i++) {
        gAnnIds[i] = gAnnIds[i + 1];
        gAnnDelays[i] = gAnnDelays[i + 1];
    }
    gAnnIds[n - 1] = -1;
    gAnnDelays[n - 1] = 0;
    gAnnCount = n - 1;
}

u8 Sound_PlayVoice(SoundWorld* w, f32 x, f32 y, f32 z, s32 id) {
    SndReq r;
    memset(&r, 0, sizeof r);
    r.kind = kSndReqKind;
    r.id = s16(Obj_NextId());
    r.category = 1;
    r.priority = gSoundCategoryPriority[1];
    r.soundId = u16(id);
    r.volume = Sound_IdVolume(id);
    r.pos[0] = x, r.pos[1] = y, r.pos[2] = z;
    Vec3f v = {kContactSoundVel.x, kContactSoundVel.y, kContactSoundVel.z};
    r.vel[0] = v.x, r.vel[1] = v.y, r.vel[2] = v.z;
    r.range = f32(Sound_IdRange(id));
    // Uses the same clock and duration as the busy time set in Announcer_Update.
    r.expiry = Sound_ExpiryAfter(Sound_MasterNow(), Sound_IdDuration(id));
    r.active = 1;
    r.tempo = -1;
    return Pool_PushCopy(w, &r);
}
