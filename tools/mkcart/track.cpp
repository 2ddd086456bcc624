#include "tools/mkcart/track.h"
#include "tools/mkcart/track_objects.h"

#include <cmath>
#include <cstring>

#include "game_addr.h"
#include "src/res.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/mesh.h"
#include "tools/mkcart/track_objects.h"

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

void Cart_DarkenTrack(Cart* cart, const CartTrackLayout& t, u32 roadRgb, u32 wallRgb) {
    u32 at = kResBlobRom + t.dlOffset + 24 + u32(t.dlCommands) * 8;
    for (s32 v = 0; v < t.dlVertices; v++, at += 16) {
        u8* c = &cart->bytes[at + 12];
        u32 rgb = u32(c[0]) << 16 | u32(c[1]) << 8 | c[2];
        u32 to = rgb == kCartTrackRoadRgb ? roadRgb : rgb == kCartTrackWallRgb ? wallRgb : rgb;
        c[0] = u8(to >> 16), c[1] = u8(to >> 8), c[2] = u8(to);
    }
}

int Cart_PutTrack(Cart* cart, s32 track, u32 blobOffset, std::vector<CartResource>* rows, CartTrackLayout* out,
                  s32 loopGates, s32 roadCells) {
    if (track < 0 || track >= 12) return -1;
    if (loopGates < kCartTrackMainLoop || loopGates % kCartTrackMainLoop || roadCells < 1 || roadCells > 4) return -1;
    // Every branch point is a gate of the 32-gate loop, k gates of this one.
    const s32 k = loopGates / kCartTrackMainLoop;
    const s32 segments = loopGates + kCartTrackSegments - kCartTrackMainLoop;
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
    L.scrollTable = id + 15, L.groupTable = id + 16, L.scrollTexture = id + 23;
    for (s32 i = 0; i < 3; i++) L.animFrames[i] = id + 24 + i;
    // The texture tables load after the track data (whose load empties
    // them) and before the display list (whose relocation reads them).
    if (arena) set(L.firstSet, {L.data, L.lines, L.scrollTable, L.groupTable, L.displayList, L.raceDef});
    else set(L.firstSet, {L.data, L.segs, L.info, L.branches, L.lines, L.scrollTable, L.groupTable, L.displayList});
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

    // The path: the loop's gates, then the two branches' segments.
    Bytes segs, info;
    auto gate = [&](f32 angle, f32 inner, f32 outer) {
        segs.f32be(inner * std::cos(angle)), segs.f32be(0), segs.f32be(inner * std::sin(angle));
        segs.f32be(outer * std::cos(angle)), segs.f32be(0), segs.f32be(outer * std::sin(angle));
    };
    for (s32 i = 0; i < loopGates; i++) gate(6.2831853f * f32(i) / f32(loopGates), 81, 99);
    for (s32 i = 0; i < 3; i++) gate(6.2831853f * f32(5 + i) / 32, 84, 90);      // leaves at 4, rejoins at 8
    for (s32 i = 0; i < 5; i++) gate(6.2831853f * f32(17 + i) / 32, 90, 96);     // leaves at 16, rejoins at 22
    for (s32 i = 0; i < segments; i++) info.be32(u32(20 + i)), info.be32(u32(i % 9));
    Bytes branches;
    for (s32 v : {4 * k, loopGates, 8 * k, 3, 16 * k, loopGates + 3, 22 * k, 5}) branches.be32(u32(v));
    if (!arena) {
        p.put(L.segs, segs.b, GameAddr::Track_LoadNodeSegs, freeLoaded);
        p.put(L.info, info.b, GameAddr::Track_LoadNodeInfo, freeLoaded);
        p.put(L.branches, branches.b, GameAddr::Track_LoadBranches, freeLoaded);
    }
    L.segments = segments, L.mainLoop = loopGates;

    // Trigger lines: the start line (kind 3) across gate 0, a checkpoint at
    // gate 16, four lap sectors (kind 1) at gates 0, 8, 16, 24, a kind-0
    // line, and a line along the grid's +x edge.
    Bytes lines;
    auto line = [&](s32 kind, f32 ax, f32 az, f32 bx, f32 bz, u32 flags, s32 arg) {
        lines.s16be(26), lines.zeros(2), lines.be32(u32(kind));
        lines.f32be(ax), lines.f32be(0), lines.f32be(az), lines.f32be(bx), lines.f32be(0), lines.f32be(bz);
        lines.be32(flags), lines.be32(u32(arg));
    };
    auto gateLine = [&](s32 kind, s32 g, u32 flags, s32 arg, f32 from = 80, f32 to = 100) {
        f32 a = 6.2831853f * f32(g) / 32;
        line(kind, from * std::cos(a), from * std::sin(a), to * std::cos(a), to * std::sin(a), flags, arg);
    };
    gateLine(3, 0, 2, 30);
    gateLine(3, 16, 2, 20);
    // Which way across a line is forward follows from its run from A to B:
    // the lap sectors run from the outer edge in, so that a car going the
    // path's way round (its gates in order) crosses them forward and its
    // time-trial laps count.
    for (s32 g : {0, 8, 16, 24}) gateLine(1, g, 1, 0, 100, 80);
    line(0, -10, -10, 10, 10, 2, 0);
    line(5, 125, -20, 125, 20, 2, 0);
    s32 kinds[kCartTrackLines] = {3, 3, 1, 1, 1, 1, 0, 5};
    memcpy(L.lineKinds, kinds, sizeof kinds);
    p.put(L.lines, lines.b, GameAddr::Track_LoadGridObjects, freeLoaded);

    // The moving textures: 16 x 16 RGBA16 texels each, then their tables.
    auto texture = [&](s32 texId, auto texel) {
        Bytes t;
        for (s32 y = 0; y < 16; y++)
            for (s32 x = 0; x < 16; x++) t.s16be(s16(texel(x, y)));
        p.put(texId, t.b, alloc, freeLoaded);
    };
    texture(L.scrollTexture, [](s32 x, s32) { return (x / 4) % 2 ? 0xFFFF : 0x0001; });
    const u16 frameTexels[3] = {0xFFC1, 0x07FF, 0xF83F};  // yellow, cyan, magenta
    for (s32 i = 0; i < 3; i++) {
        u16 c = frameTexels[i];
        texture(L.animFrames[i], [c](s32, s32) { return c; });
    }
    Bytes scroll;
    scroll.be32(0), scroll.be32(0), scroll.be32(u32(L.scrollTexture));
    scroll.s16be(kCartTrackScrollPeriodMs), scroll.b.push_back(u8(kCartTrackScrollStep)), scroll.b.push_back(0);
    p.put(L.scrollTable, scroll.b, GameAddr::ResTable_Load, freeLoaded);
    Bytes groups;
    groups.be32(0), groups.zeros(20);
    for (s32 i = 0; i < 5; i++) groups.be32(i < 3 ? u32(L.animFrames[i]) : 0);
    groups.b.push_back(3), groups.b.push_back(0), groups.s16be(kCartTrackAnimPeriodMs);
    p.put(L.groupTable, groups.b, GameAddr::Res_LoadTable30, freeLoaded);

    // Display list: the header {-, commands, count, vertices, count} with
    // blob offsets, the commands, the vertices.
    std::vector<u32> cmd;
    Bytes vtx;
    s32 nv = 0;
    auto vertex = [&](f32 x, f32 y, f32 z, s16 s, s16 t, u32 rgb) {
        vtx.s16be(s16(std::lround(x))), vtx.s16be(s16(std::lround(y))), vtx.s16be(s16(std::lround(z)));
        vtx.s16be(0), vtx.s16be(s), vtx.s16be(t);
        vtx.be32(rgb << 8 | 0xFF);
        nv++;
    };
    auto quad = [&](u32 first) {
        cmd.insert(cmd.end(), {0x01004008u, first, 0x06000204u, 0x00000406u});  // 4 vertices, two triangles
    };
    // The standard opaque set-up, then shade colour through both cycles.
    cmd.insert(cmd.end(), {0xE7000000u, 0u, 0xE3000C00u, 0x00080000u, 0xE3000F00u, 0u, 0xE3001201u, 0x00002000u,
                           0xE3001402u, 0x00000C00u, 0xE200001Cu, 0x00552078u, 0xE3000A01u, 0u, 0xD7000000u, 0u});
    auto combine = [&](u32 d) {
        cmd.insert(cmd.end(), {0xFCFFFFFFu, 0xFF000000u | 7u << 21 | 7u << 18 | d << 15 | 7u << 12 | d << 9 | d << 6 | 7u << 3 | d});
    };
    combine(4);  // shade
    const MeshDesc& m = d;
    for (s32 pass = 0; pass < 2; pass++) {
        // Roads (every third face) culled at the back, then the walls unculled.
        cmd.insert(cmd.end(), {0xD9000000u, pass == 0 ? 0x00200405u : 0x00200005u});
        for (size_t f = 0; f < m.faces.size(); f++) {
            bool road = f % 3 == 0;
            if (road != (pass == 0) || m.faces[f].count != 4) continue;
            const MeshVec* c[4];
            for (s32 k = 0; k < 4; k++) c[k] = &m.verts[m.faces[f].v[k]];
            const u32 rgb = road ? kCartTrackRoadRgb : kCartTrackWallRgb;
            const s32 n = road ? roadCells : 1;
            if (n == 1) {
                u32 first = u32(nv);
                for (s32 k = 0; k < 4; k++) vertex(c[k]->x * m.trackScale, c[k]->y * m.trackScale, c[k]->z * m.trackScale, 0, 0, rgb);
                quad(first);
                continue;
            }
            // The quad's (n + 1) x (n + 1) grid of points in one load (the
            // vertex buffer holds 32), point (i, j) at (i, j) / n across it
            // from corner 0 (corners 0 1 2 3 at (0, 0), (1, 0), (1, 1),
            // (0, 1)); then two triangles a cell, wound as the quad is.
            const u32 first = u32(nv), side = u32(n + 1);
            for (u32 j = 0; j < side; j++)
                for (u32 i = 0; i < side; i++) {
                    const f32 u = f32(i) / f32(n), v = f32(j) / f32(n);
                    auto lerp = [&](f32 MeshVec::*axis) {
                        return ((1 - u) * (1 - v) * (*c[0]).*axis + u * (1 - v) * (*c[1]).*axis +
                                u * v * (*c[2]).*axis + (1 - u) * v * (*c[3]).*axis) *
                               m.trackScale;
                    };
                    vertex(lerp(&MeshVec::x), lerp(&MeshVec::y), lerp(&MeshVec::z), 0, 0, rgb);
                }
            const u32 count = side * side;
            cmd.insert(cmd.end(), {0x01000000u | count << 12 | count * 2, first});
            for (u32 j = 0; j < u32(n); j++)
                for (u32 i = 0; i < u32(n); i++) {
                    const u32 a = 2 * (i + side * j), b = a + 2, d = a + 2 * side, e = d + 2;
                    cmd.insert(cmd.end(), {0x06000000u | a << 16 | b << 8 | e, a << 16 | e << 8 | d});
                }
        }
    }
    // The two signs, textured.
    combine(1);
    cmd.insert(cmd.end(), {0xD9000000u, 0x00200001u, 0xD7000002u, 0xFFFFFFFFu});
    u32 scrollCmd = 0, animWord = 0;
    // The tile's lower-right s is the field's largest, so that the tile
    // stays wider than the 16-texel line however far its upper-left moves.
    auto sign = [&](s32 texId, f32 x0, f32 x1, u32* settileSize, u32* settimgWord) {
        cmd.insert(cmd.end(), {0xE7000000u, 0u, 0xFD100000u, u32(texId)});
        if (settimgWord) *settimgWord = u32(cmd.size() - 1) * 4;
        cmd.insert(cmd.end(), {0xF5100000u, 0x07000000u, 0xE6000000u, 0u, 0xF3000000u, 0x070FF200u, 0xE7000000u, 0u,
                               0xF5100800u, 0x00010040u, 0xF2000000u, 0x00FFF03Cu});
        if (settileSize) *settileSize = u32(cmd.size() - 2) * 4;
        u32 first = u32(nv);
        const s16 full = 16 * 32;
        vertex(x0, 1, 20, 0, full, 0xFFFFFF);
        vertex(x1, 1, 20, full, full, 0xFFFFFF);
        vertex(x1, 5, 20, full, 0, 0xFFFFFF);
        vertex(x0, 5, 20, 0, 0, 0xFFFFFF);
        quad(first);
    };
    sign(L.scrollTexture, 84, 89, &scrollCmd, nullptr);
    sign(L.animFrames[0], 91, 96, nullptr, &animWord);
    cmd.insert(cmd.end(), {0xD7000000u, 0u, 0xDF000000u, 0u});

    u32 dlAt = (p.at + 7) & ~7u;
    const u32 headerBytes = 24;  // 20, padded so the commands are 8-byte aligned
    Bytes dl;
    u32 cmdAt = dlAt + headerBytes, vtxAt = cmdAt + u32(cmd.size()) * 4;
    dl.be32(0), dl.be32(cmdAt), dl.be32(u32(cmd.size() / 2)), dl.be32(vtxAt), dl.be32(u32(nv)), dl.be32(0);
    for (u32 w : cmd) dl.be32(w);
    dl.b.insert(dl.b.end(), vtx.b.begin(), vtx.b.end());
    p.put(L.displayList, dl.b, GameAddr::TrackDl_LoadBlob, freeLoaded);
    L.dlOffset = dlAt;
    L.dlCommands = s32(cmd.size() / 2), L.dlVertices = nv;
    L.dlScrollCommand = headerBytes + scrollCmd;
    L.dlAnimWord = headerBytes + animWord;

    // The object spawn list and the spawn points: raw records here.
    Bytes spawn;
    spawn.be32(0), spawn.zeros(12);
    p.put(L.spawnList, spawn.b, GameAddr::Res_LoadRawBlob, freeLoaded);
    p.put(L.spawnPoints, Cart_SpawnPointBytes(Cart_ArenaSpawnPoints()), GameAddr::Res_LoadRawBlob2, freeLoaded);
    p.put(L.lateOnly, spawn.b, alloc, freeLoaded);

    if (arena) {
        Bytes def;
        for (u32 v : {0u, 2u, 2u, 1u, 2u, 3u, 4u, u32(L.circles), u32(L.pairs)}) def.be32(v);
        p.put(L.raceDef, def.b, GameAddr::RaceDef_Load, freeLoaded);
        Bytes circles;
        for (const CartArenaCircle& c : kCartArenaCircles)
            circles.f32be(c.x), circles.f32be(c.y), circles.f32be(c.z), circles.f32be(c.radius);
        p.put(L.circles, circles.b, alloc, freeLoaded);
        Bytes pairs;
        pairs.be32(3), pairs.be32(u32(L.walls[0])), pairs.be32(2), pairs.be32(u32(L.walls[1]));
        p.put(L.pairs, pairs.b, GameAddr::PairTable_Load, freeLoaded);
        // Edges: two end points and a spare word each.
        auto wall = [&](s32 w, const f32 (*pts)[2], s32 edgeCount) {
            Bytes edges;
            for (s32 e = 0; e < edgeCount; e++) {
                for (s32 k = 0; k < 2; k++) edges.f32be(pts[e + k][0]), edges.f32be(0), edges.f32be(pts[e + k][1]);
                edges.be32(0);
            }
            p.put(L.walls[w], edges.b, alloc, freeLoaded);
        };
        wall(0, kCartArenaWall3, 3);
        wall(1, kCartArenaWall2, 2);
    }
    L.end = (p.at + 63) & ~63u;
    if (out) *out = L;
    return p.ok ? 0 : -1;
}

