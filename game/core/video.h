// Screen set-ups: a ViConfig holds a video-interface mode from the game
// data's mode table with its features, scale and the sizes derived from
// them; applying one and swapping framebuffers go through the N64
// video-interface calls.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

struct OSViMode {
    u8 bytes[80];
};
static_assert(sizeof(OSViMode) == 80);

struct ViConfig {
    OSViMode mode;     // 0x00
    u32 features;      // 0x50
    f32 xScale;        // 0x54
    f32 yScale;        // 0x58
    s32 width;         // 0x5C
    s32 height;        // 0x60
    s32 bytesPerRow;   // 0x64
    s32 widthFactor;   // 0x68 base width / 320
    s32 heightFactor;  // 0x6C base height / 240
    u8 colour32;       // 0x70
    u8 bytesPerPixel;  // 0x71
    u8 pad72[2];
    u32 fbSize;        // 0x74
    u32 zbSize;        // 0x78
    u8 scissorMode;    // 0x7C
    u8 blank;          // 0x7D
    u8 pad7E[2];
};
static_assert(sizeof(ViConfig) == 128 && offsetof(ViConfig, features) == 0x50 &&
              offsetof(ViConfig, width) == 0x5C && offsetof(ViConfig, colour32) == 0x70 &&
              offsetof(ViConfig, fbSize) == 0x74 && offsetof(ViConfig, scissorMode) == 0x7C &&
              offsetof(ViConfig, blank) == 0x7D);

enum : s32 { kViModesPerStandard = 14 };

GMOR_DECLARE_GLOBAL(OSViMode[3 * kViModesPerStandard], gViModeTable);
GMOR_DECLARE_GLOBAL(s32[2], gViResolutionOffsets);
GMOR_DECLARE_GLOBAL(s32[2], gViBaseWidths);
GMOR_DECLARE_GLOBAL(s32[2], gViBaseHeights);
GMOR_DECLARE_GLOBAL(GamePtr<ViConfig>, gViCurrentConfig);
GMOR_DECLARE_GLOBAL(s32, gViManagerStarted);
GMOR_DECLARE_GLOBAL(ViConfig, gViConfig);
GMOR_DECLARE_GLOBAL(ViConfig, gViHangConfig);

struct Task;

void Video_SetMode(ViConfig* c, s32 standard, s32 resolution, s32 aa, s32 field, s32 colour32,
                   s32 gamma, s32 gammaDither, s32 divot, s32 ditherFilter, f32 sx, f32 sy);
void Vi_InitConfig(ViConfig* c, u8 standard);
void Vi_ApplyConfig(ViConfig* c);
s32 Vi_InitManager(s32 skip);
void Vi_SwapBuffer(void* fb);
void* Vi_WaitSwap(void);
// The hang screen's set-up. Its framebuffer is allocated once and kept: it is
// set up again at every retrace while a task stays out.
Task* Fb_CreateContext(Task* out);
void Video_StopHook(void);
// Drops the kept hang framebuffer (the heap it came from was made anew).
void Fb_ForgetHangFramebuffer(void);
