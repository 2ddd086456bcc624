/*
 * Draws a car with its wheels, lights, debris, shadow and skid marks, and tints its body with the
 * colour of the track below it. Car_Draw runs per view, but matrices, particles and skid updates
 * are handled in view 0 alone, so that view has to come first and later ones reuse its matrices.
 * Drawing methods take the write position in the display list and return the advanced one, which
 * the caller must carry on with. The tint is separate from this path: Car_SetPrimColorFromTrack
 * finds the grid cell, picks a face, samples its colour and writes it into the model's own
 * command.
 */
#include "game/scene/car_draw.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/core/sprite.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/track.h"
#include "game/scene/camera_object.h"
#include "game/scene/car_light.h"
#include "game/scene/debris.h"
#include "game/scene/particles.h"
#include "game/scene/shadow.h"
#include "game/scene/skid.h"
#include "game/scene/track_scene.h"
#include "game/scene/track_display.h"
#include "game/scene/vertex_grid.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/pool/pool.h"

namespace {
enum : u8 { kOpSetPrimColor = 0xFA };
constexpr s32 kFacesUnderMax = 32;

// Reported once until the wheel model's table appears.
bool sNoWheelTableReported;

bool lightsOnTrack() { return gRaceSetupTrack == 2 || gRaceSetupTrack == 11; }
ModelInst* inst(u8* bytes) { return reinterpret_cast<ModelInst*>(bytes); }

// The three axes fill the rows and the position the last row. Scale touches the axes only, so a
// scaled model stays in its place.
void fromState(MtxF m, const BodyState& s, f32 scale) {
    for (s32 r = 0; r < 3; r++) {
        m[r][0] = s.rot[r].x * scale, m[r][1] = s.rot[r].y * scale, m[r][2] = s.rot[r].z * scale;
        m[r][3] = 0;
    }
    m[3][0] = s.pos.x, m[3][1] = s.pos.y, m[3][2] = s.pos.z, m[3][3] = 1;
}

// Tells on which side of the line a to b the point lies, seen from above; y plays no part. For a =
// (0, 0) and b = (0, 10) in x and z, the point (1, 5) gives 10 and (-1, 5) gives -10.
f32 edge(const Vec3f& a, const Vec3f& b, const Vec3f& p) {
    return (b.z - a.z) * (p.x - a.x) - (b.x - a.x) * (p.z - a.z);
}

// A cart vertex component by component (the block may still be console order).
Vec3f vertexPos(const TrackVertex& v) { return {v.pos.x, v.pos.y, v.pos.z}; }
}  // namespace

void Frame_ToMatrix(MtxF m, Car* car, s32 current) {
    fromState(m, current ? car->rb.body.state : car->rb.body.prev, 1.0f);
}

void Mtx_FromRotPos(MtxF m, MtxF base, Car* car, s32 wheel, s32 current) {
    const Wheel& w = car->rb.wheels[wheel];
    MtxF local;
    fromState(local, current ? w.state : w.prev, 1.0f);
    // A wheel's state is relative to the body, so base must be the body's matrix of the same
    // moment.
    guMtxCatF(local, base, m);
}

void Mtx_FromBodyMul(MtxF m, MtxF base, const Wheel* wheel) {
    MtxF local;
    // Unlike Mtx_FromRotPos this applies the wheel's own model scale, which suits drawing but not
    // the skid marks.
    fromState(local, wheel->state, wheel->coef);
    guMtxCatF(local, base, m);
}

void Car_UpdateModelMatrices(Car* car) {
    MtxF body, wheels[4];
    Frame_ToMatrix(body, car, 1);
    // The wheels are placed while the body matrix is still unscaled; done after the scaling below,
    // they would take on the body's scale and mirroring as well.
    for (s32 i = 0; i < 4; i++) Mtx_FromBodyMul(wheels[i], body, &car->rb.wheels[i]);
    const f32 s = car->rb.body.coef;
    const bool mirrored = gRaceSetupMirror && gGame && gGame->kind == kSceneRace;
    // Negating one axis turns the body model into its mirror image. The position row is not
    // scaled, so the car stays where it is.
    const f32 side = mirrored ? -s : s;
    for (s32 c = 0; c < 3; c++) body[0][c] *= s, body[1][c] *= s, body[2][c] *= side;
    ModelInst_SetMatrix(inst(car->bodyInst), body);
    for (s32 i = 0; i < 4; i++) ModelInst_SetMatrix(inst(car->wheelInst[i]), wheels[i]);
}

