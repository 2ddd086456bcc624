/*
 * Cuts the track faces near a car to the part its footprint covers as seen from a light point, and
 * draws them as a textured decal. Shadow_ReserveGfx sets three commands aside, Shadow_Build works
 * out the clipping planes and writes a display list into one half with the help of
 * Shadow_ClipAndEmitFaces, and Shadow_Draw links that list into the reserved commands. The open
 * vertex batch is shared through the gShadowBatch globals, so one build has to finish before
 * another begins.
 */
#include "game/scene/shadow.h"

#include <cstring>

#include "game/core/gfxtask.h"
#include "game/scene/decal.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"

namespace {
constexpr u32 kShadowTexture = 0x80083DC0;  // 32 x 32 RGBA 32-bit texels of the cart data

inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
inline Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline f32 dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3f unit(const Vec3f& a) {
    Vec3f out;
    Vec3f_Normalize(&out, &a);
    return out;
}
inline s16 toS16(f32 v) { return s16(Math_TruncS32(v)); }

}  // namespace

// Either pointer can be null on its own, which is why Shadow_Build and Skid_Draw test both before
// writing.
void DecalHalf_Alloc(DecalHalf* h) {
    Heap_Alloc(&gMainHeap, &h->cmdBlock, kDecalCommands * sizeof(Gfx), 7, 0);
    Heap_Alloc(&gMainHeap, &h->vtxBlock, kDecalVertices * sizeof(Vtx), 15, 0);
    h->cmds = static_cast<Gfx*>(HeapBlock_Ptr(&h->cmdBlock));
    h->verts = static_cast<Vtx*>(HeapBlock_Ptr(&h->vtxBlock));
    h->write = h->cmds;
    h->vtxBase = h->verts;
}
void DecalHalf_Free(DecalHalf* h) {
    Heap_Free(&gMainHeap, &h->cmdBlock);
    Heap_Free(&gMainHeap, &h->vtxBlock);
    h->cmds = nullptr;
    h->verts = nullptr;
}

void Decal_FillSlot(Gfx* slot, Gfx* list, f32 scale, const Vec3f* pos) {
    // A null list takes nothing from the pool.
    Mtx* m = list ? static_cast<Mtx*>(Pool_Alloc(&gParticlePool)) : nullptr;
    if (!m) {
        Decal_NoopSlot(slot);
        return;
    }
    guPosition(m, 0, 0, 0, scale, pos->x, pos->y, pos->z);
    slot[0].w0 = 0xDA380000;  // G_MTX: push the model view, multiply
    slot[0].w1 = GamePtr<Mtx>::toAddr(m);
    // G_DL with a return: the list's end command comes back here, so the pop below undoes the
    // push.
    slot[1].w0 = 0xDE000000;
    slot[1].w1 = GamePtr<Gfx>::toAddr(list);
    slot[2].w0 = 0xD8380002;  // G_POPMTX one
    slot[2].w1 = 0x00000040;
    // The task reads the matrix after this function returns, so it cannot go back to the pool
    // here.
    Gfx_FreeAfterFrame(m);
}

void Obj_AllocSubBuffers(GamePtr<CarShadow>* field) {
    auto* s = static_cast<CarShadow*>(Mem_Alloc(sizeof(CarShadow)));
    if (!s) {
        Port_Log("shadow: no heap room for a car's shadow");
        *field = nullptr;
        return;
    }
    // The heap hands back whatever it held: every field starts from zero.
    memset(s, 0, sizeof(CarShadow));
    gShadowMaxFaces = 40;
    TrackCollisionMesh* mesh = gTrackMesh;
    gShadowMesh = mesh;
    gShadowMeshGrid = mesh ? reinterpret_cast<u8*>(mesh) + 4 : nullptr;
    s->half = 0;
    for (DecalHalf& h : s->halves) DecalHalf_Alloc(&h);
    Track_ClearCellBitmap();
    *field = s;
}

void Obj_FreeSubBuffers(GamePtr<CarShadow>* field) {
    CarShadow* s = *field;
    if (!s) return;
    // The HeapBlock handles live inside the record, so the halves are freed before it.
    for (DecalHalf& h : s->halves) DecalHalf_Free(&h);
    Mem_Free(s);
    *field = nullptr;
}

Gfx* Shadow_ReserveGfx(CarShadow* s, Gfx* g) {
    s->slot = g;
    // Until the slot is filled it must hold nothing the task could run.
    Decal_NoopSlot(g);
    return g + 3;
}

