#include "tools/mkcart/track.h"

#include <cmath>
#include <cstring>

#include "game_addr.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/mesh.h"

namespace {
const s32 kSets[12][2] = {
    {40000, 40080}, {40100, 40190}, {40200, 40280}, {40300, 40370}, {50000, 50050}, {50100, 50143},
    {50300, 50360}, {50400, 50450}, {50200, 50250}, {50600, 50680}, {50500, 50550}, {50700, 50750},
};

struct Bytes {
    std::vector<u8> b;
    void be32(u32 v) {
        for (s32 i = 0; i < 4; i++) b.push_back(u8(v >> (24 - 8 * i)));
    }
    void f32be(f32 v) {
        u32 u;
        memcpy(&u, &v, 4);
        be32(u);
    }
    void s16be(s16 v) {
        b.push_back(u8(u16(v) >> 8));
        b.push_back(u8(v));
    }
    void zeros(u32 n) { b.insert(b.end(), n, 0); }
};

void putBE32(std::vector<u8>& b, u32 at, u32 v) {
    for (s32 i = 0; i < 4; i++) b[at + i] = u8(v >> (24 - 8 * i));
}

struct Placer {
    Cart* cart;
    u32 at;
    std::vector<CartResource>* rows;
    bool ok = true;
    // Places bytes as resource id with the loader pair, 8-byte aligned and
    // unpadded (a row's size runs to the next row).
    void put(s32 id, const std::vector<u8>& bytes, u32 create, u32 destroy) {
        at = (at + 7) & ~7u;
        if (Cart_PutResourceBytes(cart, at, bytes.data(), u32(bytes.size())) != 0) ok = false;
        rows->push_back({id, at, at, create, destroy});
        at += u32(bytes.size());
    }
};
}  // namespace