Gfx* Car_DrawWheels(Car* car, Gfx* gfx) {
    const ModelTexPair* pairs = gWheelTexturePairs;
    if (!pairs) {
        if (!sNoWheelTableReported) Port_Log("scene: no wheel model (resource %u); cars drawn without wheels", kWheelModelId);
        sNoWheelTableReported = true;
        return gfx;
    }
    // Rearms the report, so a table that disappears again is logged once more.
    sNoWheelTableReported = false;
    Gfx* g = gfx;
    g = Gfx_Put(g, 0xDE000000, GameAddr::gRenderSetupDl);
    g = Gfx_Put(g, 0xD9FFF9FF, 0x00000000);
    // Mirroring reverses the winding of the triangles, so the culled side has to change with it.
    g = Gfx_Put(g, 0xD9FFFFFF, gRaceSetupMirror ? 0x00000201 : 0x00000401);
    g = Gfx_Put(g, 0xFA000000, 0xFFFF00FF);
    g = Gfx_Put(g, 0xD7000002, 0x80008000);
    g = Gfx_Put(g, 0xE3001001, 0x00008000);
    // Pair 1 supplies the palette and pair 0 the texels. Both are loaded once, ahead of the loop,
    // for all four wheels.
    g = Gfx_Put(g, 0xFD100000, pairs[1].tex);
    g = Gfx_Put(g, 0xE8000000, 0x00000000);
    g = Gfx_Put(g, 0xF5000100, 0x07000000);
    g = Gfx_Put(g, 0xE6000000, 0x00000000);
    g = Gfx_Put(g, 0xF0000000, 0x073FC000);
    g = Gfx_Put(g, 0xE7000000, 0x00000000);
    g = Gfx_Put(g, 0xFD100000, pairs[0].tex);
    g = Gfx_Put(g, 0xF5100000, 0x07017C5F);
    g = Gfx_Put(g, 0xE6000000, 0x00000000);
    g = Gfx_Put(g, 0xF3000000, 0x071FF200);
    g = Gfx_Put(g, 0xE7000000, 0x00000000);
    g = Gfx_Put(g, 0xF5080800, 0x00017C5F);
    g = Gfx_Put(g, 0xF2000000, 0x0007C07C);
    for (s32 i = 0; i < 4; i++) g = Model_Draw(inst(car->wheelInst[i]), g);
    return g;
}

Gfx* Car_EmitLightDisplayLists(Car* car, Gfx* gfx) {
    const CarInput* in = car->input;
    const bool braking = in && (in->brake == 1 || in->handbrake == 1);
    const bool night = lightsOnTrack();
    // The brake list replaces the plain night list, and the third list is added on light tracks
    // either way. Braking in a race on track 2 calls lights 0 and 2, coasting there lights 1 and
    // 2; coasting on track 5 draws nothing.
    u32 list = 0;
    if (braking && gGame && gGame->mode == kModeRace)
        list = car->lights[0].ptr.addr;
    else if (night)
        list = car->lights[1].ptr.addr;
    else
        return gfx;
    const u32 head = night ? car->lights[2].ptr.addr : 0;
    const u32 mtx = inst(car->bodyInst)->matrix.addr;
    // A list the heap could not hold, or a body without a matrix this frame,
    // is left out rather than called at address 0.
    if (!mtx || (!list && !head)) return gfx;
    // Pushes the body matrix, and the last command pops it again (0x40 bytes, one matrix). An
    // early return between the two would leave the matrix stack unbalanced.
    Gfx* g = Gfx_Put(gfx, 0xDA380000, mtx);
    if (list) g = Gfx_Put(g, 0xDE000000, list);
    if (head) g = Gfx_Put(g, 0xDE000000, head);
    return Gfx_Put(g, 0xD8380002, 0x00000040);
}

