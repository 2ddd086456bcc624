// The sun's lens flare: five sprites along the screen line from the sun
// through the view's centre, growing and brightening as the sun nears the
// centre and fading in and out with the line of sight, and a white wash
// over the view near the centre. One or two views only.
#pragma once
#include <cstddef>

#include "game/core/bg.h"
#include "game/core/view.h"
#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

// The flare resource, hung on the race.
struct LensFlare {
    Vec3f sun;     // 0x00 world position
    s32 infoId;    // 0x0C the info record's resource id
    Bg bg;         // 0x10 the sprite as a scaled background (flags 1: scaled)
};
static_assert(sizeof(LensFlare) == 104 && offsetof(LensFlare, bg) == 0x10);

struct FlareSprite {
    f32 position;  // 0 at the sun, 1 at the view's centre
    f32 size;      // a fraction of half the view's width
    u8 r, g, b, a;
};
static_assert(sizeof(FlareSprite) == 12);

// The info resource's fields (32-bit words).
enum : u32 { kFlareInfoImage = 0x08, kFlareInfoWidth = 0x0C, kFlareInfoHeight = 0x10, kFlareInfoFormat = 0x14,
             kFlareInfoSize = 0x18, kFlareInfoBytes = 0x1C };

enum : s32 { kFlareSpriteCount = 5 };
// kFlareConsts, in order.
enum : s32 { kFlareLimit, kFlareFadeOut, kFlareFadeIn, kFlareCeiling, kFlareEdge1, kFlareEdge2, kFlareSize1,
             kFlareSize2, kFlareSize3, kFlareConstCount };

GMOR_DECLARE_GLOBAL(FlareSprite[kFlareSpriteCount], kFlareSprites);
GMOR_DECLARE_GLOBAL(f32[4], gLensFlareIntensity);
GMOR_DECLARE_GLOBAL(f64[kFlareConstCount], kFlareConsts);

// The resource loader: loads the flare, its image, hangs it on the race.
// Returns 0 (the race holds the flare).
void* LensFlare_Load(s32 id);
s32 LensFlare_Free(void* flare);
Gfx* Gfx_DrawLensFlare(Gfx* gfx, Camera* camera, View* view, s32 viewport);
