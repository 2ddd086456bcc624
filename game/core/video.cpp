/*
 * Fills display configurations, sends them to the video interface and swaps framebuffers.
 * Video_SetMode or Vi_InitConfig prepares a ViConfig, Vi_ApplyConfig makes it current, and
 * Vi_SwapBuffer queues a picture and lifts the black. Fb_CreateContext runs that whole path for
 * the hang screen, with a framebuffer kept between calls.
 */
#include "game/core/video.h"

#include "game/core/gfxtask.h"
#include "port/src/os.h"
#include "port/src/os_hw.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"

#include <cstring>

namespace {
void* sHangFramebuffer;  // the hang screen's, kept once allocated
}

void Video_SetMode(ViConfig* c, s32 standard, s32 resolution, s32 aa, s32 field, s32 colour32,
                   s32 gamma, s32 gammaDither, s32 divot, s32 ditherFilter, f32 sx, f32 sy) {
    // The flags are table offsets here, so each must be 0 or 1: colour32 = 1, aa = 0, field = 1
    // adds 5.
    s32 entry = standard * kViModesPerStandard + gViResolutionOffsets[resolution] + 4 * colour32 +
                2 * aa + field;
    c->mode = gViModeTable[entry];
    if (resolution == 1) {
        u32* w = reinterpret_cast<u32*>(c->mode.bytes);
        w[2] = 640;    // width register
        w[8] = 1024;   // x-scale register
        w[10] = 1280;  // first field's origin
    }
    c->features = (gamma ? 1u : 2u) | (gammaDither ? 4u : 8u) | (divot ? 0x10u : 0x20u) |
                  (ditherFilter ? 0x40u : 0u);
    c->xScale = sx;
    c->yScale = sy;
    c->colour32 = u8(colour32);
    s32 baseW = gViBaseWidths[resolution];
    s32 baseH = gViBaseHeights[resolution];
    c->width = Math_TruncS32(f32(baseW) * sx);
    c->height = Math_TruncS32(f32(baseH) * (sy / sx));
    c->bytesPerPixel = colour32 ? 4 : 2;
    c->bytesPerRow = c->width * c->bytesPerPixel;
    c->fbSize = u32(c->width * c->bytesPerPixel * c->height);
    c->zbSize = u32(c->width * c->height * 2);
    // Whole multiples of 320 x 240 taken from the unscaled base size, so sx and sy do not change
    // them.
    c->widthFactor = baseW / 320;
    c->heightFactor = baseH / 240;
    c->scissorMode = 0;
    c->blank = 0;
}

void Vi_InitConfig(ViConfig* c, u8 standard) {
    c->mode = gViModeTable[standard * kViModesPerStandard + gViResolutionOffsets[0]];
    c->features = 0;
    c->width = 0;
    c->height = 0;
    c->fbSize = 0;
    c->widthFactor = 0;
    c->heightFactor = 0;
    c->scissorMode = 0;
    // Sends Vi_ApplyConfig down its black path, which ignores the features and scales.
    c->blank = 1;
    c->xScale = 1.0f;
    c->yScale = 1.0f;
}

void Vi_ApplyConfig(ViConfig* c) {
    // Compares addresses, not contents: changing the current config in place does not send it
    // again.
    if (gViCurrentConfig.get() == c) return;
    osWritebackDCache(c, sizeof(ViConfig));
    if (c->blank) {
        osViSetMode(&c->mode);
        osViBlack(1);
    } else {
        osViBlack(0);
        osViSetMode(&c->mode);
        // Must follow osViSetMode, which puts the mode's own settings back.
        osViSetSpecialFeatures(c->features);
        osViSetXScale(c->xScale);
        osViSetYScale(c->yScale);
    }
    gViCurrentConfig = c;
}

// Returns 1 only from the call that creates the manager; skip marks it started, so later calls
// create none.
s32 Vi_InitManager(s32 skip) {
    if (skip) {
        gViManagerStarted = 1;
        return 0;
    }
    if (gViManagerStarted) return 0;
    osCreateViManager(254);
    gViManagerStarted = 1;
    return 1;
}

void Vi_SwapBuffer(void* fb) {
    osViSwapBuffer(fb);
    osViBlack(0);
}

void* Vi_WaitSwap(void) {
    while (osViGetCurrentFramebuffer() != osViGetNextFramebuffer()) Port_SafePoint();
    return osViGetCurrentFramebuffer();
}

Task* Fb_CreateContext(Task* out) {
    Video_SetMode(&gViHangConfig, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
    // Allocated once and kept: the screen is set up again at every retrace
    // while a task stays out, and must never land inside the live heap.
    void* fb = sHangFramebuffer;
    if (!fb) {
        fb = Mem_AllocAligned(320 * 240 * 2, 63, 0);
        // When the allocation fails, the last framebuffer, if any, stands in and is kept for later
        // calls.
        if (!fb) fb = gLastFramebuffer;
        sHangFramebuffer = fb;
    }
    if (!fb) return nullptr;
    memset(out, 0, sizeof(Task));
    Fb_InitContext(out, 0, &gViHangConfig, fb, nullptr);
    Task_SetFillColor(out, 0);
    gCurrentTask = out;
    gLastFramebuffer = fb;
    Vi_ApplyConfig(&gViHangConfig);
    Vi_SwapBuffer(fb);
    return out;
}

void Video_StopHook(void) {}

// Drops the pointer without freeing the block, so the next Fb_CreateContext allocates afresh.
void Fb_ForgetHangFramebuffer(void) { sHangFramebuffer = nullptr; }