Gfx* Car_Draw(void* obj, Gfx* gfx, Camera*, void* cameraObject) {
    Car* car = static_cast<Car*>(obj);
    if (!car->inPlay || !gDrawCars) return gfx;
    Game* game = gGame;
    if (!game || game->kind != kSceneRace) {
        // Outside a race scene the matrices are rebuilt on each call, without regard to the view.
        Car_UpdateModelMatrices(car);
        gfx = Model_Draw(inst(car->bodyInst), gfx);
        return Car_DrawWheels(car, gfx);
    }
    const u8 v = gViewIndex;
    Race* race = game->race;
    const BombData* bomb = gBombData;
    // The bomb trail needs a holder who is still driving and at least one other car in play.
    const bool trail = bomb && bomb->holder.get() == car && race && race->carsInPlay > 1 && !car->wrecked;
    // Comes before the return for the in-car view, since the other views need these matrices even
    // when view 0 leaves the car out.
    if (v == 0) Car_UpdateModelMatrices(car);
    MtxF mStart, mNow;
    // mStart is the previous state and mNow the current one; the wheel dust takes both.
    Frame_ToMatrix(mStart, car, 0);
    Frame_ToMatrix(mNow, car, 1);
    const f32 s = Track_GetScale();
    const Vec3f pos = {mNow[3][0] * s, mNow[3][1] * s, mNow[3][2] * s};

    // Effects advance once per frame: without the view test, four views would emit four times the
    // dust. While the clock is paused they stand still.
    if (!game->sceneClock.paused && v == 0) {
        if (car->wrecked) {
            Car_EmitWreckParticles(car, &pos, &mNow);
        } else {
            // The first pointer stands for all four, so the skid objects have to exist together or
            // not at all.
            if (car->skids[0]) {
                for (s32 i = 0; i < 4; i++) {
                    MtxF wheel;
                    Mtx_FromRotPos(wheel, mNow, car, i, 1);
                    Skid_Update(car->skids[i], &mNow, &wheel);
                }
            }
            Car_EmitWheelDust(car, &mStart, &mNow);
            if (trail) {
                const Vec3f& up = car->rb.body.state.rot[1];
                const Vec3f& fwd = car->rb.body.state.rot[0];
                // A point 1.64 up and 1.42 behind along the car's own axes. For a level car facing
                // +x this is (-1.42, 1.64, 0), without the car's position.
                Vec3f offset = {up.x * 1.64f + fwd.x * -1.42f, up.y * 1.64f + fwd.y * -1.42f,
                                up.z * 1.64f + fwd.z * -1.42f};
                u8* particles = static_cast<u8*>(gParticleObject.get());
                Particles_EmitTrail(particles ? particles + 12 : nullptr, &offset, car);
            }
            if (car->headlight) {
                VertexGrid* grid = nullptr;
                TrackVtx* vertices = nullptr;
                Track_GetHeadlightMesh(&grid, &vertices);
                if (grid && vertices) Light_UpdateVertexColors(car->headlight, grid, vertices, mNow, 1);
            }
        }
    }

    // The view from inside the car leaves the car itself out.
    const CameraObject* cam = static_cast<const CameraObject*>(cameraObject);
    const PlayerSlot* slot = car->slot;
    // Only the driver's own view leaves the car out; in the other views it is still drawn.
    if (!car->computer && cam && cam->mode == kCamModeInCar && slot && v == slot->padIndex) return gfx;

    gfx = Model_Draw(inst(car->bodyInst), gfx);
    // A wreck loses its wheels and lights here and its skid marks below, but keeps body, debris
    // and shadow.
    if (!car->wrecked) {
        gfx = Car_DrawWheels(car, gfx);
        gfx = Car_EmitLightDisplayLists(car, gfx);
    }
    gfx = Debris_UpdateDraw(car, gfx);
    gfx = Gfx_SetViewport2(gfx, -2);
    if (CarShadow* shadow = car->shadow) {
        // Room is reserved in each view, because gfx must advance in each view's list; only the
        // building is limited to view 0.
        gfx = Shadow_ReserveGfx(shadow, gfx);
        if (v == 0) Shadow_Build(shadow, &mNow);
        Shadow_Draw(shadow);
    }
    if (!car->wrecked && car->skids[0]) {
        for (s32 i = 0; i < 4; i++) gfx = Skid_ReserveGfx(car->skids[i], gfx);
        if (v == 0)
            for (s32 i = 0; i < 4; i++) Skid_Draw(car->skids[i]);
        for (s32 i = 0; i < 4; i++) Obj_EmitPositionedDL(car->skids[i]);
    }
    return Gfx_SetViewport2(gfx, 0);
}

// Picks from n candidates a face that contains pos seen from above, preferring one close in
// height. The result is null when there is no mesh or no face fits.
void Track_FindPolyUnder(TrackFace** out, const Vec3f* pos, const s32* faces, s32 n) {
    *out = nullptr;
    TrackCollisionMesh* mesh = Track_GetMesh();
    if (!mesh) return;
    TrackFace* all = mesh->faces;
    const TrackVertex* verts = mesh->verts;
    f32 bestDy = 100000.0f;
    for (s32 i = 0; i < n; i++) {
        TrackFace* f = &all[faces[i]];
        const s32 count = f->count;
        // The colour is sampled from a triangle: fewer vertices have none.
        if (count < 3) continue;
        bool inside = true;
        for (s32 k = 0; k < count && inside; k++) {
            // The modulo closes the outline: for four vertices the last edge runs from 3 back to
            // 0. A point on an edge gives 0 and counts as inside.
            const Vec3f a = vertexPos(verts[f->v[k]]), b = vertexPos(verts[f->v[(k + 1) % count]]);
            if (edge(a, b, *pos) < 0) inside = false;
        }
        if (!inside) continue;
        // Height is taken at the last vertex, not on the face's plane below pos, and a face above
        // counts like one below.
        f32 dy = verts[f->v[count - 1]].pos.y - pos->y;
        if (dy < 0) dy = -dy;
        if (dy < bestDy) {
            bestDy = dy;
            *out = f;
        }
        // The first face within 5 units ends the search, even if a later one is closer. Height
        // differences of 8, 3 and 1 in that order return the second face.
        if (bestDy < 5.0f) return;
    }
}

