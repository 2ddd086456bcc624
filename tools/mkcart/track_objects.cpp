/*
 * Turns spawns, props, spawn points and prop models into byte records, places them in the resource
 * blob with their load and release handlers, and writes the constants of the object rules into the
 * data segment. Each record is built whole in memory and goes through place(), which moves the
 * caller's running offset on, so consecutive calls lay resources one after another.
 * Cart_PutTrackObjects joins two such lists to a track already in the blob by rewriting its second
 * resource set, so it has to run after Cart_PutTrack.
 */
#include "tools/mkcart/track_objects.h"

#include <cmath>

#include "game_addr.h"
#include "tools/mkcart/track.h"

namespace {
// The record placed after those before it, *at moved past it.
int place(Cart* cart, u32* at, std::vector<CartResource>* rows, s32 id, const CartBytes& bytes, u32 create,
          u32 destroy) {
    // The offset is handed back whatever put did, so a failure shows only in the return value,
    // which callers must check before placing more.
    CartPlacer p{cart, *at, rows};
    p.put(id, bytes, create, destroy);
    *at = p.at;
    return p.rc;
}
}  // namespace

int Cart_PutSpawnList(Cart* cart, u32* at, std::vector<CartResource>* rows, s32 id, const std::vector<CartSpawn>& list) {
    CartRecord b;
    for (const CartSpawn& e : list) {
        // One spawn takes 32 bytes: the kind in 2, 2 of zero, the model id in 4 and six floats in
        // 24. No count or end mark is stored: three spawns make 96 bytes, an empty list none.
        b.add16(e.kind), b.add16(0), b.add32(u32(e.modelId));
        for (f32 w : e.words) b.addF32(w);
    }
    return place(cart, at, rows, id, b, GameAddr::Track_LoadObjects, GameAddr::Res_FreeLoaded);
}

std::vector<u8> Cart_SpawnPointBytes(const std::vector<CartSpawnPoint>& points) {
    CartRecord b;
    for (const CartSpawnPoint& p : points) {
        for (f32 v : p.pos) b.addF32(v);
        for (f32 v : p.faces) b.addF32(v);
        b.add32(0);
    }
    return b;
}

std::vector<CartSpawnPoint> Cart_ArenaSpawnPoints(void) {
    std::vector<CartSpawnPoint> out;
    for (s32 i = 0; i < 12; i++) {
        // The points stand 30 degrees apart at radius 90, and each facing point lies 10 units
        // along the tangent (-sin, cos). Point 3, at 90 degrees, is at about (0, 1, 90) and faces
        // (-10, 1, 90), so all twelve look the same way round.
        f32 a = 6.2831853f * f32(i) / 12.0f;
        f32 c = std::cos(a), s = std::sin(a);
        out.push_back({{90 * c, 1.0f, 90 * s}, {90 * c - 10 * s, 1.0f, 90 * s + 10 * c}});
    }
    return out;
}

int Cart_PutSpawnPoints(Cart* cart, u32* at, std::vector<CartResource>* rows, s32 id,
                        const std::vector<CartSpawnPoint>& points) {
    return place(cart, at, rows, id, Cart_SpawnPointBytes(points), GameAddr::Res_LoadRawBlob2, GameAddr::Res_FreeLoaded);
}

int Cart_PutPropList(Cart* cart, u32* at, std::vector<CartResource>* rows, s32 id, const std::vector<CartProp>& props) {
    CartRecord b;
    for (const CartProp& p : props) {
        // A prop takes 52 bytes: its model id, three position floats and the nine floats of its
        // rotation matrix, again with no count.
        b.add32(u32(p.propModelId));
        for (f32 v : p.pos) b.addF32(v);
        for (f32 v : p.rot) b.addF32(v);
    }
    return place(cart, at, rows, id, b, GameAddr::Track_LoadProps, GameAddr::Res_FreeLoaded);
}

int Cart_PutPropModel(Cart* cart, u32* at, std::vector<CartResource>* rows, const CartPropModel& m) {
    CartRecord b;
    // The fields go out in offset order, with zero words holding the places between them: radius
    // at 0x04, centre at 0x14, behaviour at 0x20, model id at 0x24, contact kind at 0x2C, 0x34
    // bytes in all. Adding or dropping a word here shifts every later field.
    b.add32(0), b.addF32(m.radius), b.add32(0), b.add32(0), b.add32(0);
    for (f32 v : m.centre) b.addF32(v);
    b.add32(u32(m.behaviour)), b.add32(u32(m.modelId)), b.add32(0), b.add32(u32(m.contactKind)), b.add32(0);
    // A size above 0x34 pads with zeros and a smaller one cuts the tail: 0x2C, for example, loses
    // the contact kind.
    b.resize(m.size, 0);
    return place(cart, at, rows, m.id, b, GameAddr::PropModel_Load, GameAddr::PropModel_Free);
}

int Cart_PutTrackObjects(Cart* cart, u32* at, std::vector<CartResource>* rows, const CartTrackLayout& track,
                         const std::vector<CartSpawn>& spawns, const std::vector<CartProp>& props) {
    const s32 spawnId = track.firstSet + 30, propId = track.firstSet + 31;
    // Zero stands for "not found", so the second set must lie above blob offset 0. If several rows
    // carry its id, the last one counts.
    u32 setAt = 0;
    for (const CartResource& r : *rows)
        if (r.id == track.secondSet) setAt = r.offset;
    // Tested before anything is placed, so a missing set leaves rows and *at untouched. A failure
    // further down does not take back what was already placed.
    if (!setAt) return -1;
    if (Cart_PutSpawnList(cart, at, rows, spawnId, spawns) != 0) return -1;
    if (Cart_PutPropList(cart, at, rows, propId, props) != 0) return -1;
    rows->push_back({-1, *at, *at, 0, 0});  // ends the prop list's bytes
    CartRecord set;
    // The set is nine ids, with -1 in the five slots between the prop list and lateOnly. It is
    // written over the old set at the same offset, so its row needs no change.
    for (s32 v : {track.spawnPoints, spawnId, propId, -1, -1, -1, -1, -1, track.lateOnly}) set.add32(u32(v));
    return Cart_PutResourceBytes(cart, setAt, set.data(), u32(set.size()));
}

