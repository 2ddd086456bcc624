#include "game/scene/decal.h"

#include "game/race/player_slot.h"
#include "game/vehicle/trackmesh.h"
#include "gptr.h"

namespace {
inline f32 distOf(const Vec3f* n, f32 x, f32 y, f32 z, f32 d) { return n->x * x + n->y * y + n->z * z - d; }
}  // namespace

// Both clippers walk the edges (previous, current) from the edge that ends
// at the first vertex, keep a previous vertex on the inner side and add the
// crossing point of an edge whose ends lie on opposite sides. A vertex on
// the plane is kept and never makes a crossing.
s32 Poly_ClipSH(ClipVtx* out, const ClipVtx* in, s32 n, const Vec3f* normal, f32 d) {
    if (n <= 0) return 0;
    s32 k = 0;
    const ClipVtx* p = &in[n - 1];
    f32 dp = distOf(normal, p->x, p->y, p->z, d);
    for (s32 i = 0; i < n; i++) {
        const ClipVtx* c = &in[i];
        f32 dc = distOf(normal, c->x, c->y, c->z, d);
        if (dp >= 0) out[k++] = *p;
        if (dp * dc < 0) {
            f32 t = dp / (dp - dc);
            ClipVtx v = {};
            v.x = p->x + (c->x - p->x) * t;
            v.y = p->y + (c->y - p->y) * t;
            v.z = p->z + (c->z - p->z) * t;
            out[k++] = v;
        }
        p = c;
        dp = dc;
    }
    return k;
}

s32 Poly_ClipToPlane(Vec3f* out, const Vec3f* in, s32 n, const Vec3f* normal, f32 d) {
    if (n <= 0) return 0;
    s32 k = 0;
    const Vec3f* p = &in[n - 1];
    f32 dp = distOf(normal, p->x, p->y, p->z, d);
    for (s32 i = 0; i < n; i++) {
        const Vec3f* c = &in[i];
        f32 dc = distOf(normal, c->x, c->y, c->z, d);
        if (dp >= 0) out[k++] = *p;
        if (dp * dc < 0) {
            f32 t = dp / (dp - dc);
            out[k++] = Vec3f{p->x + (c->x - p->x) * t, p->y + (c->y - p->y) * t, p->z + (c->z - p->z) * t};
        }
        p = c;
        dp = dc;
    }
    return k;
}

void Points_BoundsXZ(f32* minX, f32* maxX, f32* minZ, f32* maxZ, const Vec3f* pts, s32 n) {
    f32 x0 = pts[0].x, x1 = pts[0].x, z0 = pts[0].z, z1 = pts[0].z;
    for (s32 i = 1; i < n; i++) {
        if (pts[i].x < x0) x0 = pts[i].x;
        if (pts[i].x > x1) x1 = pts[i].x;
        if (pts[i].z < z0) z0 = pts[i].z;
        if (pts[i].z > z1) z1 = pts[i].z;
    }
    *minX = x0;
    *maxX = x1;
    *minZ = z0;
    *maxZ = z1;
}

s32 Decal_CollectFaces(const TrackCollisionMesh* mesh, const Vec3f* pts, s32 n, s32* list, s32 max) {
    f32 x0, x1, z0, z1;
    Points_BoundsXZ(&x0, &x1, &z0, &z1, pts, n);
    // The face grid's own scale, as every face-grid lookup of the physics,
    // not the track scale: the grid's cells are world units times it, and
    // the faces gathered are clipped against corners in world units, so
    // under any other scale a track whose two scales differ would give the
    // faces of other cells and no shadow or skid mark at all.
    f32 k = mesh->faceScale;
    s32 cx0, cz0, cx1, cz1;
    Track_PosToCell(&cx0, &cz0, x0 * k, z0 * k);
    Track_PosToCell(&cx1, &cz1, x1 * k, z1 * k);
    if (cx0 < 0) cx0 = 0;
    if (cz0 < 0) cz0 = 0;
    if (cx1 > mesh->faceW - 1) cx1 = mesh->faceW - 1;
    if (cz1 > mesh->faceH - 1) cz1 = mesh->faceH - 1;
    s32 count = 0;
    if (cx1 >= cx0 && cz1 >= cz0) Track_CollectCellItems(list, &count, max, cx0, cz0, cx1, cz1);
    return count;
}

Gfx* Decal_EmitModes(Gfx* g) {
    g->w0 = 0xE3001001;  // G_SETOTHERMODE_H: no texture palette
    g->w1 = 0;
    g[1].w0 = 0xD9C0F9FB;  // G_GEOMETRYMODE: clear culling, fog, lighting, texgen
    g[1].w1 = 0;
    return g + 2;
}

Gfx* Decal_EmitHeader(Gfx* g) {
    g->w0 = 0xDE000000;
    g->w1 = gRaceSetupMirror ? u32(GameAddr::kDecalSetupMirrorDl) : u32(GameAddr::gRenderSetupDl);
    return Decal_EmitModes(g + 1);
}
