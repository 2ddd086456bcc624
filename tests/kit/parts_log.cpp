// A line in the log each time a car's damage zone breaks, in the whole-game
// runs' test build (gmor_demo_players, linked with --wrap for
// Car_SetPartsForMode): the display parts damaged before and after (a bit
// per part, 0-11) and the car's flying panels (its pieces at a part's scale
// of 0.01; a hard hit's small ones are a tenth of that) before and after, so
// that a test can tell which parts a break damaged and that the front and
// rear ones flew off. A screenshot cannot tell a panel from a small piece
// near the camera.
//
//   "parts: car type <type> zone <zone> damaged <hex> -> <hex> panels <n> -> <n>"
#include "game/scene/debris.h"
#include "game/vehicle/car.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

namespace {
u32 damagedMask(const Car* car) {
    u32 mask = 0;
    for (u32 p = 0; p < 12; p++)
        if (Port_Rd8(&car->partDamaged[p])) mask |= 1u << p;
    return mask;
}

s32 panels(s32 id) {
    if (id < 0 || id >= kDebrisLists) return 0;
    s32 n = 0;
    // The list is the game's; a bound keeps a broken link from looping.
    u32 at = Port_Rd32(&gDebrisLists[id]);
    for (s32 k = 0; at && k < 4096; k++) {
        const Debris* d = reinterpret_cast<const Debris*>(uintptr_t(at));
        u32 bits = Port_Rd32(&d->inst.scale);
        f32 scale;
        __builtin_memcpy(&scale, &bits, 4);
        n += scale == 0.01f;
        at = Port_Rd32(&d->next);
    }
    return n;
}
}  // namespace

extern "C" {
void __real__Z19Car_SetPartsForModeP3Cari(Car* car, s32 zone);

void __wrap__Z19Car_SetPartsForModeP3Cari(Car* car, s32 zone) {
    const s32 id = s32(Port_Rd32(&car->id));
    const u32 before = damagedMask(car);
    const s32 panelsBefore = panels(id);
    __real__Z19Car_SetPartsForModeP3Cari(car, zone);
    Port_Log("parts: car type %d zone %d damaged %03x -> %03x panels %d -> %d", id, zone, before, damagedMask(car),
             panelsBefore, panels(id));
}
}
