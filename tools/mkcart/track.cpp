#include "tools/mkcart/track.h"
#include "tools/mkcart/track_objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game_addr.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/mesh.h"
#include "tools/mkcart/track_objects.h"

namespace {
const s32 kSets[12][2] = {
    {40000, 40080}, {40100, 40190}, {40200, 40280}, {40300, 40370}, {50000, 50050}, {50100, 50143},
    {50300, 50360}, {50400, 50450}, {50200, 50250}, {50600, 50680}, {50500, 50550}, {50700, 50750},
};
}  // namespace

std::string Cart_TrackObjectFile(s32 track, bool displayList) {
    char name[24];
    snprintf(name, sizeof name, "track%02d_%s.o", int(track), displayList ? "dl" : "mesh");
    return name;
}

int Cart_PutTrack(Cart* cart, s32 track, u32 blobOffset, std::vector<CartResource>* rows, CartTrackLayout* out,
                  const CartTrackOptions& o) {
    const s32 loopGates = o.loopGates, roadCells = o.roadCells;
    const CartTrackScale scale = o.scale;
    if (track < 0 || track >= 12) return -1;
    if (!(scale.track > 0) || !(scale.grid > 0)) return -1;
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
    CartPlacer p{cart, blobOffset, rows};

    // Sets: nine ids each, -1 for none.
    auto set = [&](s32 setId, std::vector<s32> ids) {
        CartRecord s;
        ids.resize(9, -1);
        for (s32 v : ids) s.add32(u32(v));
        p.put(setId, s, GameAddr::ResSet_Load, freeLoaded);
    };
    L.scrollTable = id + 15, L.groupTable = id + 16, L.scrollTexture = id + 23;
    for (s32 i = 0; i < 3; i++) L.animFrames[i] = id + 24 + i;
    // The texture tables load after the track data (whose load empties
    // them) and before the display list (whose relocation reads them).
    if (arena) set(L.firstSet, {L.data, L.lines, L.scrollTable, L.groupTable, L.displayList, L.raceDef});
    else set(L.firstSet, {L.data, L.segs, L.info, L.branches, L.lines, L.scrollTable, L.groupTable, L.displayList});
    set(L.secondSet, {L.spawnPoints, -1, -1, -1, -1, -1, -1, -1, L.lateOnly});

    // The track data: the ring road (an arena's open inside it) with an
    // object grid of 8 x 8 cells of 32 over [-128, 128), two texture entries
    // after the mesh.
    MeshDesc d = arena ? Mesh_Arena() : Mesh_Loop();
    d.trackScale = scale.track;
    if (scale.grid != 1) {
        d.gridScale = scale.grid;
        Mesh_FitGrid(&d, 16);
    }
    L.trackScale = scale.track, L.gridScale = scale.grid;
    d.coarseW = 8, d.coarseH = 8;
    d.coarseOriginX = -128, d.coarseOriginZ = -128, d.coarseCellX = 32, d.coarseCellZ = 32;
    d.nodeEdges.clear();
    d.nodeSpeeds.clear();
    // An object's pointers are offsets in its .data section, which the
    // game's link turns into addresses.
    CartArchive* const archive = o.archive;
    L.archived = archive != nullptr;
    u32 dataAt = archive ? 0 : p.next();
    MeshBlock mb = Mesh_Build(d, dataAt, true);
    u32 texAt = u32(mb.bytes.size() + 63) & ~63u;
    mb.bytes.resize(texAt + 2 * 64, 0);
    CartWriter mw{mb.bytes};
    mw.u8at(36, 2);
    mw.u32at(40, dataAt + texAt);
    mw.u32at(104, u32(L.spawnList));
    mw.u32at(108, u32(L.spawnPoints));
    mw.u32at(texAt, u32(L.textures[0]));
    mw.u32at(texAt + 64, u32(L.textures[1]));
    mw.u32at(texAt + 64 + 36, u32(L.textures[2]));
    auto archived = [&](s32 resId, bool displayList, CartElfObject obj, bool deflate, u32 create) {
        const std::string file = Cart_TrackObjectFile(track, displayList);
        const std::string symbol = file.substr(0, file.size() - 2);
        obj.root = symbol;
        const u32 fileAt = Cart_ArchiveName(archive, file), symbolAt = Cart_ArchiveName(archive, symbol);
        if (!fileAt || !symbolAt) p.rc = -1;
        archive->members.push_back({"tracks/" + file, Cart_ElfBytes(obj), deflate});
        rows->push_back({resId, fileAt, symbolAt, create, freeLoaded});
    };
    if (archive) {
        CartElfObject mesh;
        mesh.data = mb.bytes;
        for (u32 at : {40u, 80u, 84u, 88u, 92u, 96u}) mesh.pointers.push_back(at);
        archived(L.data, false, mesh, true, GameAddr::Track_LoadOverlay);
    } else {
        p.put(L.data, mb.bytes, GameAddr::Track_LoadBlob, freeLoaded);
    }
    L.dataOffset = dataAt;

    for (s32 i = 0; i < 3; i++) {
        CartRecord t;
        for (s32 k = 0; k < 8; k++) t.add32(u32(0x01010101u * u32(i + 1)));
        p.put(L.textures[i], t, alloc, freeLoaded);
    }

    // The path: the loop's gates, then the two branches' segments.
    CartRecord segs, info;
    auto gate = [&](f32 angle, f32 inner, f32 outer) {
        segs.addF32(inner * std::cos(angle)), segs.addF32(0), segs.addF32(inner * std::sin(angle));
        segs.addF32(outer * std::cos(angle)), segs.addF32(0), segs.addF32(outer * std::sin(angle));
    };
    for (s32 i = 0; i < loopGates; i++) gate(6.2831853f * f32(i) / f32(loopGates), 81, 99);
    for (s32 i = 0; i < 3; i++) gate(6.2831853f * f32(5 + i) / 32, 84, 90);      // leaves at 4, rejoins at 8
    for (s32 i = 0; i < 5; i++) gate(6.2831853f * f32(17 + i) / 32, 90, 96);     // leaves at 16, rejoins at 22
    for (s32 i = 0; i < segments; i++) info.add32(u32(20 + i)), info.add32(u32(i % 9));
    CartRecord branches;
    for (s32 v : {4 * k, loopGates, 8 * k, 3, 16 * k, loopGates + 3, 22 * k, 5}) branches.add32(u32(v));
    if (!arena) {
        p.put(L.segs, segs, GameAddr::Track_LoadNodeSegs, freeLoaded);
        p.put(L.info, info, GameAddr::Track_LoadNodeInfo, freeLoaded);
        p.put(L.branches, branches, GameAddr::Track_LoadBranches, freeLoaded);
    }
    L.segments = segments, L.mainLoop = loopGates;

    // Trigger lines: the start line (kind 3) across gate 0, a checkpoint at
    // gate 16, four lap sectors (kind 1) at gates 0, 8, 16, 24, a kind-0
    // line, and a line along the grid's +x edge.
    CartRecord lines;
    auto line = [&](s32 kind, f32 ax, f32 az, f32 bx, f32 bz, u32 flags, s32 arg) {
        lines.add16(26), lines.zeros(2), lines.add32(u32(kind));
        lines.addF32(ax), lines.addF32(0), lines.addF32(az), lines.addF32(bx), lines.addF32(0), lines.addF32(bz);
        lines.add32(flags), lines.add32(u32(arg));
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
    for (const CartTriggerLine& l : o.moreLines) line(l.kind, l.a[0], l.a[1], l.b[0], l.b[1], l.flags, l.arg);
    p.put(L.lines, lines, GameAddr::Track_LoadGridObjects, freeLoaded);

    // The moving textures: 16 x 16 RGBA16 texels each, then their tables.
    auto texture = [&](s32 texId, auto texel) {
        CartRecord t;
        for (s32 y = 0; y < 16; y++)
            for (s32 x = 0; x < 16; x++) t.add16(s16(texel(x, y)));
        p.put(texId, t, alloc, freeLoaded);
    };
    texture(L.scrollTexture, [](s32 x, s32) { return (x / 4) % 2 ? 0xFFFF : 0x0001; });
    const u16 frameTexels[3] = {0xFFC1, 0x07FF, 0xF83F};  // yellow, cyan, magenta
    for (s32 i = 0; i < 3; i++) {
        u16 c = frameTexels[i];
        texture(L.animFrames[i], [c](s32, s32) { return c; });
    }
    CartRecord scroll;
    scroll.add32(0), scroll.add32(0), scroll.add32(u32(L.scrollTexture));
    scroll.add16(kCartTrackScrollPeriodMs), scroll.add8(u8(kCartTrackScrollStep)), scroll.add8(0);
    p.put(L.scrollTable, scroll, GameAddr::ResTable_Load, freeLoaded);
    CartRecord groups;
    groups.add32(0), groups.zeros(20);
    for (s32 i = 0; i < 5; i++) groups.add32(i < 3 ? u32(L.animFrames[i]) : 0);
    groups.add8(3), groups.add8(0), groups.add16(kCartTrackAnimPeriodMs);
    p.put(L.groupTable, groups, GameAddr::Res_LoadTable30, freeLoaded);

    // Display list: the header {-, commands, count, vertices, count} with
    // blob offsets, the commands, the vertices.
    std::vector<u32> cmd;
    CartRecord vtx;
    s32 nv = 0;
    // A vertex at a point of the road's own units: the display list holds
    // it times the track scale (the world's matrix scales it back).
    auto vertex = [&](f32 x, f32 y, f32 z, s16 s, s16 t, u32 rgb) {
        const f32 k = d.trackScale;
        vtx.add16(s16(std::lround(x * k))), vtx.add16(s16(std::lround(y * k))), vtx.add16(s16(std::lround(z * k)));
        vtx.add16(0), vtx.add16(s), vtx.add16(t);
        vtx.add32(rgb << 8 | 0xFF);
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
        // Roads and floors culled at the back, then the walls unculled.
        cmd.insert(cmd.end(), {0xD9000000u, pass == 0 ? 0x00200405u : 0x00200005u});
        for (size_t f = 0; f < m.faces.size(); f++) {
            bool road = Mesh_IsFloor(m, m.faces[f]);
            if (road != (pass == 0) || m.faces[f].count != 4) continue;
            const MeshVec* c[4];
            for (s32 k = 0; k < 4; k++) c[k] = &m.verts[m.faces[f].v[k]];
            const u32 rgb = road ? o.roadRgb : o.wallRgb;
            // An arena's floor quads whole: the cart's room for the race's
            // resources has no place for them in cells.
            const s32 n = road && !(arena && f >= size_t(2 * kCartTrackMainLoop)) ? roadCells : 1;
            if (n == 1) {
                u32 first = u32(nv);
                for (s32 k = 0; k < 4; k++) vertex(c[k]->x, c[k]->y, c[k]->z, 0, 0, rgb);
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
                        return (1 - u) * (1 - v) * (*c[0]).*axis + u * (1 - v) * (*c[1]).*axis +
                               u * v * (*c[2]).*axis + (1 - u) * v * (*c[3]).*axis;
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

    u32 dlAt = archive ? 0 : p.next();
    const u32 headerBytes = 24;  // 20, padded so the commands are 8-byte aligned
    // The object's list opens with a call of the shared render set-up (an
    // undefined symbol of the object) in place of the first sync: the set-up
    // syncs first, and the list sets everything after it as before.
    if (archive) cmd[0] = 0xDE000000u;
    CartRecord dl;
    u32 cmdAt = dlAt + headerBytes, vtxAt = cmdAt + u32(cmd.size()) * 4;
    dl.add32(0), dl.add32(cmdAt), dl.add32(u32(cmd.size() / 2)), dl.add32(vtxAt), dl.add32(u32(nv)), dl.add32(0);
    for (u32 w : cmd) dl.add32(w);
    dl.insert(dl.end(), vtx.begin(), vtx.end());
    if (archive) {
        CartElfObject list;
        list.data = dl;
        list.pointers = {4, 12};
        list.external = {headerBytes + 4};
        archived(L.displayList, true, list, false, GameAddr::TrackDl_LoadOverlay);
    } else {
        p.put(L.displayList, dl, GameAddr::TrackDl_LoadBlob, freeLoaded);
    }
    L.dlOffset = dlAt;
    L.dlCommands = s32(cmd.size() / 2), L.dlVertices = nv;
    L.dlScrollCommand = headerBytes + scrollCmd;
    L.dlAnimWord = headerBytes + animWord;

    // The object spawn list and the spawn points: raw records here.
    CartRecord spawn;
    spawn.add32(0), spawn.zeros(12);
    p.put(L.spawnList, spawn, GameAddr::Res_LoadRawBlob, freeLoaded);
    p.put(L.spawnPoints, Cart_SpawnPointBytes(Cart_ArenaSpawnPoints()), GameAddr::Res_LoadRawBlob2, freeLoaded);
    p.put(L.lateOnly, spawn, alloc, freeLoaded);

    if (arena) {
        CartRecord def;
        for (u32 v : {0u, 2u, 2u, 1u, 2u, 3u, 4u, u32(L.circles), u32(L.pairs)}) def.add32(v);
        p.put(L.raceDef, def, GameAddr::RaceDef_Load, freeLoaded);
        CartRecord circles;
        for (const CartArenaCircle& c : kCartArenaCircles)
            circles.addF32(c.x), circles.addF32(c.y), circles.addF32(c.z), circles.addF32(c.radius);
        p.put(L.circles, circles, alloc, freeLoaded);
        CartRecord pairs;
        pairs.add32(3), pairs.add32(u32(L.walls[0])), pairs.add32(2), pairs.add32(u32(L.walls[1]));
        p.put(L.pairs, pairs, GameAddr::PairTable_Load, freeLoaded);
        // Edges: two end points and a spare word each.
        auto wall = [&](s32 w, const f32 (*pts)[2], s32 edgeCount) {
            CartRecord edges;
            for (s32 e = 0; e < edgeCount; e++) {
                for (s32 k = 0; k < 2; k++) edges.addF32(pts[e + k][0]), edges.addF32(0), edges.addF32(pts[e + k][1]);
                edges.add32(0);
            }
            p.put(L.walls[w], edges, alloc, freeLoaded);
        };
        wall(0, kCartArenaWall3, 3);
        wall(1, kCartArenaWall2, 2);
    }
    L.end = (p.at + 63) & ~63u;
    if (out) *out = L;
    return p.rc;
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
    auto put32 = [&](u32 at, u32 v) { r |= Cart_PutResource32(cart, at, v); };
    auto putF32 = [&](u32 at, f32 v) { r |= Cart_PutResourceF32(cart, at, v); };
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
