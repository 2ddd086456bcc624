// Track props: the prop list's records, their prop models, their drawing,
// and the coarse object grid that props and trigger lines are entered in.
#include "game/core/objlist.h"
#include "game/race/props.h"
#include "game/race/track_object.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// This model's rows are enlarged by 1.4 in Track_LoadProps, after its collision centre is fixed.
enum : s32 { kPropScaledModelId = 51601 };

// The grid functions turn away a grid without columns or rows before they get here, because n = 0
// would turn a v of 5 into cell -1.
s32 clampCell(s32 v, s32 n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

// The coarse column and row of a point, clamped into the grid.
void cellOf(const TrackCollisionMesh* m, f32 x, f32 z, s32* col, s32* row) {
    *col = clampCell(Math_TruncS32((x - m->coarseOriginX) / m->coarseCellX), m->coarseW);
    *row = clampCell(Math_TruncS32((z - m->coarseOriginZ) / m->coarseCellZ), m->coarseH);
}

f32 clampF(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }

void scaleRows(Vec3f* rows, f32 k) {
    for (s32 i = 0; i < 3; i++) rows[i] = {rows[i].x * k, rows[i].y * k, rows[i].z * k};
}

}  // namespace

// Builds a prop model in two allocations: the resource block itself, and a separate record holding
// the drawable model and its root. On failure it frees what it has allocated and returns null, so
// a null result leaves nothing for the caller to free.
void* PropModel_Load(s32 id) {
    u32 size = Res_GetSize(id);
    // The model pointer at 0x30 is written into the loaded block, so a resource shorter than 52
    // bytes would be overrun.
    if (size < sizeof(PropModel)) {
        Port_Log("race: prop model %d is %u bytes, under the %u a prop model holds; its props are left out", id,
                 size, u32(sizeof(PropModel)));
        return nullptr;
    }
    PropModel* pm = static_cast<PropModel*>(Mem_AllocAligned(size, 63, 0));
    if (!pm) return nullptr;
    PropModelModel* mm = static_cast<PropModelModel*>(Mem_Alloc(sizeof(PropModelModel)));
    if (!mm) {
        Mem_Free(pm);
        return nullptr;
    }
    Res_Load(id, pm);
    // Twelve words cover 0x00 to 0x2F and stop just before the model pointer, which is filled in
    // below.
    Port_Convert(pm, 12, 4);
    __builtin_memset(mm, 0, sizeof *mm);
    pm->model = &mm->model;
    void* root = Res_GetEnd(Res_Get(pm->modelId));
    // The root is kept as a user word so that PropModel_Free can tell whether the model resource
    // was obtained.
    mm->root = root;
    Model_Init(&mm->model, Model_RootList(pm->modelId, root), CodeAddr<ModelInfoFn>(), CodeAddr<ModelDrawFn>());
    return pm;
}

void PropModel_Free(void* p) {
    PropModel* pm = static_cast<PropModel*>(p);
    if (!pm) return;
    // The model record and modelId are both reached through the prop model block, so that block is
    // freed last.
    PropModelModel* mm = reinterpret_cast<PropModelModel*>(pm->model.get());
    // A model resource that was never held is not released.
    if (mm && mm->root) Res_Release(pm->modelId);
    Mem_Free(mm);
    Mem_Free(pm);
}

