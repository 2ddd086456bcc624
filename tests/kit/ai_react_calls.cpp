// The computer drivers' reactions that the vehicle code reports impacts and
// wrecks to, noted in the call trace in place of running them
// ("Ai_OnCollision(3,2,0,5,3,7)": cars by id, -1 for none;
// "Ai_OnCarWrecked(3)"), so that the vehicle's tests see what it reports.
// Link-time wraps; see tests/CMakeLists.txt.
#include "game/vehicle/car.h"
#include "tests/kit/call_trace.h"

namespace {
s32 idOf(const Car* car) { return car ? car->id : -1; }
}  // namespace

extern "C" {
void __wrap__Z14Ai_OnCollisionP3CariiS0_ii(Car* a, s32 damageByA, s32 zoneA, Car* b, s32 damageByB, s32 zoneB) {
    CallTrace_Notef("Ai_OnCollision(%d,%d,%d,%d,%d,%d)", idOf(a), damageByA, zoneA, idOf(b), damageByB, zoneB);
}
void __wrap__Z15Ai_OnCarWreckedP3Car(Car* wrecked) { CallTrace_Notef("Ai_OnCarWrecked(%d)", idOf(wrecked)); }
}
