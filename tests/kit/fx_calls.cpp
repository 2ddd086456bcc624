// The particle effects the vehicle code asks for, recorded in the call
// trace ("Particles_EmitTrail(3,0.10,0.00,1.00)", "Fx_SpawnParticlesMode",
// "Fx_SpawnWreckSmoke") by link-time wraps, then handed to the real routines.
#include "game/vehicle/car.h"
#include "src/libc/vec3f.h"
#include "tests/kit/call_trace.h"

extern "C" {
// With the linker's --wrap, calls to the plain name land in the __wrap_ function and the __real_
// name reaches the wrapped routine. The mangled names spell out the parameter types, so a change
// to a routine's signature needs the same change in its names here and in the link options.
void __real__Z19Particles_EmitTrailPvPK5Vec3fP3Car(void* trail, const Vec3f* offset, Car* car);
void __real__Z21Fx_SpawnParticlesModePvPK5Vec3fS2_ffiii(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size,
                                                        f32 growth, s32 life, s32 alphaStep, s32 mode);
void __real__Z18Fx_SpawnWreckSmokePvPK5Vec3fS2_ffi(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size,
                                                   f32 growth, s32 life);

void __wrap__Z19Particles_EmitTrailPvPK5Vec3fP3Car(void* trail, const Vec3f* offset, Car* car) {
    // A null car is noted as -1, but offset is read here and must not be null. Two decimals keep
    // the text stable to compare: 0.104 is noted as 0.10.
    CallTrace_Notef("Particles_EmitTrail(%d,%.2f,%.2f,%.2f)", car ? car->id : -1, f64(offset->x), f64(offset->y),
                  f64(offset->z));
    __real__Z19Particles_EmitTrailPvPK5Vec3fP3Car(trail, offset, car);
}
void __wrap__Z21Fx_SpawnParticlesModePvPK5Vec3fS2_ffiii(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size,
                                                        f32 growth, s32 life, s32 alphaStep, s32 mode) {
    // Noted before the real routine runs, so whatever that routine traces itself comes after this
    // entry.
    CallTrace_Note("Fx_SpawnParticlesMode");
    __real__Z21Fx_SpawnParticlesModePvPK5Vec3fS2_ffiii(sys, pos, vel, size, growth, life, alphaStep, mode);
}
void __wrap__Z18Fx_SpawnWreckSmokePvPK5Vec3fS2_ffi(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size,
                                                   f32 growth, s32 life) {
    CallTrace_Note("Fx_SpawnWreckSmoke");
    __real__Z18Fx_SpawnWreckSmokePvPK5Vec3fS2_ffi(sys, pos, vel, size, growth, life);
}
}
