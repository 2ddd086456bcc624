/*
 * Turns cameras and view rectangles into display-list commands, and lays out the screen for one to
 * four players. View_SetupRace prepares a single view and the world scale; View_SetupSplitScreen
 * fills gSplitViews first and then the Renderer's views from it. Camera_BuildProjection and
 * Gfx_SetViewportScissor each take a list pointer and return the advanced one, so the caller must
 * go on from the returned pointer. Their matrices and viewports come from gParticlePool and go to
 * Gfx_FreeAfterFrame, because the commands carry addresses that are read after the list is built.
 */
#include "game/core/view.h"

#include "game/core/gfxtask.h"
#include "game/scene/camera_object.h"
#include "game/scene/track_scene.h"
#include "game/vehicle/trackmesh.h"
#include "port/game/hooks.h"
#include "src/pool/pool.h"

namespace {
inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
inline u32 addrOf(const void* p) { return GamePtr<void>::toAddr(p); }

// A look-at view is undefined when the eye sits on the point it looks at.
void nudge(f32* eye, f32 at) {
    // Each axis is pushed apart on its own, and the result lands in the camera's stored eye, not
    // in a copy. An eye at 5.0 with the target at 5.005 is 0.005 away and becomes 5.015.
    f32 d = *eye - at;
    if (d < 0.0f) d = -d;
    if (d < 0.01f) *eye = at + 0.01f;
}

// 10.2 fixed point of a pixel coordinate, as the scissor command packs it.
inline u32 fx(f32 v) { return u32(s32(v * 4.0f)) & 0xFFF; }

// The low bound is tested first, so an empty range can return hi: clampTo(0, 0, -1) gives -1.
inline s32 clampTo(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

void Camera_Init(Camera* c, s32 kind) {
    c->proj = nullptr;
    c->modelView = nullptr;
    c->kind = kind;
    c->nearPlane = 8.0f;
    c->farPlane = 4096.0f;
    c->fovy = 50.0f;
    c->aspect = 4.0f / 3.0f;
    c->scale = 1.0f;
    // The two kinds share a union, so just the chosen one's part is filled; another kind leaves it
    // as it was.
    if (kind == kCameraFixed) {
        guMtxIdentF(c->view);
    } else if (kind == kCameraLookAt) {
        ModelInst_Init(&c->look.eye, nullptr);
        c->look.at = Vec3f{0.0f, 0.0f, 0.0f};
        c->look.up = Vec3f{0.0f, 1.0f, 0.0f};
    }
}

Gfx* Camera_BuildProjection(Gfx* list, Camera* c) {
    // Both matrices are obtained before anything is written, so a failure leaves the list and the
    // camera's matrix pointers unchanged.
    Mtx* proj = static_cast<Mtx*>(Pool_Alloc(&gParticlePool));
    Mtx* mv = proj ? static_cast<Mtx*>(Pool_Alloc(&gParticlePool)) : nullptr;
    if (!mv) {
        // Nothing is drawn through this view this frame rather than through null.
        Pool_Free(&gParticlePool, proj);
        return list;
    }
    MtxF p, v;
    u16 norm = 0;
    guPerspectiveF(p, &norm, c->fovy, c->aspect, c->nearPlane, c->farPlane, c->scale);
    if (c->kind == kCameraFixed) {
        // View times projection goes into the one projection matrix, which is why the model-view
        // loaded below is an identity.
        guMtxCatF(c->view, p, p);
    } else if (c->kind == kCameraLookAt) {
        f32* eye = c->look.eye.pos;
        nudge(&eye[0], c->look.at.x);
        nudge(&eye[1], c->look.at.y);
        nudge(&eye[2], c->look.at.z);
        Vec3f from{eye[0], eye[1], eye[2]};
        // Starts as the stored eye, so the look-at still has a position if the hook writes none.
        Vec3f used = from;
        Port_FreeCamEye(gViewIndex, &from, &c->look.at, &used);
        guLookAtF(v, used.x, used.y, used.z, c->look.at.x, c->look.at.y, c->look.at.z, c->look.up.x,
                  c->look.up.y, c->look.up.z);
        guMtxCatF(v, p, p);
    }
    guMtxF2L(p, proj);
    guMtxIdentF(v);
    guMtxF2L(v, mv);
    c->proj = proj;
    c->modelView = mv;
    list = put(list, 0xDA380007, addrOf(proj));  // G_MTX projection, load
    list = put(list, 0xDA380003, addrOf(mv));    // G_MTX model-view, load
    list = put(list, 0xDB0E0000, norm);          // G_MW_PERSPNORM
    list = put(list, 0xDB040004, 2);             // clip ratios
    list = put(list, 0xDB04000C, 2);
    // 0xFFFE is -2 in 16 bits, the opposite sides of the two ratios above.
    list = put(list, 0xDB040014, 0xFFFE);
    list = put(list, 0xDB04001C, 0xFFFE);
    Gfx_FreeAfterFrame(proj);
    Gfx_FreeAfterFrame(mv);
    return list;
}

void View_Init(View* v, s32 x, s32 y, s32 width, s32 height, s32 xScale, s32 yScale) {
    v->vp = nullptr;
    v->x = x, v->y = y;
    v->width = width, v->height = height;
    v->xScale = xScale, v->yScale = yScale;
}

Gfx* Gfx_SetViewportScissor(Gfx* list, View* v, Task* task) {
    Vp* vp = static_cast<Vp*>(Pool_Alloc(&gParticlePool));
    if (!vp) return list;
    // Half a size in quarter pixels is 2 * size, and the centre is 4 * x + 2 * width: x 160 and
    // width 160 give 960, which is pixel 240. Split views carry the full screen's scale, so they
    // show a cut-out around their centre, not a shrunken picture.
    vp->vscale[0] = s16(2 * v->xScale);
    vp->vscale[1] = s16(2 * v->yScale);
    vp->vscale[2] = 1023;
    vp->vscale[3] = 0;
    vp->vtrans[0] = s16(4 * v->x + 2 * v->width);
    vp->vtrans[1] = s16(4 * v->y + 2 * v->height);
    vp->vtrans[2] = 0;
    vp->vtrans[3] = 0;
    v->vp = vp;
    list = put(list, 0xDC080008, addrOf(vp));  // G_MOVEMEM G_MV_VIEWPORT
    s32 ulx = v->x, uly = v->y, lrx = v->x + v->width, lry = v->y + v->height;
    ViConfig* screen = task ? task->config.get() : nullptr;
    if (screen) {
        s32 w = screen->width, h = screen->height;
        ulx = clampTo(ulx, 0, w - 1);
        uly = clampTo(uly, 0, h - 1);
        lrx = clampTo(lrx, 0, w - 1);
        lry = clampTo(lry, 0, h - 1);
        // A screen size of 0 makes the upper bound -1, which clampTo returns and fx would pack as
        // 0xFFC.
        if (lrx < 0) lrx = 0;
        if (lry < 0) lry = 0;
    }
    list = put(list, 0xED000000 | fx(f32(ulx)) << 12 | fx(f32(uly)), fx(f32(lrx)) << 12 | fx(f32(lry)));
    Gfx_FreeAfterFrame(vp);
    return list;
}

// The scissor command is still written; a null task merely skips clamping it to the screen.
Gfx* Gfx_SetViewportNoClip(Gfx* list, View* v) { return Gfx_SetViewportScissor(list, v, nullptr); }

void View_SetupSplitScreen(Renderer* r, s32 views, u8 mirror) {
    if (views < 1 || views > 4) return;
    s32 w = r->config.width, h = r->config.height;
    s32 w2 = w / 2, h2 = h / 2;
    // Indexed by count, then by view: for two views on 320x240 the second row {0, 1, 2, 1} gives x
    // 0, y 120, width 320 and height 120.
    static constexpr s8 kRects[4][4][4] = {
        // In units of {x, y, width, height}: 0 the origin, 1 the half, 2 the whole.
        {{0, 0, 2, 2}},
        {{0, 0, 2, 1}, {0, 1, 2, 1}},
        {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}},
        {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}},
    };
    auto along = [](s8 unit, s32 whole, s32 half) { return unit == 2 ? whole : unit == 1 ? half : 0; };
    for (s32 i = 0; i < views; i++) {
        SplitView* row = &gSplitViews[i];
        row->zero[0] = row->zero[1] = row->zero[2] = 0;
        const s8* q = kRects[views - 1][i];
        row->x = s16(along(q[0], w, w2));
        row->y = s16(along(q[1], h, h2));
        row->width = s16(along(q[2], w, w2));
        row->height = s16(along(q[3], h, h2));
        row->xScale = s16(mirror ? -w : w);
        row->yScale = s16(h);
    }
    for (s32 i = 0; i < views; i++) {
        SplitView* row = &gSplitViews[i];
        View_Init(&r->views[i], row->x, row->y, row->width, row->height, row->xScale, row->yScale);
    }
}

