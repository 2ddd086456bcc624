/*
 * Places models and appends them to a display list. Setters store position, rotation and scale and
 * only mark the matrix out of date; the next draw that needs it builds it. Such a draw pushes the
 * matrix, emits the colour, adds the model's commands by call, copy or callback, and pops. A
 * matrix is never rewritten in place: a new item comes from gParticlePool and the old one goes to
 * Gfx_FreeAfterFrame.
 */
#include "game/core/model.h"

#include "game/core/gfx_walk.h"
#include "game/core/gfxtask.h"
#include "src/pool/pool.h"

namespace {
// Radians to the degrees the gu routines take.
constexpr f64 kRadToDeg = 57.29577957855229;

inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
inline u32 addrOf(const void* p) { return GamePtr<void>::toAddr(p); }

Gfx* emitColour(ModelInst* mi, Gfx* list) {
    // Shade fills red, green and blue and alpha the low byte: shade 0x80 with alpha 0xFF gives
    // 0x808080FF. A u8 shade cannot carry into the next byte.
    list = put(list, 0xFB000000, u32(mi->shade) * 0x01010100u + mi->alpha);  // G_SETENVCOLOR
    if (mi->flags & kInstXlu) {
        list = put(list, 0xE200001C, 0x0050007B);  // render mode: translucent surface
        list = put(list, 0xE2001E01, 3);            // alpha compare
    }
    return list;
}

// Brings the matrix up to date; false when there is still no matrix to draw with.
bool ensureMatrix(ModelInst* mi) {
    // When the build fails but an older matrix exists, the instance is still drawn, at its old
    // place.
    if ((mi->flags & kInstDirty) && ModelInst_BuildMatrix(mi)) mi->flags &= u8(~kInstDirty);
    return bool(mi->matrix);
}
}  // namespace

u16 Model_Init(Model* m, Gfx* list, CodeAddr<ModelInfoFn> info, CodeAddr<ModelDrawFn> draw) {
    m->list = list;
    m->infoFn = info;
    m->drawFn = draw;
    m->numCommands = list ? u16(Gfx_CountCommandKind(list, kGfxWalkLevels, 0)) : 0;
    m->infoOut1 = 0;
    m->infoOut2 = 0;
    m->info = info ? info(0, &m->infoOut1, &m->infoOut2) : 0;
    return m->info;
}

u16 ModelInst_Init(ModelInst* mi, Model* m) {
    mi->model = m;
    // An old matrix is forgotten here, not queued, so an instance already in use must go through
    // ModelInst_Free first.
    mi->matrix = nullptr;
    mi->flags = kInstDirty;
    mi->alpha = 255;
    mi->shade = 0;
    for (int i = 0; i < 3; i++) mi->pos[i] = mi->rot[i] = 0.0f;
    mi->scale = 1.0f;
    return m ? m->info : 0;
}

void ModelInst_Create(ModelInst** out, Model* m, ModelInst* mi, Gfx* list, CodeAddr<ModelInfoFn> info,
                      CodeAddr<ModelDrawFn> draw, f32 scale) {
    Model_Init(m, list, info, draw);
    ModelInst_Init(mi, m);
    ModelInst_SetScale(mi, scale);
    *out = mi;
}

void ModelInst_Free(ModelInst* mi) {
    if (mi->matrix) Gfx_FreeAfterFrame(mi->matrix);
    mi->matrix = nullptr;
    mi->model = nullptr;
}

void ModelInst_SetPos(ModelInst* mi, f32 x, f32 y, f32 z) {
    mi->pos[0] = x, mi->pos[1] = y, mi->pos[2] = z;
    mi->flags |= kInstDirty;
}
void ModelInst_SetRot(ModelInst* mi, f32 x, f32 y, f32 z) {
    mi->rot[0] = x, mi->rot[1] = y, mi->rot[2] = z;
    mi->flags |= kInstDirty;
}
void ModelInst_SetScale(ModelInst* mi, f32 s) {
    mi->scale = s;
    mi->flags |= kInstDirty;
}
void ModelInst_SetXlu(ModelInst* mi) { mi->flags |= kInstXlu; }
void ModelInst_ClearXlu(ModelInst* mi) { mi->flags &= u8(~kInstXlu); }
// Alpha and shade are not in the matrix but emitted at each draw, so they need no out-of-date
// flag.
void ModelInst_SetAlpha(ModelInst* mi, u8 a) { mi->alpha = a; }
void ModelInst_SetShade(ModelInst* mi, u8 s) { mi->shade = s; }

