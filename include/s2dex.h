// S2DEX2 records the game writes and the renderer reads, in the console's
// layout (pointer fields are 32-bit N64 addresses).
#pragma once
#include <cstddef>
#include "types.h"

// The background object in its unscaled form: the first 28 bytes are shared
// with the scaled form; the six TMEM load parameters follow.
struct uObjBg {
    u16 imageX;      // 0x00 u10.5
    u16 imageW;      // 0x02 u10.2
    s16 frameX;      // 0x04 s10.2
    u16 frameW;      // 0x06 u10.2
    u16 imageY;      // 0x08 u10.5
    u16 imageH;      // 0x0A u10.2
    s16 frameY;      // 0x0C s10.2
    u16 frameH;      // 0x0E u10.2
    u32 imagePtr;    // 0x10 texture address
    u16 imageLoad;   // 0x14 0x0033 block loading, 0xFFF4 tile loading
    u8 imageFmt;     // 0x16
    u8 imageSiz;     // 0x17
    u16 imagePal;    // 0x18
    u16 imageFlip;   // 0x1A
    u16 tmemW;       // 0x1C
    u16 tmemH;       // 0x1E
    u16 tmemLoadSH;  // 0x20
    u16 tmemLoadTH;  // 0x22
    u16 tmemSizeW;   // 0x24
    u16 tmemSize;    // 0x26
};
static_assert(sizeof(uObjBg) == 40);
static_assert(offsetof(uObjBg, imagePtr) == 0x10 && offsetof(uObjBg, imageLoad) == 0x14 &&
              offsetof(uObjBg, tmemW) == 0x1C && offsetof(uObjBg, tmemSize) == 0x26);

enum : u16 { G_BGLT_LOADBLOCK = 0x0033, G_BGLT_LOADTILE = 0xFFF4 };

// ---- The 2D objects the game's UI writes: sprite, 2D matrix, texture and
// palette loads (24 bytes each), and the scaled form of the background ----
struct uObjSprite {
    s16 objX;         // 0x00 s10.2 screen x of the top-left
    u16 scaleW;       // 0x02 u5.10, 1024 = 1.0
    u16 imageW;       // 0x04 u10.5 texels
    u16 paddingX;     // 0x06
    s16 objY;         // 0x08 s10.2
    u16 scaleH;       // 0x0A u5.10
    u16 imageH;       // 0x0C u10.5
    u16 paddingY;     // 0x0E
    u16 imageStride;  // 0x10 texture line in 64-bit words
    u16 imageAdrs;    // 0x12 start in TMEM, 64-bit words
    u8 imageFmt;      // 0x14
    u8 imageSiz;      // 0x15
    u8 imagePal;      // 0x16
    u8 imageFlags;    // 0x17
};
static_assert(sizeof(uObjSprite) == 24 && offsetof(uObjSprite, objY) == 0x08 &&
              offsetof(uObjSprite, imageStride) == 0x10 && offsetof(uObjSprite, imageFlags) == 0x17);

struct uObjMtx {
    s32 A, B, C, D;   // 0x00 s15.16
    s16 X, Y;         // 0x10 s10.2 screen position
    u16 BaseScaleX;   // 0x14 u5.10
    u16 BaseScaleY;   // 0x16
};
static_assert(sizeof(uObjMtx) == 24 && offsetof(uObjMtx, X) == 0x10 && offsetof(uObjMtx, BaseScaleY) == 0x16);

// One record for the three load forms, told apart by type: block (tmem,
// tsize, tline), tile (tmem, twidth, theight), palette (phead, pnum, zero).
struct uObjTxtr {
    u32 type;    // 0x00
    u32 image;   // 0x04
    u16 w8;      // 0x08 tmem / phead
    u16 w10;     // 0x0A tsize / twidth / pnum
    u16 w12;     // 0x0C tline / theight / zero
    u16 sid;     // 0x0E
    u32 flag;    // 0x10
    u32 mask;    // 0x14
};
static_assert(sizeof(uObjTxtr) == 24 && offsetof(uObjTxtr, sid) == 0x0E && offsetof(uObjTxtr, mask) == 0x14);

enum : u32 {
    G_OBJLT_TXTRBLOCK = 0x00001033u,
    G_OBJLT_TXTRTILE = 0x00FC1034u,
    G_OBJLT_TLUT = 0x00000030u,
};

// The scaled form of the background object: the first 28 bytes as uObjBg.
struct uObjScaleBg {
    u16 imageX, imageW;
    s16 frameX;
    u16 frameW, imageY, imageH;
    s16 frameY;
    u16 frameH;
    u32 imagePtr;
    u16 imageLoad;
    u8 imageFmt, imageSiz;
    u16 imagePal, imageFlip;
    u16 scaleW;      // 0x1C u5.10: frame size over image size
    u16 scaleH;      // 0x1E
    s32 imageYorig;  // 0x20 s20.5
    u8 padding[4];   // 0x24
};
static_assert(sizeof(uObjScaleBg) == 40 && offsetof(uObjScaleBg, scaleW) == 0x1C &&
              offsetof(uObjScaleBg, imageYorig) == 0x20);
