// 2D pictures through the S2DEX2 microcode: a Sprite bundles a sprite object,
// a 2D matrix, a texture-load and a palette-load object (each 24 bytes,
// 64-byte aligned, in game memory, read back by the renderer) with the state
// the game adds (draw mode, primitive depth, alpha). Also the switch of the
// RSP between F3DEX2 and S2DEX2 around the UI. Game main thread only.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "s2dex.h"
#include "types.h"
#include "ultra64.h"

// A texture as the UI's slots describe it (also the font and background
// source description).
struct BgImage {
    GamePtr<u8> image;  // 0x00 the loaded texture data
    s32 fmt;            // 0x04 N64 image format
    s32 siz;            // 0x08 texel size code: 2 16-bit, 3 32-bit
    s32 width;          // 0x0C texels
    s32 height;         // 0x10
    s32 load;           // 0x14 G_OBJLT_TXTRTILE (sprites) or G_BGLT_LOADTILE (backgrounds)
};
static_assert(sizeof(BgImage) == 24 && offsetof(BgImage, load) == 0x14);

enum : u32 {
    kSpriteFixedDepth = 1u << 2,
    kSpriteAlpha = 1u << 3,
};

struct Sprite {
    s32 mode;                  // 0x00 low 2 bits: 3 sprite, 1 rotated rectangle, 0/2 rectangle
    u32 flags;                 // 0x04 kSpriteFixedDepth, kSpriteAlpha
    s32 z;                     // 0x08 primitive depth (low 16 bits)
    s32 dz;                    // 0x0C primitive depth delta (low 16 bits)
    s32 alpha;                 // 0x10 low 8 bits; 255 when alpha is off
    GamePtr<uObjSprite> obj;   // 0x14
    GamePtr<uObjMtx> mtx;      // 0x18
    GamePtr<uObjTxtr> txtr;    // 0x1C texture load
    GamePtr<uObjTxtr> tlut;    // 0x20 palette load
};
static_assert(sizeof(Sprite) == 36 && offsetof(Sprite, obj) == 0x14 && offsetof(Sprite, tlut) == 0x20);

// A palette to load: image address, first entry, entry count.
struct SpritePalette {
    u32 image;
    s32 first;
    s32 count;
};
static_assert(sizeof(SpritePalette) == 12);

// The microcode switch: the UI sets both at every scene start.
GMOR_DECLARE_GLOBAL(u8, gGfxUcodeLoadFlag);
GMOR_DECLARE_GLOBAL(u8, gGfxUcodeRestoreFlag);

// The physical addresses the list names for the two microcodes.
enum : u32 {
    kS2dex2UcodeText = 0x0007D050u,
    kS2dex2UcodeData = 0x000B7980u,
    kF3dex2UcodeText = 0x0007BCC0u,
    kF3dex2UcodeData = 0x000B7560u,
};
// The most commands Sprite_Draw writes.
constexpr u32 kSpriteDrawCommands = 14;

// A Sprite and its four objects, all 64-byte aligned and zeroed; null (and
// nothing kept) when any allocation fails.
Sprite* Sprite_Create(void);
// A Sprite whose four object pointers are null; null when it cannot be had.
Sprite* Sprite_CreateEmpty(void);
// Frees the objects that are there, then the Sprite; null is ignored.
void Sprite_Destroy(Sprite* s);
void Sprite_FreeObj(void* obj);
void Sprite_NewObjSprite(Sprite* s, BgImage* tex);
void Sprite_NewMtx(Sprite* s);
void Sprite_NewTxtr(Sprite* s, BgImage* tex);
void Sprite_NewTlut(Sprite* s, SpritePalette* pal);
// Mode and all four objects from the texture (and the palette or null).
void Sprite2D_InitObjs(Sprite* s, s32 mode, BgImage* tex, SpritePalette* pal);
void Sprite_InitObjSprite(Sprite* s, BgImage* tex);
void Sprite_InitMtx(Sprite* s);
// Leaves the object as it was for a load type other than block or tile.
void Sprite_InitTxtr(Sprite* s, BgImage* tex);
void Sprite_InitTlut(Sprite* s, SpritePalette* pal);
// Mode and the four object pointers (the copy shares the objects).
Sprite* Sprite_CopyRefs(Sprite* dst, Sprite* src);
// Mode and the contents of the four objects, into dst's own objects.
Sprite* Obj_Copy(Sprite* dst, Sprite* src);

void Sprite_SetPos(Sprite* s, s32 x, s32 y);
void Sprite_SetPosF(Sprite* s, f32 x, f32 y);
void Sprite_SetScale(Sprite* s, s32 sx, s32 sy);
void Sprite_SetScaleF(Sprite* s, f32 sx, f32 sy);
void Sprite_SetMtxPos(Sprite* s, s32 x, s32 y);
void Sprite_SetMtxPosF(Sprite* s, f32 x, f32 y);
void Sprite_SetMtx(Sprite* s, s32 a, s32 b, s32 c, s32 d);
void Sprite_SetMtxF(Sprite* s, f32 a, f32 b, f32 c, f32 d);
void Sprite_SetBaseScale(Sprite* s, s32 bx, s32 by);
void Sprite_SetBaseScaleF(Sprite* s, f32 sx, f32 sy);
void Sprite_SetBaseScaleX(Sprite* s, s32 b);
void Sprite_SetBaseScaleY(Sprite* s, s32 b);
void Sprite_SetBaseScaleXF(Sprite* s, f32 v);
void Sprite_SetBaseScaleYF(Sprite* s, f32 v);
// Folds in the base scales the matrix holds when it is set; a base scale of
// 0 gives the console divider's result instead of a trap.
void Sprite_SetRotation(Sprite* s, u16 angle);
void Sprite_SetRotationF(Sprite* s, f32 radians);
// Moves the object left and up by the fraction (s15.16) of its drawn size.
void Sprite_SetAnchor(Sprite* s, s32 ax, s32 ay);
void Sprite_SetAnchorF(Sprite* s, f32 ax, f32 ay);
void Sprite_SetSubImage(Sprite* s, s32 x, s32 y, s32 w, s32 h);
void Sprite_SetImageFlags(Sprite* s, s32 v);
void Sprite_SetPrimDepth(Sprite* s, s32 z, s32 dz);
void Sprite_ClearPrimDepth(Sprite* s);
void Sprite_EnableAlpha(Sprite* s, s32 v);
void Sprite_DisableAlpha(Sprite* s);
void Sprite_SetAlphaValue(Sprite* s, s32 v);
// Small stores: three words at the start of a record; four words at offsets
// 20, 24, 28 and 32; one word.
void Sprite_Store3(void* rec, u32 a, u32 b, u32 c);
void Sprite_Store4(void* rec, u32 a, u32 b, u32 c, u32 d);
void Sprite_Store1(void* rec, u32 a);

// Writes the sprite's commands (at most kSpriteDrawCommands); returns the
// advanced pointer.
Gfx* Sprite_Draw(Sprite* s, Gfx* list);
// Load flag = restore flag = (v == 0).
void Gfx_SetUcodeSwap(s32 v);
// The 2D set-up (at most 10 commands), switching to S2DEX2 when the load flag is set.
Gfx* Gfx_SetupRenderModes(Gfx* list);
// Back to F3DEX2 (2 commands) when the restore flag is set; else nothing.
Gfx* Gfx_RestoreF3dexUcode(Gfx* list);
constexpr u32 kSetupRenderModesCommands = 10;
constexpr u32 kRestoreUcodeCommands = 2;

// One command; returns the pointer after it.
inline Gfx* Gfx_Put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
