// Backgrounds: pictures larger than texture memory, drawn by the S2DEX2
// microcode itself (G_BG_COPY in copy mode) or cut by the game into tiles
// that each fit texture memory (a load and a texture rectangle per tile),
// with scaling, clipping at the screen's top and left, primitive depth and
// alpha. Game main thread only.
#pragma once
#include <cstddef>
#include "game/core/sprite.h"
#include "game_addr.h"
#include "s2dex.h"
#include "types.h"
#include "ultra64.h"

enum : u32 {
    kBgScaled = 1u << 0,
    kBgPalette = 1u << 1,
    kBgFixedDepth = 1u << 2,
    kBgAlpha = 1u << 3,
};

struct Bg {
    union {
        uObjBg bg;         // 0x00 unscaled form (load parameters)
        uObjScaleBg sbg;   // 0x00 scaled form
    };
    uObjTxtr tlut;         // 0x28 palette load
    s32 flags;             // 0x40 kBgScaled, kBgPalette, kBgFixedDepth, kBgAlpha
    s32 z;                 // 0x44 primitive depth (low 16 bits)
    s32 dz;                // 0x48
    s32 alpha;             // 0x4C low 8 bits; 255 when off
    s32 texFilter;         // 0x50 stored, not read by Bg_Draw
    s32 objRenderMode;     // 0x54 stored, not read by Bg_Draw
};
static_assert(sizeof(Bg) == 88 && offsetof(Bg, tlut) == 0x28 && offsetof(Bg, flags) == 0x40 &&
              offsetof(Bg, alpha) == 0x4C && offsetof(Bg, objRenderMode) == 0x54);

// The unit scale of the game's data: both factors equal to it switch scaling off.
GMOR_DECLARE_GLOBAL(f64, kBgUnitScale);

// Commands per tile (seven for the load, three for the rectangle).
constexpr u32 kBgTileCommands = 10;

void Bg_Init(Bg* bg, BgImage* tex, SpritePalette* pal);
void Bg_SetScale(Bg* bg, f32 sx, f32 sy, s32 yorig);
// Frame position and size in pixels (w, h of 0 keep that side).
void Sprite_SetSize(Bg* bg, s32 x, s32 y, s32 w, s32 h);
void Bg_SetImageOrigin(Bg* bg, s32 x, s32 y);
void Bg_SetPrimDepth(Bg* bg, s32 z, s32 dz);
void Bg_ClearPrimDepth(Bg* bg);
void Bg_EnableAlpha(Bg* bg, s32 v);
void Bg_DisableAlpha(Bg* bg);
void Bg_SetAlphaValue(Bg* bg, s32 v);
void Bg_SetTexFilter(Bg* bg, s32 v);
void Bg_SetObjRenderMode(Bg* bg, s32 v);
// The exact number of commands Bg_Draw writes for this background and mode.
u32 Bg_DrawCommands(const Bg* bg, s32 mode);
// Writes the background; mode bit 0 skips the state set-up. A scaled
// background whose frame side or scale is 0 draws no tiles. Returns the
// advanced pointer.
Gfx* Bg_Draw(Bg* bg, Gfx* list, s32 mode);
