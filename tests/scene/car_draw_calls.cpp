// The car drawing's calls into the effects (particles, shadows, skid marks)
// and the viewport, answered by link-time wraps that only note them, so that
// the car drawing's own commands and order are seen alone. Reserved decal
// slots read as three G_NOOP 00000053 ("S"); the depth-moved viewport is a
// G_NOOP whose second word is the depth translation.
#include "game/scene/shadow.h"
#include "game/scene/skid.h"
#include "game/vehicle/car.h"
#include "src/libc/vec3f.h"
#include "tests/kit/call_trace.h"
#include "ultra64.h"

namespace {
s32 idOf(const Car* car) { return car ? car->id : -1; }
Gfx* threeNoops(Gfx* g) {
    for (s32 i = 0; i < 3; i++) g[i].w0 = 0x53, g[i].w1 = 0;
    return g + 3;
}
}  // namespace

extern "C" {
Gfx* __wrap__Z16Gfx_SetViewport2P3Gfxi(Gfx* gfx, s32 zTrans) {
    gfx->w0 = 0;
    gfx->w1 = u32(zTrans);
    return gfx + 1;
}
void __wrap__Z22Car_EmitWreckParticlesP3CarPK5Vec3fPA4_A4_Kf(Car* car, const Vec3f*, const f32 (*)[4][4]) {
    CallTrace_Notef("Car_EmitWreckParticles(%d)", idOf(car));
}
void __wrap__Z17Car_EmitWheelDustP3CarPA4_A4_KfS4_(Car* car, const f32 (*)[4][4], const f32 (*)[4][4]) {
    CallTrace_Notef("Car_EmitWheelDust(%d)", idOf(car));
}
void __wrap__Z19Particles_EmitTrailPvPK5Vec3fP3Car(void*, const Vec3f* offset, Car* car) {
    CallTrace_Notef("Particles_EmitTrail(%d,%.2f,%.2f,%.2f)", idOf(car), f64(offset->x), f64(offset->y), f64(offset->z));
}
void __wrap__Z11Skid_UpdateP9SkidTrailPA4_A4_KfS4_(SkidTrail*, const f32 (*)[4][4], const f32 (*)[4][4]) {
    CallTrace_Note("Skid_Update");
}
void __wrap__Z9Skid_DrawP9SkidTrail(SkidTrail*) { CallTrace_Note("Skid_Draw"); }
void __wrap__Z20Obj_EmitPositionedDLP9SkidTrail(SkidTrail*) { CallTrace_Note("Obj_EmitPositionedDL"); }
void __wrap__Z12Shadow_BuildP9CarShadowPA4_A4_Kf(CarShadow*, const f32 (*)[4][4]) { CallTrace_Note("Shadow_Build"); }
void __wrap__Z11Shadow_DrawP9CarShadow(CarShadow*) { CallTrace_Note("Shadow_Draw"); }
Gfx* __wrap__Z15Skid_ReserveGfxP9SkidTrailP3Gfx(SkidTrail*, Gfx* g) {
    CallTrace_Note("Skid_ReserveGfx");
    return threeNoops(g);
}
Gfx* __wrap__Z17Shadow_ReserveGfxP9CarShadowP3Gfx(CarShadow*, Gfx* g) {
    CallTrace_Note("Shadow_ReserveGfx");
    return threeNoops(g);
}
}
