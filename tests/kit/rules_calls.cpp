// What the game-type rules, the triggers and the commentary ask of the
// announcer, the sound world, the pads, the UI and the lap timing, noted in
// the call trace ("Announcer_Request:168", "Pad_Rumble:0,5,0.75",
// "Ui_AddElement:308", ...) by link-time wraps, then handed on (the two
// sound calls are only noted).
#include "game/audio/world.h"
#include "gptr.h"
#include "port/src/shadow.h"
#include "tests/kit/call_trace.h"

// Only pointers to these are passed along, so the declarations are enough.
struct Car;
struct Ui;

namespace {
// Reads entry k through the port's memory read, as the list may lie in game memory.
s32 entry(const s32* list, s32 k) { return s32(Port_Rd32(&list[k])); }
}  // namespace

extern "C" {
// The linker's --wrap sends outside references to a symbol to __wrap_ plus its name, and __real_
// plus the name reaches the routine itself. The name is the mangled one, so it spells the
// parameters: "iih" is s32, s32, u8. A changed signature in the game needs a new name here and in
// the link options.
void __real__Z17Announcer_Requestiih(s32 id, s32 delayMs, u8 once);
void __real__Z21Commentary_PickRandomPKiiih(const s32* list, s32 n, s32 delayMs, u8 unique);
void __real__Z23Announcer_ReplaceQueuedPKiii(const s32* list, s32 n, s32 id);
void __real__Z10Pad_Rumbleiif(s32 pad, s32 frames, f32 strength);
void __real__Z13Ui_AddElementP2Uiii(Ui* ui, s32 kind, s32 id);
void __real__Z16Ui_SetElementPosP2Uiiiff(Ui* ui, s32 kind, s32 id, f32 x, f32 y);
void __real__Z16Ui_RemoveElementP2Uii(Ui* ui, s32 id);
void __real__Z21Race_OnCheckpointTimeP3Carhi(Car* car, u8 forward, s32 seconds);
void __real__Z21Racer_UpdateLapTimingP3Car(Car* car);
void __real__Z22Racer_DecrementCounterP3Car(Car* car);

// The note comes before the real call, so whatever wrapped calls the routine makes in turn follow
// it in the trace.
void __wrap__Z17Announcer_Requestiih(s32 id, s32 delayMs, u8 once) {
    CallTrace_Notef("Announcer_Request:%d", id);
    __real__Z17Announcer_Requestiih(id, delayMs, once);
}
void __wrap__Z21Commentary_PickRandomPKiiih(const s32* list, s32 n, s32 delayMs, u8 unique) {
    // Three lines starting with 168 give "Commentary_PickRandom:n3:168"; an empty list gives
    // "n0:-1" and is not read.
    CallTrace_Notef("Commentary_PickRandom:n%d:%d", n, n > 0 ? entry(list, 0) : -1);
    __real__Z21Commentary_PickRandomPKiiih(list, n, delayMs, unique);
}
void __wrap__Z23Announcer_ReplaceQueuedPKiii(const s32* list, s32 n, s32 id) {
    // Here the last number is the id argument, not a list entry as in Commentary_PickRandom.
    CallTrace_Notef("Announcer_ReplaceQueued:n%d:%d", n, id);
    __real__Z23Announcer_ReplaceQueuedPKiii(list, n, id);
}
void __wrap__Z17Sound_PlayContactP10SoundWorldPK12ContactSound(SoundWorld* w, const ContactSound* c) {
    // The cars are noted as eight-digit game addresses, so a test can tell which car came first in
    // the contact. The record is read here, so c must point to one.
    CallTrace_Notef("Sound_PlayContact:%08x,%08x,%d,%d,%g,%d", c->carA.addr, c->carB.addr, c->zoneA, c->kind,
                  f64(c->force), c->mode);
    // Noted only: the tests' sound world is an empty record.
    (void)w;
}
// Has no __real__ counterpart: the call ends here and neither argument is used.
void __wrap__Z21Sound_SetTriggerParamP10SoundWorldP3Car(SoundWorld* w, Car* car) {
    CallTrace_Note("Sound_SetTriggerParam");
    (void)w, (void)car;
}
void __wrap__Z10Pad_Rumbleiif(s32 pad, s32 frames, f32 strength) {
    // %g drops trailing zeros, so a strength of 1.0 is noted as "1" and 0.5 as "0.5".
    CallTrace_Notef("Pad_Rumble:%d,%d,%g", pad, frames, f64(strength));
    __real__Z10Pad_Rumbleiif(pad, frames, strength);
}
void __wrap__Z13Ui_AddElementP2Uiii(Ui* ui, s32 kind, s32 id) {
    // Only the id is noted; the kind goes to the real routine but a test cannot see it in the
    // trace.
    CallTrace_Notef("Ui_AddElement:%d", id);
    __real__Z13Ui_AddElementP2Uiii(ui, kind, id);
}
void __wrap__Z16Ui_SetElementPosP2Uiiiff(Ui* ui, s32 kind, s32 id, f32 x, f32 y) {
    // Element 308 at 160, 24.5 gives "Ui_SetElementPos:308,160,24.5".
    CallTrace_Notef("Ui_SetElementPos:%d,%g,%g", id, f64(x), f64(y));
    __real__Z16Ui_SetElementPosP2Uiiiff(ui, kind, id, x, y);
}
void __wrap__Z16Ui_RemoveElementP2Uii(Ui* ui, s32 id) {
    CallTrace_Notef("Ui_RemoveElement:%d", id);
    __real__Z16Ui_RemoveElementP2Uii(ui, id);
}
void __wrap__Z21Race_OnCheckpointTimeP3Carhi(Car* car, u8 forward, s32 seconds) {
    // The car is left out, so with several cars the trace shows the direction and seconds but not
    // whose they are.
    CallTrace_Notef("Race_OnCheckpointTime:%d,%d", forward, seconds);
    __real__Z21Race_OnCheckpointTimeP3Carhi(car, forward, seconds);
}
void __wrap__Z21Racer_UpdateLapTimingP3Car(Car* car) {
    // One bare note per call: a test can count the calls and see their order, not the car.
    CallTrace_Note("Racer_UpdateLapTiming");
    __real__Z21Racer_UpdateLapTimingP3Car(car);
}
void __wrap__Z22Racer_DecrementCounterP3Car(Car* car) {
    CallTrace_Note("Racer_DecrementCounter");
    __real__Z22Racer_DecrementCounterP3Car(car);
}
void __real__Z16Weather_Suppressv(void);
void __real__Z18Weather_Unsuppressv(void);
void __wrap__Z16Weather_Suppressv(void) {
    CallTrace_Note("Weather_Suppress");
    __real__Z16Weather_Suppressv();
}
void __wrap__Z18Weather_Unsuppressv(void) {
    CallTrace_Note("Weather_Unsuppress");
    __real__Z18Weather_Unsuppressv();
}
}
