/*
 * Lays a strip of triangles on the track behind a skidding wheel and fades them out. Skid_Start
 * opens a strip, and each Skid_Update ages the old segments and spans a quad from the last wheel
 * position to the new one. Skid_ClipPolys cuts the track faces to that quad and stores the pieces
 * in a ring, in world positions, so marks stay put as the wheel moves on. Skid_Draw turns the live
 * segments into a display list, which Obj_EmitPositionedDL links into the slot kept by
 * Skid_ReserveGfx.
 */
#include "game/scene/skid.h"

#include <cstring>

#include "game/scene/decal.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"

namespace {
inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
inline Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f add(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline f32 dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline s16 toS16(f32 v) { return s16(Math_TruncS32(v)); }
}  // namespace

void Skid_InitMgr(GamePtr<SkidTrail>* field) {
    auto* t = static_cast<SkidTrail*>(Mem_Alloc(sizeof(SkidTrail)));
    if (!t) {
        Port_Log("skid: no heap room for a wheel's skid trail");
        *field = nullptr;
        return;
    }
    memset(t, 0, sizeof(SkidTrail));
    TrackCollisionMesh* mesh = gTrackMesh;
    gSkidMesh = mesh;
    gSkidMeshGrid = mesh ? reinterpret_cast<u8*>(mesh) + 4 : nullptr;
    gSkidMaxFaces = 40;
    Heap_Alloc(&gMainHeap, &t->segmentBlock, kSkidSegments * sizeof(SkidSegment), 7, 0);
    t->segments = static_cast<SkidSegment*>(HeapBlock_Ptr(&t->segmentBlock));
    for (DecalHalf& h : t->halves) DecalHalf_Alloc(&h);
    // The memset covered the record but not this separate block, so its flags are cleared here.
    if (SkidSegment* seg = t->segments)
        for (s32 i = 0; i < kSkidSegments; i++) {
            seg[i].active = 0;
            seg[i].life = 0;
        }
    Track_ClearCellBitmap();
    *field = t;
}

void Skid_Free(GamePtr<SkidTrail>* field) {
    SkidTrail* t = *field;
    if (!t) return;
    Heap_Free(&gMainHeap, &t->segmentBlock);
    t->segments = nullptr;
    for (DecalHalf& h : t->halves) DecalHalf_Free(&h);
    Mem_Free(t);
    *field = nullptr;
}

void Skid_Start(SkidTrail* t) {
    // A repeated call during a skid must not reset ticks, or the strip would start over and leave
    // a gap.
    if (t->active) return;
    t->active = 1;
    t->ticks = 0;
}

// Only the laying stops; segments already down go on ageing and being drawn.
void Skid_Stop(SkidTrail* t) { t->active = 0; }

void Skid_Update(SkidTrail* t, const MtxF* carMatrix, const MtxF* wheelMatrix) {
    SkidSegment* seg = t->segments;
    if (seg)
        for (s32 i = 0; i < kSkidSegments; i++) {
            if (!seg[i].active) continue;
            // A segment with life 2 goes to 1, then 0, and the third update switches it off.
            // Ageing runs before laying, so new segments keep their full life until the next
            // update.
            if (seg[i].life > 0)
                seg[i].life--;
            else
                seg[i].active = 0;
        }
    const MtxF& W = *wheelMatrix;
    const MtxF& C = *carMatrix;
    Vec3f pos = {W[3][0], W[3][1], W[3][2]};
    t->position = pos;
    t->ticks++;
    // The first update of a strip has no earlier point to join, so it only records one.
    if (!t->active || t->ticks == 1) {
        t->previous = pos;
        return;
    }
    Vec3f dir = sub(pos, t->previous);
    Vec3f up = {C[1][0], C[1][1], C[1][2]};
    Vec3f sideDir = cross(dir, up);
    if (sideDir.x == 0 && sideDir.y == 0 && sideDir.z == 0) {
        // No width to lay (a still wheel, or one moving along the car's up):
        // nothing is laid, and the strip goes on from its last edge. Without
        // one yet, it starts again from here.
        if (t->ticks == 2) t->ticks = 1;
        t->previous = pos;
        return;
    }
    Vec3f side;
    Vec3f_Normalize(&side, &sideDir);
    // Half the strip's width: a wheel moving along +z with up along +y gets (-0.2, 0, 0), for a
    // strip 0.4 wide.
    side = {side.x * 0.2f, side.y * 0.2f, side.z * 0.2f};
    Vec3f p[4];
    // At tick 2 there is no stored edge yet, so one is made at the previous position. Later ticks
    // reuse the last quad's far edge, which keeps the strip joined in a turn.
    if (t->ticks == 2) {
        p[0] = add(t->previous, side);
        p[1] = sub(t->previous, side);
    } else {
        p[0] = t->cornerA;
        p[1] = t->cornerB;
    }
    p[2] = sub(pos, side);
    p[3] = add(pos, side);
    for (s32 i = 0; i < 4; i++) {
        // A wall through one edge of the quad, parallel to the car's up. The normal is not unit
        // length, and the distance carries the same factor because it uses the same vector.
        Vec3f n = cross(sub(p[(i + 1) % 4], p[i]), up);
        t->sideNormals[i] = n;
        t->sideDists[i] = dot(p[i], n);
    }
    Vec3f fn = up;
    if (fn.y > 0) fn = {-fn.x, -fn.y, -fn.z};
    t->floorNormal = fn;
    t->floorDist = dot(fn, pos);

    s32 list[kSkidFacesMax];
    s32 n = 0;
    TrackCollisionMesh* mesh = Track_GetMesh();
    bool moved = pos.x != t->previous.x || pos.y != t->previous.y || pos.z != t->previous.z;
    if (mesh && moved) {
        n = Decal_CollectFaces(mesh, p, 4, list, kSkidFacesMax);
    }
    Skid_ClipPolys(t, list, n);
    t->previous = pos;
    // p[3] and p[2] become the next quad's p[0] and p[1]; swapping them would twist the strip.
    t->cornerA = p[3];
    t->cornerB = p[2];
}

// Returns the face count it was given, not the number of segments stored.
s32 Skid_ClipPolys(SkidTrail* t, const s32* faces, s32 n) {
    TrackCollisionMesh* mesh = Track_GetMesh();
    SkidSegment* seg = t->segments;
    if (!mesh || !seg) return n;
    // Each clip step can at most double the polygon.
    Vec3f bufA[4 << 5], bufB[4 << 5];
    for (s32 f = 0; f < n; f++) {
        const TrackFace* face = &mesh->faces[faces[f]];
        s32 k = face->count;
        const TrackVertex* verts = mesh->verts;
        for (s32 i = 0; i < k; i++) {
            const TrackVertex& tv = verts[face->v[i]];
            bufA[i] = Vec3f{tv.pos.x, tv.pos.y, tv.pos.z};
        }
        Vec3f* in = bufA;
        Vec3f* out = bufB;
        for (s32 p = 0; p < 5 && k > 0; p++) {
            const Vec3f* pn = p < 4 ? &t->sideNormals[p] : &t->floorNormal;
            f32 pd = p < 4 ? t->sideDists[p] : t->floorDist;
            k = Poly_ClipToPlane(out, in, k, pn, pd);
            Vec3f* tmp = in;
            in = out;
            out = tmp;
        }
        // Each triangle of the fan becomes a segment of its own: five corners give three segments,
        // fewer than three give none.
        for (s32 j = 0; j + 2 < k; j++) {
            SkidSegment* s = &seg[t->next];
            s->active = 1;
            s->corners[0] = in[0];
            s->corners[1] = in[j + 1];
            s->corners[2] = in[j + 2];
            s->life = kSkidLife;
            // Once the ring has gone round, this overwrites the segment laid longest ago, even one
            // still visible.
            t->next = t->next + 1 >= kSkidSegments ? 0 : t->next + 1;
        }
    }
    return n;
}

Gfx* Skid_ReserveGfx(SkidTrail* t, Gfx* g) {
    t->slot = g;
    // Until the slot is filled it must hold nothing the task could run.
    Decal_NoopSlot(g);
    return g + 3;
}

void Skid_Draw(SkidTrail* t) {
    t->half = (t->half + 1) % 2;
    DecalHalf* h = &t->halves[t->half];
    Gfx* g = h->cmds;
    Vtx* base = h->verts;
    if (!g || !base) return;  // never allocated: the slot stays empty
    Gfx* end = g + kDecalCommands - 1;  // the end command keeps its place
    Vtx* vEnd = base + kDecalVertices;
    gSkidBatchCmd = nullptr;
    gSkidBatchCount = 0;
    s32 count = 0;
    g = Decal_EmitHeader(g);
    g = put(g, 0xD9FFF9FF, 0x00000000);
    g = put(g, 0xD9FFFFFF, 0x00200005);
    g = put(g, 0xFCFFFFFF, 0xFFFE793C);  // colour and alpha from the vertices
    g = put(g, 0xE200001C, 0x005049D8);
    const SkidSegment* seg = t->segments;
    for (s32 i = 0; seg && i < kSkidSegments; i++) {
        const SkidSegment& s = seg[i];
        if (!s.active) continue;
        // Ten triangles fill 30 vertices; the eleventh would make 33, over 32, so it opens a batch
        // at base + 30.
        bool newBatch = count + 3 > s32(kDecalBatchMax);
        Vtx* at = newBatch ? base + count : base;
        s32 used = newBatch ? 0 : count;
        // The triangle that opens a batch costs two commands, its vertex load and itself. A later
        // segment would fail the same test, so the loop ends; 120 vertices hold at most 40
        // triangles.
        if (at + used + 3 > vEnd || g + (used == 0 ? 2 : 1) > end) break;
        if (newBatch) {
            Decal_CompleteVtx(gSkidBatchCmd, u32(count), GamePtr<Vtx>::toAddr(base));
            base = at;
            count = 0;
        }
        if (count == 0) {
            gSkidBatchCmd = g;
            g = put(g, 0x01020040, GamePtr<Vtx>::toAddr(base));
        }
        // A fresh segment gets 64 and one at half its life 32; at life 0 it is still listed but
        // fully transparent.
        u8 alpha = u8(s.life * 64 / kSkidLife);
        for (s32 c = 0; c < 3; c++) {
            Vtx* v = base + count++;
            // The factor 32 must match the 1/32 scale in Obj_EmitPositionedDL; 16 bits reach just
            // under 1024 units from the wheel.
            v->x = toS16((s.corners[c].x - t->position.x) * 32.0f);
            v->y = toS16((s.corners[c].y - t->position.y) * 32.0f);
            v->z = toS16((s.corners[c].z - t->position.z) * 32.0f);
            v->flag = 0;
            v->s = v->t = 0;
            v->r = v->g = v->b = 0;
            v->a = alpha;
        }
        // Indices count within the batch: its third triangle has u = 8 and is encoded as
        // 0x050C0E10.
        u32 u = u32(count - 1);
        g = put(g, 0x05000000u | (2 * (u - 2)) << 16 | (2 * (u - 1)) << 8 | 2 * u, 0);
    }
    if (Gfx* open = gSkidBatchCmd) Decal_CompleteVtx(open, u32(count), GamePtr<Vtx>::toAddr(base));
    gSkidBatchCmd = nullptr;
    gSkidBatchCount = count;
    h->vtxBase = base;
    h->write = put(g, 0xDF000000, 0);
}

void Obj_EmitPositionedDL(SkidTrail* t) {
    Gfx* slot = t->slot;
    if (!slot) return;
    // Skid_Draw must have run since the last Skid_Update, because the vertices are relative to the
    // position passed here and would shift with a newer one.
    Decal_FillSlot(slot, t->halves[t->half].cmds, 1.0f / 32.0f, &t->position);
}
