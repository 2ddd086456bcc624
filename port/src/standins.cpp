// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include "port/src/input.h"
#include "port/src/main.h"
#include "port/src/options.h"
#include "port/src/os.h"
#include "port/src/video.h"

#include "port/game/hooks.h"
// Stand-in for the free camera: the eye unchanged.
#include "port/src/shadow.h"
void Port_FreeCamEye(s32, const Vec3f* eye, const Vec3f*, Vec3f* out) {
    for (u32 i = 0; i < 12; i += 4)
        Port_Wr32(reinterpret_cast<u8*>(out) + i, Port_Rd32(reinterpret_cast<const u8*>(eye) + i));
}

// Stand-ins (doubled field tables, read by the race rules).
#include "src/libc/vec3f.h"
s32 gFieldCarIds[24];
Vec3f gFieldLastPos[24];
s32 gFieldD_80095850[13];

// Stand-ins (doubled field hooks): the console's field of 12 cars. Slots
// past it share one spare wreck-order word.
s32 Port_SkipIntros(void) { return 0; }
s32 Port_FieldExtraCars(s32) { return 0; }
s32 Port_FieldCarType(s32 type) { return type; }
void Port_Field0SetCarType(s32 slot, s32 type) {
    if (slot >= 0 && slot < 24) gFieldCarIds[slot] = type;
    if (slot >= 0 && slot < 12) Port_Wr32(reinterpret_cast<u8*>(uintptr_t(0x800D1C20u + 4u * u32(slot))), u32(type));
}
s32 Port_Field0CarSlot(Car*, s32 slot) { return slot; }
s32* Port_Field0WreckPlace(s32 slot) {
    static s32 spare;
    if (slot >= 0 && slot < 12) return reinterpret_cast<s32*>(uintptr_t(0x80095DF4u + 4u * u32(slot)));
    return &spare;
}
s32 Port_Field0Doubled(void) { return 0; }
void Port_FieldLoadDrivers(void) {}
void Port_FieldShowPlace(s32) {}
void Port_FieldSfxStopPair(SoundWorld*, s32) {}
s32 Port_FieldAnnounceCarsLeft(s32 left) { return left < 12; }

// Stand-in (profiler): never samples.
#include "port/src/profile.h"
void Port_ProfileStart(void) {}

// Stand-in for the SDL GPU backend: no GPU swapchain yet, so nothing is shown
// and no interval is applied.
#include "port/fast3d/gfx_sdlgpu.h"
void gfx_sdlgpu_swap(void) {}
bool gfx_sdlgpu_set_swap_interval(int) { return false; }