// Blends the vertex colours at x, z. The mesh must be loaded and the face must have at least three
// vertices; neither is checked here.
void Track_SampleFaceColor(f32 rgb[3], f32 x, f32 z, const TrackFace* face) {
    const TrackVertex* verts = Track_GetMesh()->verts;
    const TrackVertex& A = verts[face->v[0]];
    const TrackVertex* B = &verts[face->v[1]];
    const TrackVertex* C = &verts[face->v[2]];
    const f32 ax = A.pos.x, az = A.pos.z;
    // A quad is split along the diagonal from vertex 0 to 2. With corners (0, 0), (0, 10), (10,
    // 10), (10, 0) in x and z, the point (8, 2) gives 80 - 20 = 60, so vertices 0, 2 and 3 are
    // used.
    if (face->count != 3 && (x - ax) * (C->pos.z - az) - (z - az) * (C->pos.x - ax) >= 0) {
        B = &verts[face->v[2]];
        C = &verts[face->v[3]];
    }
    const f32 bx = B->pos.x - ax, bz = B->pos.z - az, cx = C->pos.x - ax, cz = C->pos.z - az;
    const f32 det = bx * cz - cx * bz;
    for (s32 k = 0; k < 3; k++) {
        f32 c = A.rgb[k];
        // A triangle with no area seen from above cannot be divided by det, so it takes the colour
        // of its first vertex.
        if (det != 0) {
            const f32 px = x - ax, pz = z - az;
            // u and w are the weights of B and C. With u = 0.25, w = 0.5 and reds of 100, 200 and
            // 60, the result is 100 + 25 - 20 = 105.
            const f32 u = (px * cz - cx * pz) / det, w = (bx * pz - px * bz) / det;
            c = f32(A.rgb[k]) + u * (f32(B->rgb[k]) - f32(A.rgb[k])) + w * (f32(C->rgb[k]) - f32(A.rgb[k]));
        }
        // A point outside the triangle extrapolates, so the sum can leave the byte range.
        rgb[k] = c < 0 ? 0 : c > 255 ? 255 : c;
    }
}

void Car_SetPrimColorFromTrack(Car* car) {
    TrackCollisionMesh* mesh = Track_GetMesh();
    if (!mesh) return;
    Vec3f pos;
    Car_GetPos(&pos, car);
    // The face grid's own scale, as for the shadow's and the skid marks'
    // faces (Decal_CollectFaces): the cell must hold the face under the
    // car's world position, which the search below tests, and a track
    // whose track scale differs from its grid's would otherwise never tint.
    const f32 s = mesh->faceScale;
    s32 cx, cz;
    Track_PosToCell(&cx, &cz, pos.x * s, pos.z * s);
    // Off the grid there is no cell to read, and the model keeps its last colour.
    if (cx < 0 || cz < 0 || cx >= mesh->faceW || cz >= mesh->faceH) return;
    s32 ids[kFacesUnderMax], n = 0;
    // The same cell is passed as both corners, which limits the search to that one cell.
    Track_CollectCellItems(ids, &n, kFacesUnderMax, cx, cz, cx, cz);
    TrackFace* face = nullptr;
    Track_FindPolyUnder(&face, &pos, ids, n);
    if (!face) return;
    f32 rgb[3];
    Track_SampleFaceColor(rgb, pos.x, pos.z, face);
    const ModelHeader* model = static_cast<const ModelHeader*>(car->bodyModel.get());
    Gfx* cmd = model ? model->primCmd.get() : nullptr;
    // Only a colour command is rewritten: a model without one keeps its list.
    if (!cmd || cmd->w0 >> 24 != kOpSetPrimColor) return;
    // The samples are already within 0 to 255, so each fits its byte: 200, 100 and 50 give
    // 0xC8643200, with a low byte of 0. The opcode written back is the one tested above, so the
    // next call finds the command again. Cars that share this model share the colour.
    const u32 r = u32(Math_TruncS32(rgb[0])), g = u32(Math_TruncS32(rgb[1])), b = u32(Math_TruncS32(rgb[2]));
    cmd->w0 = 0xFA000000;
    cmd->w1 = r << 24 | g << 16 | b << 8;
}

void CarDraw_Nop(void) {}
