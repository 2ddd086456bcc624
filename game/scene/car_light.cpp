#include "game/scene/car_light.h"

#include "game/scene/vertex_grid.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"

namespace {
constexpr f32 kReach = 20.0f;  // world units ahead of the car, and the light's radius

struct CellRange {
    s32 x0, x1, z0, z1;
    bool has(s32 x, s32 z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
};

// The index in saved of the entry for vertex v, searching from `from`; -1
// when the cell was not lit last frame (it did not fit in the list).
s32 findSaved(const CarLight* l, s32 from, s32 v) {
    for (s32 k = from; k < l->savedCount; k++)
        if (l->saved[k].vertex == v) return k;
    return -1;
}

void restore(TrackVtx* vertices, const LitVert* e, s32 n) {
    for (s32 i = 0; i < n; i++) {
        TrackVtx& v = vertices[e[i].vertex];
        v.r = e[i].r, v.g = e[i].g, v.b = e[i].b;
    }
}
}  // namespace

void CarLight_Create(GamePtr<CarLight>* out) {
    *out = nullptr;
    CarLight* l = static_cast<CarLight*>(Mem_Alloc(sizeof(CarLight)));
    LitVert* saved = static_cast<LitVert*>(Mem_Alloc(kLitVertsMax * sizeof(LitVert)));
    LitVert* cur = static_cast<LitVert*>(Mem_Alloc(kLitVertsMax * sizeof(LitVert)));
    if (!l || !saved || !cur) {
        Port_Log("scene: no memory for a car's headlight");
        Mem_Free(cur);
        Mem_Free(saved);
        Mem_Free(l);
        return;
    }
    l->pos = {0, 0, 0};
    l->saved = saved;
    l->cur = cur;
    l->savedCount = l->curCount = 0;
    l->x0 = 0, l->x1 = -1, l->z0 = 0, l->z1 = -1;
    *out = l;
}

void CarLight_Free(GamePtr<CarLight>* p) {
    CarLight* l = *p;
    if (!l) return;
    Mem_Free(l->saved);
    Mem_Free(l->cur);
    Mem_Free(l);
    *p = nullptr;
}

CarLight* Light_UpdateVertexColors(CarLight* light, VertexGrid* grid, TrackVtx* vertices, MtxF m, s32 update) {
    const f32 s = Track_GetScale();
    const f32 r = kReach * s;
    Vec3f pos;
    pos.x = (m[3][0] + kReach * m[0][0]) * s;
    pos.y = (m[3][1] + kReach * m[0][1]) * s;
    pos.z = (m[3][2] + kReach * m[0][2]) * s;
    light->pos = pos;

    CellRange now;
    Grid_PosToCell(grid, Math_TruncS32(pos.x - r), Math_TruncS32(pos.z - r), &now.x0, &now.z0);
    Grid_PosToCell(grid, Math_TruncS32(pos.x + r), Math_TruncS32(pos.z + r), &now.x1, &now.z1);
    if (now.x0 < 0) now.x0 = 0;
    if (now.z0 < 0) now.z0 = 0;
    if (now.x1 > grid->nx - 1) now.x1 = grid->nx - 1;
    if (now.z1 > grid->nz - 1) now.z1 = grid->nz - 1;
    const CellRange last = {light->x0, light->x1, light->z0, light->z1};

    const GridCell* cells = grid->cells;
    const u16* items = grid->items;
    LitVert* cur = light->cur;
    const LitVert* saved = light->saved;

    // This frame's list, whole cells in walk order (rows of z, x within).
    s32 n = 0, rd = 0;
    for (s32 z = now.z0; z <= now.z1; z++)
        for (s32 x = now.x0; x <= now.x1; x++) {
            const GridCell& c = cells[x + grid->nx * z];
            if (c.count <= 0) continue;
            s32 k = last.has(x, z) ? findSaved(light, rd, items[c.start]) : -1;
            const bool fits = n + c.count <= kLitVertsMax;
            if (k >= 0) {
                rd = k + c.count;
                if (fits) {
                    for (s32 i = 0; i < c.count; i++) cur[n++] = saved[k + i];
                } else {
                    // Dropped from the list: nothing would give it back later.
                    restore(vertices, &saved[k], c.count);
                }
                continue;
            }
            if (!fits) continue;
            for (s32 i = 0; i < c.count; i++) {
                const s32 v = items[c.start + i];
                const TrackVtx& t = vertices[v];
                cur[n++] = {v, t.r, t.g, t.b, 0};
            }
        }
    light->curCount = n;

    // Cells lit last frame and now out of reach get their unlit colours.
    // saved holds whole cells in the old walk order, so the entry at the read
    // position is the first of the next cell that was lit.
    rd = 0;
    for (s32 z = last.z0; z <= last.z1; z++)
        for (s32 x = last.x0; x <= last.x1; x++) {
            const GridCell& c = cells[x + grid->nx * z];
            if (c.count <= 0 || rd >= light->savedCount || saved[rd].vertex != items[c.start]) continue;
            if (!now.has(x, z)) restore(vertices, &saved[rd], c.count);
            rd += c.count;
        }

    for (s32 i = 0; i < n; i++) light->saved[i] = cur[i];
    light->savedCount = n;

    if (update) {
        const f32 k = 1.0f / (r * r);
        for (s32 i = 0; i < n; i++) {
            const LitVert& e = cur[i];
            TrackVtx& v = vertices[e.vertex];
            const f32 dx = f32(v.x) - pos.x, dy = f32(v.y) - pos.y, dz = f32(v.z) - pos.z;
            const f32 add = 255.0f - k * (dx * dx + dy * dy + dz * dz) * 255.0f;
            if (!(add > 0)) continue;
            auto lit = [add](u8 unlit) {
                s32 c = Math_TruncS32(f32(unlit) + add);
                return u8(c > 255 ? 255 : c);
            };
            v.r = lit(e.r), v.g = lit(e.g), v.b = lit(e.b);
        }
    }
    light->x0 = now.x0, light->x1 = now.x1, light->z0 = now.z0, light->z1 = now.z1;
    return light;
}
