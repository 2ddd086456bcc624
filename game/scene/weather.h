// The atmosphere of the sky and the camera: rain on track 10 (90 drops in a
// box of their own that moves against the camera, drawn four times around a
// point ahead of the eye) and lightning (the sky's primitive colour flashes
// white and fades back in ten frames; thunder follows after a random delay).
#pragma once
#include <cstddef>

#include "game/core/view.h"
#include "game/scene/particles.h"
#include "game/scene/track_scene.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/heap/heap.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

// The rain: a particle system's head (the drops) with two buffers of its own.
struct Weather {
    ParticleList list;         // 0x00 the drops
    ParticleList list2;        // 0x08
    s32 type;                  // 0x10 draw type (1, billboards)
    u32 image;                 // 0x14 the drop texture
    s32 format;                // 0x18
    s32 texelSize;             // 0x1C
    s32 tileWidth;             // 0x20
    s32 tileHeight;            // 0x24
    s32 stripFrames;           // 0x28
    GamePtr<Gfx> buffers[2];   // 0x2C by frame
    HeapBlock blocks[2];       // 0x34
    u8 frame;                  // 0x44 the buffer of this frame
    s8 weatherType;            // 0x45 index into kWeatherTypes
    u8 pad46[2];
};
static_assert(sizeof(Weather) == 72 && offsetof(Weather, buffers) == 0x2C && offsetof(Weather, blocks) == 0x34 &&
              offsetof(Weather, frame) == 0x44 && offsetof(Weather, weatherType) == 0x45);

struct WeatherType {
    f32 distance;      // 0x00 ahead of the eye, where the drops are drawn
    f32 size;          // 0x04 drop size
    Vec3f velocity;    // 0x08 drop base velocity
    s8 drops;          // 0x14 90 once the rain starts
    u8 pad15[3];
};
static_assert(sizeof(WeatherType) == 24 && offsetof(WeatherType, drops) == 0x14);

// One step of the flash: the colour in bytes 0-2, copied to 4-6.
struct FlashColour {
    u8 r, g, b, pad03;
    u8 r2, g2, b2;
    u8 pad07[17];
};
static_assert(sizeof(FlashColour) == 24);

enum : s32 {
    kRainTrack = 10,
    kRainDrops = 90,
    kRainBufferBytes = (kRainDrops + 40) * 16,  // 2080
    kFlashSteps = 10,
    kThunderKind = 9,
};

GMOR_DECLARE_GLOBAL(Weather, gWeather);
GMOR_DECLARE_GLOBAL(WeatherType[2], kWeatherTypes);
GMOR_DECLARE_GLOBAL(u8, gWeatherOff);
GMOR_DECLARE_GLOBAL(u8, gWeatherSuppressed);
GMOR_DECLARE_GLOBAL(f32, gDropSpaceScale);
GMOR_DECLARE_GLOBAL(Vec3f, gDropBoxMax);
GMOR_DECLARE_GLOBAL(Vec3f, gDropBoxMin);
GMOR_DECLARE_GLOBAL(Camera, gRainCamera);
GMOR_DECLARE_GLOBAL(Mtx[4][2], gRainMtx);
GMOR_DECLARE_GLOBAL(Vec3f, kDropAccel);
GMOR_DECLARE_GLOBAL(s16, gLightningCountdown);
GMOR_DECLARE_GLOBAL(s8, gLightningStep);
GMOR_DECLARE_GLOBAL(s16, gThunderDelay);
GMOR_DECLARE_GLOBAL(FlashColour[kFlashSteps], gFlashColours);
GMOR_DECLARE_GLOBAL(s16[3], gFlashFadeSteps);
// gSkyData: game/scene/track_scene.h

// On track 10 only: starts the rain (its buffers, its 90 drops).
void Weather_Init(void);
void Weather_Free(void);
// Appends the rain of one view (12 commands), or nothing: no rain, the rain
// suppressed in the race, no projection, or a view other than the first
// (the drops move and their buffer flips once a frame, with the first view).
Gfx* Weather_Draw(Camera* camera, Gfx* gfx);
void Weather_Suppress(void);
void Weather_Unsuppress(void);
// One step of the lightning (once per view).
void Weather_UpdateLightning(Camera* camera);