void View_SetupRace(Renderer* r) {
    gViewCount = 1;
    TrackRender_Init();
    View_SetupSplitScreen(r, 1, gRaceSetupMirror);
    r->frameIndex = 0;
    // No rotation or offset, just the inverse of the track scale: a scale of 4 gives 0.25.
    guPosition(&gWorldScaleMtx, 0.0f, 0.0f, 0.0f, 1.0f / Track_GetScale(), 0.0f, 0.0f, 0.0f);
}

void View_FreeRace(void) { TrackRender_Free(); }

void Camera_NextView(void* camObj) { Camera_CycleView(static_cast<CameraObject*>(camObj)); }
void* Camera_CreateObject(PlayerSlot* slot) { return Obj_Create(slot); }
void Camera_FreeObject(void* camObj) { CameraObject_Free(static_cast<CameraObject*>(camObj)); }
void Camera_AddAllObjects(ObjList* list) { CameraObject_AddAll(list); }
void Camera_StepChase(void* camObj) { Camera_UpdateChase(static_cast<CameraObject*>(camObj)); }

void CameraObject_SetEyeTarget(void* camObj, f32 ex, f32 ey, f32 ez, f32 tx, f32 ty, f32 tz) {
    // The offsets reach into the camera's look-at part: 0x0C + 0x2C is the eye and 0x0C + 0x48 the
    // target. The camera must therefore be of the look-at kind; its up vector is left alone.
    u8* o = static_cast<u8*>(camObj);
    *reinterpret_cast<Vec3f*>(o + kCamObjEye) = Vec3f{ex, ey, ez};
    *reinterpret_cast<Vec3f*>(o + kCamObjAt) = Vec3f{tx, ty, tz};
}