// pos, rot and scale stay as they were, so after the next setter that marks the instance out of
// date, a matrix built from them replaces mf.
void ModelInst_SetMatrix(ModelInst* mi, MtxF mf) {
    Mtx* m = static_cast<Mtx*>(Pool_Alloc(&gParticlePool));
    if (!m) return;
    // The old matrix may still be named by this frame's list: it goes after the frame.
    if (mi->matrix) Gfx_FreeAfterFrame(mi->matrix);
    guMtxF2L(mf, m);
    mi->matrix = m;
    mi->flags &= u8(~kInstDirty);
}

s32 ModelInst_BuildMatrix(ModelInst* mi) {
    Mtx* m = static_cast<Mtx*>(Pool_Alloc(&gParticlePool));
    if (!m) return 0;
    if (mi->matrix) Gfx_FreeAfterFrame(mi->matrix);
    MtxF acc, step;
    guMtxIdentF(acc);
    // Each step acts after those already in acc: at scale 2 and x position 10, an unturned point
    // at x 1 lands at 12, not 22.
    f32 s = mi->scale;
    guScaleF(step, s, s, s);
    guMtxCatF(acc, step, acc);
    guRotateF(step, f32(mi->rot[1] * kRadToDeg), 0.0f, 1.0f, 0.0f);
    guMtxCatF(acc, step, acc);
    // The middle angle is 0 because the turn about y is already in acc; giving it here would put
    // it after the turn about x.
    guRotateRPYF(step, f32(mi->rot[0] * kRadToDeg), 0.0f, f32(mi->rot[2] * kRadToDeg));
    guMtxCatF(acc, step, acc);
    guTranslateF(step, mi->pos[0], mi->pos[1], mi->pos[2]);
    guMtxCatF(acc, step, acc);
    guMtxF2L(acc, m);
    mi->matrix = m;
    return 1;
}

void ModelInst_UpdateMatrix(ModelInst* mi) {
    if ((mi->flags & kInstDirty) && ModelInst_BuildMatrix(mi)) mi->flags &= u8(~kInstDirty);
}

Gfx* Model_Draw(ModelInst* mi, Gfx* list) {
    Model* m = mi->model;
    if (!m || !m->list) return list;
    if (!ensureMatrix(mi)) return list;
    list = put(list, 0xDA380000, addrOf(mi->matrix));  // G_MTX model-view, multiply, push
    list = emitColour(mi, list);
    list = put(list, kGfxDl, m->list.addr);
    return put(list, kGfxPopMtxW0, kGfxPopMtxW1);
}

Gfx* Particle_Draw(ModelInst* mi, Gfx* list, s32 kind, s32* count) {
    Model* m = mi->model;
    if (!m || !m->list) return list;
    if (!ensureMatrix(mi)) return list;
    list = put(list, 0xDA380000, addrOf(mi->matrix));
    list = emitColour(mi, list);
    // The copy goes into the caller's list, which needs room for all copied commands, where
    // Model_Draw writes only four, or six when translucent.
    list = Gfx_CopyDisplayList(list, m->list, kGfxWalkLevels, kind, count);
    return put(list, kGfxPopMtxW0, kGfxPopMtxW1);
}

Gfx* ModelInst_EmitColour(ModelInst* mi, Gfx* list) { return emitColour(mi, list); }

Gfx* ModelInst_DrawCallback(ModelInst* mi, Gfx* list, s32 frame, u32 user) {
    Model* m = mi->model;
    if (!m || !m->drawFn) return list;
    if (!ensureMatrix(mi)) return list;
    list = put(list, 0xDA380000, addrOf(mi->matrix));
    list = emitColour(mi, list);
    list = m->drawFn(frame, list, user, -1);
    return put(list, kGfxPopMtxW0, kGfxPopMtxW1);
}

Gfx* ModelInst_CallDraw(ModelInst* mi, Gfx* list, s32 frame, u32 user, s32 arg) {
    Model* m = mi->model;
    // No matrix is pushed, so the callback draws under the one already current; the colour is
    // written even without a callback.
    list = emitColour(mi, list);
    return m && m->drawFn ? m->drawFn(frame, list, user, arg) : list;
}

void Model_StartHook(void) {}
void Model_StopHook(void) {}
