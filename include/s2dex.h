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