int Cart_FitCircuitForDrivers(Cart* cart, const std::vector<CartResource>& rows, const CartTrackLayout& layout) {
    auto offsetOf = [&](s32 id, u32* at) {
        for (const CartResource& r : rows)
            if (r.id == id) return *at = r.offset, true;
        return false;
    };
    u32 infoAt = 0, segsAt = 0, linesAt = 0;
    if (!offsetOf(layout.info, &infoAt) || !offsetOf(layout.segs, &segsAt) || !offsetOf(layout.lines, &linesAt))
        return -1;
    int r = 0;
    auto put32 = [&](u32 at, u32 v) {
        const u8 be[4] = {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)};
        r |= Cart_PutResourceBytes(cart, at, be, 4);
    };
    auto putF32 = [&](u32 at, f32 v) {
        u32 u;
        memcpy(&u, &v, 4);
        put32(at, u);
    };
    for (s32 i = 0; i < layout.segments; i++) put32(infoAt + 8 * u32(i), u32(30 + 4 * (i % 4)));
    // The branches' segments stand at the loop's gates 5-7 and 17-21.
    for (s32 i = layout.mainLoop; i < layout.segments; i++) {
        const s32 gate = i < layout.mainLoop + 3 ? 5 + (i - layout.mainLoop) : 17 + (i - layout.mainLoop - 3);
        const f32 a = 6.2831853f * f32(gate) / 32;
        const f32 w[6] = {81 * std::cos(a), 0, 81 * std::sin(a), 99 * std::cos(a), 0, 99 * std::sin(a)};
        for (s32 k = 0; k < 6; k++) putF32(segsAt + 24 * u32(i) + 4 * u32(k), w[k]);
    }
    bool first = true;
    for (s32 i = 0; i < kCartTrackLines; i++) {
        if (layout.lineKinds[i] != 3) continue;
        if (first) {
            first = false;
            continue;
        }
        put32(linesAt + 40 * u32(i) + 4, 0);
    }
    return r ? -1 : 0;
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
    for (s32 t = 0; d.writeRecords && t < 12; t++) {
        u32 rec = GameAddr::gSaveBlock + 0x18 + 56 * u32(t);
        r |= Cart_PutData32(cart, rec + 40, u32(d.bestLap >> 32));
        r |= Cart_PutData32(cart, rec + 44, u32(d.bestLap));
        r |= Cart_PutData32(cart, rec + 48, u32(d.bestRace >> 32));
        r |= Cart_PutData32(cart, rec + 52, u32(d.bestRace));
    }
    r |= Cart_PutData32(cart, GameAddr::gDoPhysics, 1);
    r |= Cart_PutData32(cart, GameAddr::gPropsShown, 1);
    for (u32 c = 0; d.writeCups && c < 4; c++) {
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
    r |= Cart_PutDataF64(cart, GameAddr::kAiBehindEpsilon, d.aiBehindEpsilon);
    r |= Cart_PutDataF64(cart, GameAddr::kAiBehindAngleScale, d.aiBehindAngleScale);
    r |= Cart_PutDataF64(cart, GameAddr::kAiSteerAngleScale, d.aiSteerAngleScale);
    r |= Cart_PutDataF64(cart, GameAddr::kAiSteerDeadband, d.aiSteerDeadband);
    r |= Cart_PutDataF64(cart, GameAddr::kAiSteerReverseLimit, d.aiSteerReverseLimit);
    r |= Cart_PutDataF64(cart, GameAddr::kAiSteerHalveBelow, d.aiSteerHalveBelow);
    return r ? -1 : 0;
}
