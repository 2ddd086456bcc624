// Drawable things: a Model names a display list and two callbacks; a
// ModelInst places one model (position, rotation, uniform scale, colour) and
// caches its fixed-point matrix in an item of the shared 64-byte pool. Every
// matrix an instance gives up is queued to be freed after the frame's task,
// so a display list already built keeps a valid matrix until it is drawn.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "src/libultra/gu.h"
#include "types.h"
#include "ultra64.h"

// info(0, &out1, &out2) gives the model's first u16.
using ModelInfoFn = u16(u32, u32*, u32*);
// draw(frame, list, user word, s32) appends the model and returns the new end.
using ModelDrawFn = Gfx*(s32, Gfx*, u32, s32);

struct Model {
    u16 info;                        // 0x00 result of the info callback
    u16 numCommands;                 // 0x02 drawing commands, through ten call levels
    u32 infoOut1;                    // 0x04
    u32 infoOut2;                    // 0x08
    GamePtr<Gfx> list;               // 0x0C
    CodeAddr<ModelInfoFn> infoFn;    // 0x10
    CodeAddr<ModelDrawFn> drawFn;    // 0x14
};
static_assert(sizeof(Model) == 24 && offsetof(Model, list) == 0x0C && offsetof(Model, drawFn) == 0x14);

enum : u8 { kInstDirty = 1, kInstXlu = 2 };

struct ModelInst {
    GamePtr<Model> model;  // 0x00 null after free
    GamePtr<Mtx> matrix;   // 0x04 a pool item, or null
    u8 flags;              // 0x08 kInstDirty, kInstXlu
    u8 alpha;              // 0x09
    u8 shade;              // 0x0A
    u8 pad0B;
    f32 pos[3];            // 0x0C
    f32 rot[3];            // 0x18 radians
    f32 scale;             // 0x24
};
static_assert(sizeof(ModelInst) == 40 && offsetof(ModelInst, flags) == 0x08 &&
              offsetof(ModelInst, pos) == 0x0C && offsetof(ModelInst, rot) == 0x18 &&
              offsetof(ModelInst, scale) == 0x24);

// Stores the list and callbacks, counts the list's commands and returns the
// info callback's result (0 without one).
u16 Model_Init(Model* m, Gfx* list, CodeAddr<ModelInfoFn> info, CodeAddr<ModelDrawFn> draw);
// Matrix none and out of date, alpha 255, shade 0, at the origin unrotated,
// scale 1. Returns the model's first u16, 0 for a null model.
u16 ModelInst_Init(ModelInst* mi, Model* m);
void ModelInst_Create(ModelInst** out, Model* m, ModelInst* mi, Gfx* list, CodeAddr<ModelInfoFn> info,
                      CodeAddr<ModelDrawFn> draw, f32 scale);
// Queues the matrix (once) for after the frame and nulls model and matrix.
void ModelInst_Free(ModelInst* mi);
void ModelInst_SetPos(ModelInst* mi, f32 x, f32 y, f32 z);
void ModelInst_SetRot(ModelInst* mi, f32 x, f32 y, f32 z);
void ModelInst_SetScale(ModelInst* mi, f32 s);
void ModelInst_SetXlu(ModelInst* mi);
void ModelInst_ClearXlu(ModelInst* mi);
void ModelInst_SetAlpha(ModelInst* mi, u8 a);
void ModelInst_SetShade(ModelInst* mi, u8 s);
// A new pool matrix from mf; the old one is queued. With the pool empty the
// instance keeps its matrix and flags.
void ModelInst_SetMatrix(ModelInst* mi, MtxF mf);
// A new pool matrix: scaled, turned about y, rolled and turned about z, then
// translated. 1 built; 0 with the pool empty, when the old matrix and the
// out-of-date flag stay (the next draw tries again).
s32 ModelInst_BuildMatrix(ModelInst* mi);
void ModelInst_UpdateMatrix(ModelInst* mi);
// Appends the instance: matrix push, colour, translucent modes, the model's
// list, pop. Writes nothing without a list or without any matrix.
Gfx* Model_Draw(ModelInst* mi, Gfx* list);
// Model_Draw with the model's commands of one kind copied in place of the call.
Gfx* Particle_Draw(ModelInst* mi, Gfx* list, s32 kind, s32* count);
Gfx* ModelInst_EmitColour(ModelInst* mi, Gfx* list);
Gfx* ModelInst_DrawCallback(ModelInst* mi, Gfx* list, s32 frame, u32 user);
Gfx* ModelInst_CallDraw(ModelInst* mi, Gfx* list, s32 frame, u32 user, s32 arg);
// The model module's start and stop at a scene's start and end: nothing to do.
void Model_StartHook(void);
void Model_StopHook(void);