// The record count is the size divided by 52 with any remainder dropped: 110 bytes give 2 props.
// The returned block holds only the records; the live props are a second allocation, kept in
// gProps and freed by Track_FreeProps.
void* Track_LoadProps(s32 id) {
    u32 size = Res_GetSize(id);
    s32 n = s32(size / sizeof(PropRecord));
    PropRecord* block = static_cast<PropRecord*>(Mem_AllocAligned(size ? size : 4, 63, 0));
    if (!block) return nullptr;
    Prop* props = n ? static_cast<Prop*>(Mem_Alloc(u32(n) * sizeof(Prop))) : nullptr;
    if (n && !props) {
        Port_Log("race: no room for the %d props of prop list %d; none placed", n, id);
        Mem_Free(block);
        return nullptr;
    }
    Res_Load(id, block);
    Port_Convert(block, size / 4, 4);
    gProps = props;
    gPropCount = 0;

    const TrackCollisionMesh* m = Track_GetMesh();
    f32 xlo = 0, xhi = 0, zlo = 0, zhi = 0;
    if (m) {
        // The limits lie one unit inside the grid's edges. With origin -100 and 10 cells of 20, x
        // runs from -99 to 99.
        xlo = m->coarseOriginX + 1.0f, xhi = m->coarseOriginX + f32(m->coarseW) * m->coarseCellX - 1.0f;
        zlo = m->coarseOriginZ + 1.0f, zhi = m->coarseOriginZ + f32(m->coarseH) * m->coarseCellZ - 1.0f;
    }
    for (s32 i = 0; i < n; i++) {
        const PropRecord& rec = block[i];
        PropModel* pm = static_cast<PropModel*>(Res_Get(rec.modelId));
        if (!pm) continue;  // no usable model: the prop is left out
        // The count advances only for records with a usable model, so the props stay contiguous
        // and the array may be longer than gPropCount.
        Prop* p = &props[gPropCount++];
        __builtin_memset(p, 0, sizeof *p);
        p->type = kObjTypeProp;
        p->propModel = pm;
        p->behaviour = pm->behaviour;
        p->pos = rec.pos;
        for (s32 r = 0; r < 3; r++) p->rot[r] = rec.rot[r];
        p->visible = 1;
        const Vec3f o = pm->centre;
        // The offset is carried along the prop's own axes, the rows of rot. With pos (10, 0, 5),
        // offset (0, 2, 0) and row 1 at (0, 1, 0), the centre is (10, 2, 5).
        p->centre = {p->pos.x + o.x * p->rot[0].x + o.y * p->rot[1].x + o.z * p->rot[2].x,
                     p->pos.y + o.x * p->rot[0].y + o.y * p->rot[1].y + o.z * p->rot[2].y,
                     p->pos.z + o.x * p->rot[0].z + o.y * p->rot[1].z + o.z * p->rot[2].z};
        if (m) {
            f32 r = pm->radius;
            // The rectangle is the collision radius plus a margin of 10 on each side: centre 50
            // and radius 4 give 36 to 64 before clamping.
            Grid_AddObjToCellsInRect(p, clampF(p->centre.x - r - 10.0f, xlo, xhi),
                                     clampF(p->centre.z - r - 10.0f, zlo, zhi),
                                     clampF(p->centre.x + r + 10.0f, xlo, xhi),
                                     clampF(p->centre.z + r + 10.0f, zlo, zhi));
        }
        PropModelModel* mm = reinterpret_cast<PropModelModel*>(pm->model.get());
        p->model = &mm->model;
        p->root = mm->root;
        ModelInst_Init(&p->inst, p->model);
        // Scaling comes after the centre and grid rectangle, which therefore use the unscaled
        // rows. A prop meeting both conditions ends at 0.75 * 1.4 = 1.05.
        if (p->behaviour == 1) scaleRows(p->rot, 0.75f);
        if (rec.modelId == kPropScaledModelId) scaleRows(p->rot, 1.4f);
        ObjList_Add(p);
    }
    return block;
}

// Walks only the placed props, and frees each model instance before releasing the prop model it
// was initialised from. Clearing the pointer and count makes a repeated call find no props.
void Track_FreeProps(void) {
    Prop* props = gProps;
    for (s32 i = 0; props && i < gPropCount; i++) {
        ModelInst_Free(&props[i].inst);
        if (props[i].propModel) Res_ReleaseInstance(props[i].propModel);
    }
    Mem_Free(props);
    gProps = nullptr;
    gPropCount = 0;
}

Gfx* Prop_Draw(Prop* prop, Gfx* gfx) {
    if (!prop->visible || gPropsShown == 0) return gfx;
    Mtx_FromRotPosScaled(&prop->inst, prop->pos, prop->rot);
    return Model_Draw(&prop->inst, gfx);
}

// Cells are stored column by column: with coarseH 8, column 2 and row 3 is list 19. The object is
// pushed into each covered cell, so a walk over several cells can meet it more than once. The
// first corner must be the lower one, or the loops may add nothing.
void Grid_AddObjToCellsInRect(void* object, f32 x0, f32 z0, f32 x1, f32 z1) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m || !m->coarseCells || m->coarseW == 0 || m->coarseH == 0) return;
    auto* heads = static_cast<GamePtr<LNode>*>(m->coarseCells.get());
    s32 c0, r0, c1, r1;
    cellOf(m, x0, z0, &c0, &r0);
    cellOf(m, x1, z1, &c1, &r1);
    for (s32 c = c0; c <= c1; c++)
        for (s32 r = r0; r <= r1; r++) List_Push(&heads[c * m->coarseH + r], GamePtr<void>::toAddr(object));
}

// Enters the object in one cell only; a point outside the grid lands in the nearest border cell.
void Grid_AddObjAtPos(void* object, Vec3f* pos) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m || !m->coarseCells || m->coarseW == 0 || m->coarseH == 0) return;
    auto* heads = static_cast<GamePtr<LNode>*>(m->coarseCells.get());
    s32 c, r;
    cellOf(m, pos->x, pos->z, &c, &r);
    List_Push(&heads[c * m->coarseH + r], GamePtr<void>::toAddr(object));
}
