// The track scene pass: every viewport of a race frame begins with the sky
// (drawn behind everything at primitive depth, the camera recentred on the
// origin with its far clip pushed out) and the track under the world-scale
// matrix, then the moving textures' words and the track's ambient emitters.
// Also the track drawing's set-up and tear-down, the scene-kind and track
// scale queries and the viewports of depth-biased drawing. Game code, main
// thread only.
#pragma once
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

struct Camera;
struct Renderer;

GMOR_DECLARE_GLOBAL(s32, gRenderTrackId);             // 0-11, copied at render init
GMOR_DECLARE_GLOBAL(GamePtr<u8>, gSkyData);           // the sky resource's root record
GMOR_DECLARE_GLOBAL(u8, gTrackRenderReady);           // set by init, cleared by free
GMOR_DECLARE_GLOBAL(s32[12], kSkyResIds);             // sky resource per track (cart data)
GMOR_DECLARE_GLOBAL(u8[12], kTrackHasEmitters);       // per track: run the ambient emitters (cart data)
GMOR_DECLARE_GLOBAL(u32, gDrawSkyDome);               // cart data: the sky is drawn while non-zero
GMOR_DECLARE_GLOBAL(u32, gDrawWorld);                 // cart data: the track is drawn while non-zero

enum : u32 {
    kSkyListOffset = 0x20,     // the sky list's word in the sky resource's root record
    kSkyFarClip = 8192,
};

// Appends the sky and the track of one viewport (the first argument is not
// read); outside a race returns gfx unchanged. The camera comes back as it
// came, except that a far clip with a fraction loses it.
Gfx* Render_DrawSkyAndWorld(Renderer* renderer, Gfx* gfx, Camera* camera);
// At the race views' set-up (scene kind 2 only): track number, mesh
// pointers, the weather and the sky resource.
void TrackRender_Init(void);
// At the end of a scene: the track display object always; the weather and
// the sky only after an init.
void TrackRender_Free(void);
// The running scene's kind (0 start-up, 1 menus, 2 race).
s16 Game_GetMode(void);
// Called after every frame's submission; nothing to do.
void Render_EndFrameHook(void);
// The current view's viewport with a chosen depth (gfx + 1). Without a pool
// item the command is a G_NOOP.
Gfx* Gfx_SetViewport(Gfx* gfx, s32 zScale, s32 zTrans);
// The same with the depth scale of the frame's own viewport.
Gfx* Gfx_SetViewport2(Gfx* gfx, s32 zTrans);