std::vector<CartTypeRow> Cart_TrackObjectTypeRows(void) {
    const u32 add = GameAddr::ObjAdd_TrackObject, remove = GameAddr::ObjRemove_TrackObject;
    const u32 draw = GameAddr::Obj_DrawModel, nop = GameAddr::TrackObject_Nop;
    std::vector<CartTypeRow> rows;
    // The spawn kinds differ only in their update handler; those with nothing to update get the
    // nop function, not 0 as the prop row below does.
    auto row = [&](s16 kind, u32 update) { rows.push_back({kind, 0, add, remove, update, draw}); };
    row(6, nop);
    row(14, GameAddr::Tag_Update);
    row(15, GameAddr::Flag_Update);
    row(16, nop);
    row(17, GameAddr::Flag_Update);
    row(18, nop);
    row(19, nop);
    row(23, nop);
    row(27, GameAddr::PathMover_Update);
    row(28, GameAddr::PathMover_Update2);
    row(29, GameAddr::Mover_FollowPath);
    row(30, nop);
    row(32, GameAddr::TrackObject_UpdateSwing);
    row(33, GameAddr::Angle_StepWrap);
    rows.push_back({31, 0, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Update, 0, GameAddr::Prop_Draw});
    return rows;
}

int Cart_PutRulesData(Cart* cart, const CartRulesData& d) {
    // Results are or-ed together, so one failed write does not stop the later ones and still makes
    // the whole call return -1.
    int r = 0;
    // The stride is the distance between vectors: 12 packs them, while 16 leaves a fourth word
    // that is not written. With stride 16, the z of vector 2 goes to addr + 32 + 8.
    auto vecs = [&](u32 addr, const f32 (*v)[3], s32 n, u32 stride) {
        for (s32 i = 0; i < n; i++)
            for (s32 k = 0; k < 3; k++) r |= Cart_PutDataF32(cart, addr + stride * u32(i) + 4 * u32(k), v[i][k]);
    };
    vecs(GameAddr::kMoverPathA, d.moverA, 4, 12);
    vecs(GameAddr::kMoverPathB, d.moverB, 4, 12);
    vecs(GameAddr::kMoverPathC, d.moverC, 9, 12);
    r |= Cart_PutDataF64(cart, GameAddr::kMoverHeadingA, d.headings[0]);
    r |= Cart_PutDataF64(cart, GameAddr::kMoverHeadingB, d.headings[1]);
    r |= Cart_PutDataF64(cart, GameAddr::kMoverHeadingC, d.headings[2]);
    r |= Cart_PutData32(cart, GameAddr::gSwingDirection, u32(d.swingDirection));
    r |= Cart_PutDataF64(cart, GameAddr::kTrackObjectScale, d.trackObjectScale);
    r |= Cart_PutDataF64(cart, GameAddr::kPropSpinTimeScale, d.propSpinTime);
    r |= Cart_PutDataF64(cart, GameAddr::kBombClockSeconds, d.bombSeconds);
    r |= Cart_PutDataF64(cart, GameAddr::kBombClockSeconds2, d.bombSeconds);
    r |= Cart_PutDataF64(cart, GameAddr::kBombPassUnit, d.bombPassUnit);
    r |= Cart_PutDataF64(cart, GameAddr::kBombFuseMax, d.bombFuseMax);
    vecs(GameAddr::kFlagPositions, d.flags, 6, 16);
    vecs(GameAddr::kBasePositions, d.bases, 6, 16);
    r |= Cart_PutDataF64(cart, GameAddr::kFlagCarryDelay0, d.carryDelay0);
    r |= Cart_PutDataF64(cart, GameAddr::kFlagCarryDelay1, d.carryDelay1);
    r |= Cart_PutDataF64(cart, GameAddr::kFlagCarryHeight, d.carryHeight);
    r |= Cart_PutDataF64(cart, GameAddr::kBannerTime1, d.banner1);
    r |= Cart_PutDataF64(cart, GameAddr::kBannerTime0, d.banner0);
    // The pointer carries no length, so each count passed below must match its array in
    // CartRulesData.
    auto words = [&](u32 addr, const s32* v, s32 n) {
        for (s32 i = 0; i < n; i++) r |= Cart_PutData32(cart, addr + 4 * u32(i), u32(v[i]));
    };
    words(GameAddr::kAnnCarsLeft, d.carsLeft, 11);
    words(GameAddr::kAnnLeaderCircuit, d.leaderCircuit, 4);
    words(GameAddr::kAnnLeaderArena, d.leaderArena, 2);
    words(GameAddr::kAnnLowHealth, d.lowHealth, 4);
    words(GameAddr::kAnnDeadline, d.deadline, 5);
    r |= Cart_PutDataF64(cart, GameAddr::kAnnDeadlineWarn1, d.deadlineWarn1);
    r |= Cart_PutDataF64(cart, GameAddr::kAnnDeadlineWarn2, d.deadlineWarn2);
    return r ? -1 : 0;
}