int Cart_PutTrack(Cart* cart, s32 track, u32 blobOffset, std::vector<CartResource>* rows, CartTrackLayout* out) {
    if (track < 0 || track >= 12) return -1;
    bool arena = track < 4;
    CartTrackLayout L = {};
    s32 id = kSets[track][0];
    L.firstSet = id, L.secondSet = kSets[track][1];
    L.data = id + 1, L.segs = id + 2, L.info = id + 3, L.branches = id + 4, L.lines = id + 5;
    L.displayList = id + 6, L.spawnList = id + 7, L.spawnPoints = id + 8, L.lateOnly = id + 9;
    L.raceDef = id + 10, L.circles = id + 11, L.pairs = id + 12, L.walls[0] = id + 13, L.walls[1] = id + 14;
    L.textures[0] = id + 20, L.textures[1] = id + 21, L.textures[2] = id + 22;
    const u32 alloc = GameAddr::Res_LoadAlloc, freeLoaded = GameAddr::Res_FreeLoaded;
    Placer p = {cart, blobOffset, rows};

    // Sets: nine ids each, -1 for none.
    auto set = [&](s32 setId, std::vector<s32> ids) {
        Bytes s;
        ids.resize(9, -1);
        for (s32 v : ids) s.be32(u32(v));
        p.put(setId, s.b, GameAddr::ResSet_Load, freeLoaded);
    };
    if (arena) set(L.firstSet, {L.data, L.lines, L.displayList, L.raceDef});
    else set(L.firstSet, {L.data, L.segs, L.info, L.branches, L.lines, L.displayList});
    set(L.secondSet, {L.spawnPoints, -1, -1, -1, -1, -1, -1, -1, L.lateOnly});

    // The track data: the ring road with an object grid of 8 x 8 cells of 32
    // over [-128, 128), two texture entries after the mesh.
    MeshDesc d = Mesh_Loop();
    d.coarseW = 8, d.coarseH = 8;
    d.coarseOriginX = -128, d.coarseOriginZ = -128, d.coarseCellX = 32, d.coarseCellZ = 32;
    d.nodeEdges.clear();
    d.nodeSpeeds.clear();
    u32 dataAt = (p.at + 7) & ~7u;
    MeshBlock mb = Mesh_Build(d, dataAt, true);
    u32 texAt = u32(mb.bytes.size() + 63) & ~63u;
    mb.bytes.resize(texAt + 2 * 64, 0);
    mb.bytes[36] = 2;
    putBE32(mb.bytes, 40, dataAt + texAt);
    putBE32(mb.bytes, 104, u32(L.spawnList));
    putBE32(mb.bytes, 108, u32(L.spawnPoints));
    putBE32(mb.bytes, texAt, u32(L.textures[0]));
    putBE32(mb.bytes, texAt + 64, u32(L.textures[1]));
    putBE32(mb.bytes, texAt + 64 + 36, u32(L.textures[2]));
    p.put(L.data, mb.bytes, GameAddr::Track_LoadBlob, freeLoaded);
    L.dataOffset = dataAt;

    for (s32 i = 0; i < 3; i++) {
        Bytes t;
        for (s32 k = 0; k < 8; k++) t.be32(u32(0x01010101u * u32(i + 1)));
        p.put(L.textures[i], t.b, alloc, freeLoaded);
    }

    // The path: the loop's 32 gates, then the two branches' segments.
    Bytes segs, info;
    auto gate = [&](f32 angle, f32 inner, f32 outer) {
        segs.f32be(inner * std::cos(angle)), segs.f32be(0), segs.f32be(inner * std::sin(angle));
        segs.f32be(outer * std::cos(angle)), segs.f32be(0), segs.f32be(outer * std::sin(angle));
    };
    for (s32 i = 0; i < kCartTrackMainLoop; i++) gate(6.2831853f * f32(i) / 32, 81, 99);
    for (s32 i = 0; i < 3; i++) gate(6.2831853f * f32(5 + i) / 32, 84, 90);      // leaves at 4, rejoins at 8
    for (s32 i = 0; i < 5; i++) gate(6.2831853f * f32(17 + i) / 32, 90, 96);     // leaves at 16, rejoins at 22
    for (s32 i = 0; i < kCartTrackSegments; i++) info.be32(u32(20 + i)), info.be32(u32(i % 9));
    Bytes branches;
    for (u32 v : {4u, 32u, 8u, 3u, 16u, 35u, 22u, 5u}) branches.be32(v);
    if (!arena) {
        p.put(L.segs, segs.b, GameAddr::Track_LoadNodeSegs, freeLoaded);
        p.put(L.info, info.b, GameAddr::Track_LoadNodeInfo, freeLoaded);
        p.put(L.branches, branches.b, GameAddr::Track_LoadBranches, freeLoaded);
    }
    L.segments = kCartTrackSegments, L.mainLoop = kCartTrackMainLoop;

    // Trigger lines: the start line (kind 3) across gate 0, a checkpoint at
    // gate 16, four lap sectors (kind 1) at gates 0, 8, 16, 24, a kind-0
    // line, and a line along the grid's +x edge.
    Bytes lines;
    auto line = [&](s32 kind, f32 ax, f32 az, f32 bx, f32 bz, u32 flags, s32 arg) {
        lines.s16be(26), lines.zeros(2), lines.be32(u32(kind));
        lines.f32be(ax), lines.f32be(0), lines.f32be(az), lines.f32be(bx), lines.f32be(0), lines.f32be(bz);
        lines.be32(flags), lines.be32(u32(arg));
    };
    auto gateLine = [&](s32 kind, s32 g, u32 flags, s32 arg) {
        f32 a = 6.2831853f * f32(g) / 32;
        line(kind, 80 * std::cos(a), 80 * std::sin(a), 100 * std::cos(a), 100 * std::sin(a), flags, arg);
    };
    gateLine(3, 0, 2, 30);
    gateLine(3, 16, 2, 20);
    for (s32 g : {0, 8, 16, 24}) gateLine(1, g, 1, 0);
    line(0, -10, -10, 10, 10, 2, 0);
    line(5, 125, -20, 125, 20, 2, 0);
    s32 kinds[kCartTrackLines] = {3, 3, 1, 1, 1, 1, 0, 5};
    memcpy(L.lineKinds, kinds, sizeof kinds);
    p.put(L.lines, lines.b, GameAddr::Track_LoadGridObjects, freeLoaded);

    // Display list: header {commands, vertices} as blob offsets, then a
    // G_ENDDL and one vertex.
    u32 dlAt = (p.at + 7) & ~7u;
    Bytes dl;
    dl.be32(dlAt + 8), dl.be32(dlAt + 16);
    dl.be32(0xDF000000u), dl.be32(0);
    dl.zeros(16);
    p.put(L.displayList, dl.b, GameAddr::TrackDl_LoadBlob, freeLoaded);

    // The object spawn list and the spawn points: raw records here.
    Bytes spawn;
    spawn.be32(0), spawn.zeros(12);
    p.put(L.spawnList, spawn.b, GameAddr::Res_LoadRawBlob, freeLoaded);
    Bytes points;
    for (s32 i = 0; i < 4; i++) points.f32be(90), points.f32be(0), points.f32be(f32(i)), points.f32be(0);
    p.put(L.spawnPoints, points.b, GameAddr::Res_LoadRawBlob2, freeLoaded);
    p.put(L.lateOnly, spawn.b, alloc, freeLoaded);

    if (arena) {
        Bytes def;
        for (u32 v : {0u, 2u, 2u, 1u, 2u, 3u, 4u, u32(L.circles), u32(L.pairs)}) def.be32(v);
        p.put(L.raceDef, def.b, GameAddr::RaceDef_Load, freeLoaded);
        Bytes circles;
        for (s32 i = 0; i < 2; i++) circles.f32be(f32(10 * i)), circles.f32be(0), circles.f32be(0), circles.f32be(4);
        p.put(L.circles, circles.b, alloc, freeLoaded);
        Bytes pairs;
        pairs.be32(3), pairs.be32(u32(L.walls[0])), pairs.be32(2), pairs.be32(u32(L.walls[1]));
        p.put(L.pairs, pairs.b, GameAddr::PairTable_Load, freeLoaded);
        for (s32 w = 0; w < 2; w++) {
            Bytes edges;
            for (s32 e = 0; e < 7 * (3 - w); e++) edges.f32be(f32(e));
            p.put(L.walls[w], edges.b, alloc, freeLoaded);
        }
    }
    L.end = (p.at + 63) & ~63u;
    if (out) *out = L;
    return p.ok ? 0 : -1;
}

