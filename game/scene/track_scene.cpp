#include "game/scene/track_scene.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "game/race/race.h"
#include "game/scene/particles.h"
#include "game/scene/weather.h"
#include "game/scene/tex_anim.h"
#include "game/scene/track_display.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/trackmesh.h"
#include "src/libc/convert.h"
#include "src/pool/pool.h"
#include "src/res.h"

namespace {
// The world-scale matrix as the RSP reads its address: physical, without
// the segment bits of KSEG0.
constexpr u32 kWorldScaleMtxPhys = GameAddr::gWorldScaleMtx & 0x1FFFFFFFu;

Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

bool inRace(void) {
    Game* g = gGame;
    return g && g->kind == kSceneRace;
}

Gfx* viewport(Gfx* gfx, s16 zScale, s16 wScale, s32 zTrans) {
    Vp* vp = static_cast<Vp*>(Pool_Alloc(&gParticlePool));
    if (!vp) return put(gfx, 0, 0);
    Renderer* r = gRenderer;
    const View& v = r->views[gViewIndex];
    s32 x = s16(v.x), y = s16(v.y);
    vp->vscale[0] = s16(v.xScale * 2);
    vp->vscale[1] = s16(v.yScale * 2);
    vp->vscale[2] = zScale;
    vp->vscale[3] = wScale;
    vp->vtrans[0] = s16(x * 4 + v.width * 2);
    vp->vtrans[1] = s16(y * 4 + v.height * 2);
    vp->vtrans[2] = s16(zTrans * 4);
    vp->vtrans[3] = 0;
    gfx = put(gfx, 0xDC080008, GamePtr<void>::toAddr(vp));
    Gfx_FreeAfterFrame(vp);
    return gfx;
}
}  // namespace

s16 Game_GetMode(void) { return gGame->kind; }

void Render_EndFrameHook(void) {}

Gfx* Render_DrawSkyAndWorld(Renderer*, Gfx* gfx, Camera* camera) {
    if (!inRace()) return gfx;
    const u8* mesh = reinterpret_cast<const u8*>(gTrackMesh.get());
    if (mesh && mesh[1]) Weather_UpdateLightning(camera);

    // The far clip travels as a whole number, as the game keeps it.
    s32 far = Math_TruncS32(f64(camera->farPlane));
    f32* eye = camera->look.eye.pos;
    Vec3f savedEye = {eye[0], eye[1], eye[2]};
    Vec3f savedAt = camera->look.at;
    eye[0] = 0.0f;
    eye[2] = 0.0f;
    camera->look.at.x -= savedEye.x;
    camera->look.at.z -= savedEye.z;

    gfx = put(gfx, 0xE2001D00, 0x00000004);  // depth source: primitive
    gfx = put(gfx, 0xEE000000, 0x7FFE0000);  // primitive depth 0x7FFE: behind everything
    camera->farPlane = f32(kSkyFarClip);
    gfx = Camera_BuildProjection(gfx, camera);
    gfx = put(gfx, 0xDA380000, kWorldScaleMtxPhys);
    if (gDrawSkyDome) {
        const u8* sky = gSkyData;
        // No sky resource: nothing to call (a call of address 0 would run
        // whatever lies there).
        if (sky) gfx = put(gfx, 0xDE000000, *reinterpret_cast<const u32*>(sky + kSkyListOffset));
    }

    camera->farPlane = f32(far);
    eye[0] = savedEye.x, eye[1] = savedEye.y, eye[2] = savedEye.z;
    camera->look.at = savedAt;
    gfx = Camera_BuildProjection(gfx, camera);
    gfx = put(gfx, 0xDA380000, kWorldScaleMtxPhys);
    gfx = put(gfx, 0xE2001D00, 0x00000000);  // depth source: pixel
    if (gDrawWorld) gfx = Track_DrawDisplayList(&gTrackDisplay, gfx);
    // The words change in place; the renderer reads them when this frame's
    // task runs, so the change shows in this frame.
    Tex_UpdateScrollAndAnim();
    gfx = put(gfx, 0xD8380002, 0x00000040);  // pop one matrix
    u32 track = u32(gRenderTrackId);
    if (track < 12 && kTrackHasEmitters[track]) gfx = Track_UpdateAmbientEmitters(gfx, camera);
    return gfx;
}

void TrackRender_Init(void) {
    if (!inRace()) return;
    Race* race = Race_Get();
    TrackRoot* root = race ? static_cast<TrackRoot*>(race->trackRoot) : nullptr;
    TrackCollisionMesh* mesh = root ? static_cast<TrackCollisionMesh*>(root->data) : nullptr;
    gRenderTrackId = gRaceSetupTrack;
    gTrackMesh = mesh;
    gTrackMeshGrid = mesh ? reinterpret_cast<u8*>(mesh) + 4 : nullptr;
    if (gRaceSetupGameType != 3) Weather_Init();
    u32 track = u32(gRenderTrackId);
    gSkyData = track < 12 ? static_cast<u8*>(Res_GetEnd(Res_Get(kSkyResIds[track]))) : nullptr;
    gTrackRenderReady = 1;
}

void TrackRender_Free(void) {
    Obj_FreeResources(&gTrackDisplay);
    if (!gTrackRenderReady) return;
    if (gRaceSetupGameType != 3) Weather_Free();
    u32 track = u32(gRenderTrackId);
    if (track < 12) Res_Release(kSkyResIds[track]);
    gTrackRenderReady = 0;
    gSkyData = nullptr;
}

Gfx* Gfx_SetViewport(Gfx* gfx, s32 zScale, s32 zTrans) { return viewport(gfx, s16(zScale * 4), 10, zTrans); }

Gfx* Gfx_SetViewport2(Gfx* gfx, s32 zTrans) { return viewport(gfx, 1023, 1, zTrans); }
