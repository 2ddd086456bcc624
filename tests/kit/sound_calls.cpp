// The requests the vehicle code makes of the sound world, the announcer and
// the race rules and the HUD, recorded in the call trace as "Name(a,b,...)" (cars by
// id, -1 for none) by link-time wraps, then handed to the real routines.
#include "game/audio/world.h"
#include "game/frontend/hud.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "tests/kit/call_trace.h"

namespace {
// The null check lets a contact that lacks a car be noted too: carA with id 2 and carB null give 2
// and -1.
s32 idOf(const Car* car) { return car ? car->id : -1; }
// Entry k of a line list, which may be cart data in game memory.
s32 entry(const s32* list, s32 n, s32 k) { return k < n ? s32(Port_Rd32(&list[k])) : -1; }
}  // namespace

extern "C" {
// The linker matches these by mangled name, which spells out the parameter types (h for u8, s for
// s16). A changed signature changes the name, so the declaration, its wrap and the link option
// must change together; C linkage does not check that the types agree.
void __real__Z17Sound_PlayContactP10SoundWorldPK12ContactSound(SoundWorld* w, const ContactSound* c);
void __real__Z9Msg_Queueiihh(s32 id, s32 delayMs, u8 force, u8 once);
void __real__Z21Announcer_QueueRandomPKiiihh(const s32* list, s32 n, s32 delayMs, u8 force, u8 unique);
void __real__Z21Commentary_PickRandomPKiiih(const s32* list, s32 n, s32 delayMs, u8 unique);
void __real__Z17Announcer_Requestiih(s32 id, s32 delayMs, u8 once);
u8 __real__Z12Sound_PlayAtP10SoundWorldffffffi(SoundWorld* w, f32 x, f32 y, f32 z, f32 vx, f32 vy, f32 vz, s32 kind);
void __real__Z15List_RemoveByIdP10SoundWorlds(SoundWorld* w, s16 id);
void __real__Z22Car_UpdateTrackSegmentP3Car(Car* car);
void __real__Z16Standings_ResortP13StandingsListP3Car(StandingsList* list, Car* car);
void __real__Z19Hud_FlashDamageZoneP2UiP3Carii(Ui* ui, Car* car, s32 amount, s32 zone);

void __wrap__Z19Hud_FlashDamageZoneP2UiP3Carii(Ui* ui, Car* car, s32 amount, s32 zone) {
    // The note goes in before the real call, here and in the wraps below, so anything the real
    // routine causes to be noted comes after it in the trace.
    CallTrace_Notef("Hud_FlashDamageZone(%d,%d,%d)", idOf(car), amount, zone);
    __real__Z19Hud_FlashDamageZoneP2UiP3Carii(ui, car, amount, zone);
}
// The scene's damage and debris calls of the vehicle code.
void __real__Z12Debris_SpawnP3CarPK5Vec3fi(Car* car, const Vec3f* offset, s32 amount);
void __real__Z19Car_SetPartsForModeP3Cari(Car* car, s32 zone);
void __real__Z14Debris_FreeCarP3Car(Car* car);
void __wrap__Z12Debris_SpawnP3CarPK5Vec3fi(Car* car, const Vec3f* offset, s32 amount) {
    // The offset is passed on but not noted: two spawns that differ only in place give the same
    // line.
    CallTrace_Notef("Debris_Spawn(%d,%d)", idOf(car), amount);
    __real__Z12Debris_SpawnP3CarPK5Vec3fi(car, offset, amount);
}
void __wrap__Z19Car_SetPartsForModeP3Cari(Car* car, s32 zone) {
    CallTrace_Notef("Car_SetPartsForMode(%d,%d)", idOf(car), zone);
    __real__Z19Car_SetPartsForModeP3Cari(car, zone);
}
void __wrap__Z14Debris_FreeCarP3Car(Car* car) {
    // One-value notes like this one use a colon instead of brackets, so car 3 gives
    // "Debris_FreeCar:3"; a test that compares text must match that form.
    CallTrace_Notef("Debris_FreeCar:%d", idOf(car));
    __real__Z14Debris_FreeCarP3Car(car);
}

void __wrap__Z22Car_UpdateTrackSegmentP3Car(Car* car) {
    // The note has no car id, so calls for different cars look alike in the trace.
    CallTrace_Note("Car_UpdateTrackSegment");
    __real__Z22Car_UpdateTrackSegmentP3Car(car);
}
void __wrap__Z16Standings_ResortP13StandingsListP3Car(StandingsList* list, Car* car) {
    CallTrace_Notef("Standings_Resort(%d)", idOf(car));
    __real__Z16Standings_ResortP13StandingsListP3Car(list, car);
}

u8 __wrap__Z12Sound_PlayAtP10SoundWorldffffffi(SoundWorld* w, f32 x, f32 y, f32 z, f32 vx, f32 vy, f32 vz, s32 kind) {
    // Position and velocity are left out of the note. The real routine's answer is returned as it
    // is, so callers branch as they would without the wrap.
    CallTrace_Notef("Sound_PlayAt:%d", kind);
    return __real__Z12Sound_PlayAtP10SoundWorldffffffi(w, x, y, z, vx, vy, vz, kind);
}
void __wrap__Z15List_RemoveByIdP10SoundWorlds(SoundWorld* w, s16 id) {
    CallTrace_Notef("List_RemoveById:%d", id);
    __real__Z15List_RemoveByIdP10SoundWorlds(w, id);
}

void __wrap__Z17Sound_PlayContactP10SoundWorldPK12ContactSound(SoundWorld* w, const ContactSound* c) {
    // The contact is read here, so c must not be null, though either of its cars may be. The force
    // is rounded to three decimals (0.12345 is noted as 0.123), so smaller differences may not
    // show.
    CallTrace_Notef("Sound_PlayContact(%d,%d,%d,%d,%.3f,%d)", idOf(c->carA), idOf(c->carB), c->zoneA, c->kind,
             f64(c->force), c->mode);
    __real__Z17Sound_PlayContactP10SoundWorldPK12ContactSound(w, c);
}
void __wrap__Z9Msg_Queueiihh(s32 id, s32 delayMs, u8 force, u8 once) {
    CallTrace_Notef("Msg_Queue(%d,%d,%d,%d)", id, delayMs, force, once);
    __real__Z9Msg_Queueiihh(id, delayMs, force, once);
}
void __wrap__Z21Announcer_QueueRandomPKiiihh(const s32* list, s32 n, s32 delayMs, u8 force, u8 unique) {
    // The note holds the list's length and its first two entries, not the entry that gets picked.
    // A list of 12, 15 and 18 with delay 500, force 0 and unique 1 gives "(3:12,15,500,0,1)"; a
    // list of 12 alone gives "(1:12,-1,500,0,1)".
    CallTrace_Notef("Announcer_QueueRandom(%d:%d,%d,%d,%d,%d)", n, entry(list, n, 0), entry(list, n, 1), delayMs, force,
             unique);
    __real__Z21Announcer_QueueRandomPKiiihh(list, n, delayMs, force, unique);
}
void __wrap__Z21Commentary_PickRandomPKiiih(const s32* list, s32 n, s32 delayMs, u8 unique) {
    // Here only the first entry identifies the list: lists of equal length that begin alike cannot
    // be told apart.
    CallTrace_Notef("Commentary_PickRandom(%d:%d,%d,%d)", n, entry(list, n, 0), delayMs, unique);
    __real__Z21Commentary_PickRandomPKiiih(list, n, delayMs, unique);
}
void __wrap__Z17Announcer_Requestiih(s32 id, s32 delayMs, u8 once) {
    CallTrace_Notef("Announcer_Request(%d,%d,%d)", id, delayMs, once);
    __real__Z17Announcer_Requestiih(id, delayMs, once);
}
}