int Cart_PutRaceData(Cart* cart, const CartRaceData& d) {
    int r = 0;
    for (s32 i = 0; i < 12; i++) r |= Cart_PutData32(cart, GameAddr::gLapsPerTrack + 4 * u32(i), u32(d.lapsPerTrack[i]));
    for (s32 i = 0; i < 4; i++) r |= Cart_PutDataF64(cart, GameAddr::kGateWiden + 8 * u32(i), d.gateWiden[i]);
    r |= Cart_PutDataF64(cart, GameAddr::kDeadlineScaleFwd, d.deadlineScaleFwd);
    r |= Cart_PutDataF64(cart, GameAddr::kDeadlineLimitFwd, d.deadlineLimitFwd);
    r |= Cart_PutDataF64(cart, GameAddr::kDeadlineScaleRev, d.deadlineScaleRev);
    r |= Cart_PutDataF64(cart, GameAddr::kDeadlineLimitRev, d.deadlineLimitRev);
    r |= Cart_PutDataF64(cart, GameAddr::kDeadlineSetBack, d.deadlineSetBack);
    for (s32 i = 0; i < 3; i++) r |= Cart_PutData32(cart, GameAddr::kLapRecordLines + 4 * u32(i), u32(d.lapRecordLines[i]));
    for (s32 t = 0; t < 12; t++) {
        u32 rec = GameAddr::gSaveBlock + 0x18 + 56 * u32(t);
        r |= Cart_PutData32(cart, rec + 40, u32(d.bestLap >> 32));
        r |= Cart_PutData32(cart, rec + 44, u32(d.bestLap));
        r |= Cart_PutData32(cart, rec + 48, u32(d.bestRace >> 32));
        r |= Cart_PutData32(cart, rec + 52, u32(d.bestRace));
    }
    r |= Cart_PutData32(cart, GameAddr::gDoPhysics, 1);
    r |= Cart_PutData32(cart, GameAddr::gPropsShown, 1);
    for (u32 c = 0; c < 4; c++) {
        const CartRaceData::Cup& cup = d.cups[c];
        if (cup.count < 0 || cup.count > kCartCupEntries) return -1;
        u32 at = d.cupEntriesAt + 16 * kCartCupEntries * c;
        r |= Cart_PutData32(cart, GameAddr::gCupEntries + 4 * c, at);
        r |= Cart_PutData32(cart, GameAddr::gCupEntryCount + 4 * c, u32(cup.count));
        for (s32 e = 0; e < cup.count; e++)
            for (u32 w = 0; w < 4; w++) r |= Cart_PutData32(cart, at + 16 * u32(e) + 4 * w, u32(cup.entries[e][w]));
    }
    r |= Cart_PutDataF64(cart, GameAddr::kNearMissMargin, d.nearMissMargin);
    r |= Cart_PutData32(cart, GameAddr::gKinematicEnabled, d.kinematicEnabled);
    return r ? -1 : 0;
}