void Shadow_Build(CarShadow* s, const MtxF* carMatrix) {
    const MtxF& M = *carMatrix;
    // Shadow_Draw reads the same index, so it shows this half until the next build. From a zeroed
    // record the first build lands in half 1.
    s->half = (s->half + 1) % 2;
    DecalHalf* h = &s->halves[s->half];
    Vec3f pos = {M[3][0], M[3][1], M[3][2]};
    s->position = pos;
    f32 fz = f32(kShadowFootZ), fx = f32(kShadowFootX);
    Vec3f a = {M[2][0] * fz, M[2][1] * fz, M[2][2] * fz};
    Vec3f b = {M[0][0] * fx, M[0][1] * fx, M[0][2] * fx};
    // The corners go round the rectangle in order, so neighbours share an edge. Reversing the
    // order would flip the side normals below.
    Vec3f c[4] = {{pos.x - a.x - b.x, pos.y - a.y - b.y, pos.z - a.z - b.z},
                  {pos.x + a.x - b.x, pos.y + a.y - b.y, pos.z + a.z - b.z},
                  {pos.x + a.x + b.x, pos.y + a.y + b.y, pos.z + a.z + b.z},
                  {pos.x - a.x + b.x, pos.y - a.y + b.y, pos.z - a.z + b.z}};
    Vec3f L = {kShadowLight.x, kShadowLight.y, kShadowLight.z};
    for (s32 i = 0; i < 4; i++) {
        s->corners[i] = c[i];
        const Vec3f& next = c[(i + 1) % 4];
        // Each side plane holds the light and one footprint edge, so the four form a pyramid with
        // its tip at the light.
        Vec3f n = unit(cross(sub(L, next), sub(next, c[i])));
        s->sideNormals[i] = n;
        s->sideDists[i] = dot(L, n);
    }
    s->origin = c[0];
    s->u = unit(sub(c[1], c[0]));
    s->v = unit(sub(c[3], c[0]));
    Vec3f fn = cross(s->u, s->v);
    // Gives the plane one sign whichever way up the car is. A level car has u = (0,0,1) and v =
    // (1,0,0), whose cross product (0,1,0) becomes (0,-1,0). With c0 at height 5 floorDist is -5,
    // and a point at height 3 lies at -3 + 5 = 2, positive below the footprint.
    if (fn.y > 0) fn = {-fn.x, -fn.y, -fn.z};
    s->floorNormal = fn;
    s->floorDist = dot(fn, c[0]);

    Gfx* g = h->cmds;
    if (!g || !h->verts) return;  // never allocated: the slot stays empty
    s32 list[kShadowFacesMax];
    s32 n = 0;
    TrackCollisionMesh* mesh = Track_GetMesh();
    if (mesh) {
        n = Decal_CollectFaces(mesh, c, 4, list, kShadowFacesMax);
    }

    h->vtxBase = h->verts;
    gShadowBatchCmd = nullptr;
    gShadowBatchCount = 0;
    g = Decal_EmitHeader(g);
    g = put(g, 0xD9FFF9FF, 0x00000000);  // clear culling
    g = put(g, 0xD9FFFFFF, 0x00200005);  // z-buffer, shading, texture coordinates
    g = put(g, 0xFC121824, 0xFF33FFFF);  // texture alpha over the vertex colour
    g = put(g, 0xE200001C, 0x005049D8);  // decal render mode
    h->write = g;
    Shadow_ClipAndEmitFaces(s, list, n);
    g = h->write;
    // A batch is patched only when the next one opens, so the last still has its placeholder
    // count. If no face was emitted the pointer is null.
    if (Gfx* open = gShadowBatchCmd) Decal_CompleteVtx(open, u32(gShadowBatchCount), GamePtr<Vtx>::toAddr(h->vtxBase));
    gShadowBatchCmd = nullptr;
    h->write = put(g, 0xDF000000, 0);
}

s32 Shadow_ClipAndEmitFaces(CarShadow* s, const s32* faces, s32 n) {
    DecalHalf* h = &s->halves[s->half];
    Gfx* g = h->write;
    Gfx* end = h->cmds.get() + kDecalCommands - 1;  // the end command keeps its place
    Vtx* vEnd = h->verts.get() + kDecalVertices;
    g = put(g, 0xFD180000, kShadowTexture);  // G_SETTIMG RGBA 32-bit
    g = put(g, 0xF5180000, 0x07097E5F);
    g = put(g, 0xE6000000, 0x00000000);
    g = put(g, 0xF3000000, 0x073FF080);
    g = put(g, 0xE7000000, 0x00000000);
    g = put(g, 0xF5181000, 0x00097E5F);
    g = put(g, 0xF2000000, 0x0007C07C);
    // Stored before the early return below, so Shadow_Build can still close the list after the
    // texture set-up.
    h->write = g;
    TrackCollisionMesh* mesh = Track_GetMesh();
    Vec3f L = {kShadowLight.x, kShadowLight.y, kShadowLight.z};
    Vec3f fn = s->floorNormal;
    f32 fd = s->floorDist;
    f32 k0 = dot(fn, L) - fd;
    // A light point on the footprint's plane projects nothing onto it.
    if (!mesh || k0 == 0) return 0;
    s32 tris = 0;
    // Each clip step can at most double the polygon.
    ClipVtx bufA[4 << 5], bufB[4 << 5];
    for (s32 f = 0; f < n; f++) {
        const TrackFace* face = &mesh->faces[faces[f]];
        s32 k = face->count;
        const TrackVertex* verts = mesh->verts;
        for (s32 i = 0; i < k; i++) {
            const TrackVertex& tv = verts[face->v[i]];
            bufA[i] = ClipVtx{tv.pos.x, tv.pos.y, tv.pos.z, 0, 0};
        }
        ClipVtx* in = bufA;
        ClipVtx* out = bufB;
        // Four passes cut to the light pyramid and the fifth to the footprint's plane. The buffers
        // swap after each pass, so in holds the newest polygon.
        for (s32 p = 0; p < 5 && k > 0; p++) {
            const Vec3f* pn = p < 4 ? &s->sideNormals[p] : &fn;
            f32 pd = p < 4 ? s->sideDists[p] : fd;
            k = Poly_ClipSH(out, in, k, pn, pd);
            ClipVtx* t = in;
            in = out;
            out = t;
        }
        if (k < 3 || k > s32(kDecalBatchMax)) continue;
        s32 count = gShadowBatchCount;
        Vtx* base = h->vtxBase;
        // A polygon's vertices must share one load. With 30 in the batch a quad would make 34,
        // over 32, so a new batch starts at base + 30 and its indices count from 0.
        bool newBatch = count + k > s32(kDecalBatchMax);
        Vtx* at = newBatch ? base + count : base;
        s32 used = newBatch ? 0 : count;
        // A face that no longer fits either buffer is left out.
        s32 need = (used == 0 ? 1 : 0) + (k - 2);
        if (at + used + k > vEnd || g + need > end) continue;
        if (newBatch) {
            // count is above 0 here, because k alone never exceeds the limit, so there is a load
            // command to patch.
            Decal_CompleteVtx(gShadowBatchCmd, u32(count), GamePtr<Vtx>::toAddr(base));
            h->vtxBase = base = at;
            gShadowBatchCount = count = 0;
        }
        if (count == 0) {
            gShadowBatchCmd = g;
            g = put(g, 0x01020040, GamePtr<Vtx>::toAddr(base));
        }
        s32 first = count;
        for (s32 i = 0; i < k; i++) {
            Vec3f p = {in[i].x, in[i].y, in[i].z};
            // Moves p along its ray from the light onto the footprint's plane. With k0 = -10 and p
            // 2 below the plane, t = -10 / (-10 - 2) = 0.83. Only the texture coordinates use q;
            // the vertex itself stays on the track.
            f32 t = k0 / (k0 - (dot(fn, p) - fd));
            Vec3f q = {L.x + (p.x - L.x) * t, L.y + (p.y - L.y) * t, L.z + (p.z - L.z) * t};
            Vec3f r = sub(q, s->origin);
            // 3.2 units from c0 along u give s = 1024, and 5.6 units along v give t = 1024.
            f32 ss = f32(f64(dot(r, s->u) * 1024.0f) * 0.3125);
            f32 tt = f32(f64(dot(r, s->v) * 1024.0f) * 0.17857142857142858);
            Vtx* vx = base + count;
            // An offset of 1.5 units is stored as 192. The 1/128 scale in Shadow_Draw undoes this,
            // so the two must change together; 16 bits reach just under 256 units.
            vx->x = toS16((p.x - s->position.x) * 128.0f);
            vx->y = toS16((p.y - s->position.y) * 128.0f);
            vx->z = toS16((p.z - s->position.z) * 128.0f);
            vx->flag = 0;
            vx->s = toS16(ss);
            vx->t = toS16(tt);
            vx->r = vx->g = vx->b = 255;
            vx->a = 128;
            count++;
        }
        gShadowBatchCount = count;
        for (s32 j = 0; j < k - 2; j++) {
            u32 a = u32(first), b = u32(first + j + 1), c = u32(first + j + 2);
            // A fan round the polygon's first vertex, with doubled indices: a quad starting at
            // vertex 10 gives (10,11,12), encoded as 0x05141618, then (10,12,13).
            g = put(g, 0x05000000u | (2 * a) << 16 | (2 * b) << 8 | 2 * c, 0);
            tris++;
        }
    }
    h->write = g;
    return tris;
}

void Shadow_Draw(CarShadow* s) {
    Gfx* slot = s->slot;
    if (!slot) return;
    Decal_FillSlot(slot, s->halves[s->half].cmds, 1.0f / 128.0f, &s->position);
}
