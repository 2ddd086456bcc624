/*
 * Loads a track's path, trigger lines and race definition into the running race and answers
 * queries on the path. The path loaders allocate a block, convert it in place and hook it into the
 * race; sPath remembers the address and length of what was loaded, and the accessors check indices
 * against it. Segments and branches can arrive in either order, since both loaders end in
 * settleBranches, which does its work once both are there. For a race definition the order is
 * fixed: race->raceDef must be set before a pair table is built, because the table's length comes
 * from there.
 */
#include "game/race/path.h"

#include "game/core/game.h"
#include "game/race/ai_avoid.h"
#include "game/race/geom.h"
#include "game/race/track_object.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Track_SegmentInfo points here when it has no record, so its callers need no null test.
const SegmentInfo kNoInfo = {0, 0};

// What the loaders put in: the race record keeps only the main loop's
// count, so the arrays' own lengths are kept here. A race whose path was
// not loaded through them is bounded by its main loop.
struct PathBounds {
    u32 nodes;       // address of the loaded segment array
    s32 nodeTotal;   // its segments, branches included
    // Address of the loaded info block; infoCount holds for that block alone.
    u32 info;
    s32 infoCount;
    bool branchesIn; // the branch array has been checked against the segments
};
PathBounds sPath = {};

// The loaded total counts just while the race still points at the array it was taken from; for
// another array the race's own count is the limit. Address 0 means nothing was loaded.
s32 nodeBound(const Race* race) {
    return race->nodes.addr == sPath.nodes && sPath.nodes ? sPath.nodeTotal : race->nodeCount;
}

// An empty resource still gets a 4-byte block, so callers can read null as a failed allocation.
// The block comes back unconverted.
void* loadAligned(s32 id, u32 size, u32 mask) {
    void* p = Mem_AllocAligned(size ? size : 4, mask, 0);
    if (p && size) Res_Load(id, p);
    return p;
}

// Drops the branches that leave the loaded segments and sets the main loop
// to the segments the kept branches do not own. Runs once both arrays are
// in, whichever came first.
void settleBranches(Race* race) {
    if (!race->branches || !race->nodes || race->nodes.addr != sPath.nodes || sPath.branchesIn) return;
    sPath.branchesIn = true;
    // The total comes from sPath and not from race->nodeCount, which an earlier run may already
    // have reduced.
    s32 total = sPath.nodeTotal, kept = 0, owned = 0;
    PathBranch* b = race->branches;
    for (s32 i = 0; i < race->branchCount; i++) {
        // Copied out first because the kept branches are packed towards the front of the same
        // array. kept is at most i, so no unread entry is overwritten.
        PathBranch br = {b[i].leave, b[i].first, b[i].rejoin, b[i].count};
        // Comparing first with total - count avoids overflow in first + count: with 100 segments
        // and count 10, first may be at most 90. The test on owned keeps the main loop's count
        // from going below 0.
        bool inside = br.count > 0 && br.first >= 0 && br.first <= total - br.count && br.leave >= 0 &&
                      br.leave < total && br.rejoin >= 0 && br.rejoin < total && owned + br.count <= total;
        if (!inside) {
            Port_Log("track: path branch %d points outside the %d segments; dropped", i, total);
            continue;
        }
        b[kept++] = br;
        owned += br.count;
    }
    race->branchCount = kept;
    // With 120 segments and two kept branches of 10 the main loop is segments 0 to 99, so this
    // relies on the branch segments lying behind the loop's in the array.
    race->nodeCount = total - owned;
}

// The coarse grid's clamped extent on one axis.
f32 clampAxis(f32 v, f32 origin, s32 cells, f32 size) {
    // One unit inside the grid at both ends: origin -100 with 10 cells of 20 allows -99 to 99.
    f32 lo = origin + 1, hi = origin + f32(cells) * size - 1;
    return v < lo ? lo : v > hi ? hi : v;
}
}  // namespace

const TrackNode* Track_GetNode(s32 index) {
    Race* race = Race_Get();
    if (!race || !race->nodes || index < 0 || index >= nodeBound(race)) return nullptr;
    return &race->nodes[index];
}

const SegmentInfo* Track_SegmentInfo(s32 index) {
    Race* race = Race_Get();
    if (!race || !race->nodeInfo || index < 0) return &kNoInfo;
    // The same address test as in nodeBound: infoCount applies while the race still uses the
    // loaded info block.
    s32 bound = race->nodeInfo.addr == sPath.info && sPath.info ? sPath.infoCount : race->nodeCount;
    if (index >= bound) return &kNoInfo;
    return &race->nodeInfo[index];
}

s32 Track_NodeTotal(void) {
    Race* race = Race_Get();
    return race && race->nodes ? nodeBound(race) : 0;
}

void* Track_LoadNodeSegs(s32 id) {
    Race* race = Race_Get();
    u32 size = Res_GetSize(id);
    void* block = loadAligned(id, size, 7);
    // Without a race there is nothing to hook the block into, so it goes back as loaded, not
    // converted.
    if (!block || !race) return block;
    Port_Convert(block, size / 4, 4);
    race->nodes = static_cast<TrackNode*>(block);
    // Counts every segment for now; settleBranches takes the branch segments off if the branches
    // are already in, otherwise Track_LoadBranches brings that about later.
    race->nodeCount = s32(size / sizeof(TrackNode));
    sPath.nodes = GamePtr<void>::toAddr(block);
    sPath.nodeTotal = race->nodeCount;
    // New segments mean the branches must be checked again, even ones that passed against an
    // earlier array.
    sPath.branchesIn = false;
    settleBranches(race);
    return block;
}

void* Track_LoadNodeInfo(s32 id) {
    Race* race = Race_Get();
    u32 size = Res_GetSize(id);
    void* block = loadAligned(id, size, 7);
    if (!block || !race) return block;
    Port_Convert(block, size / 4, 4);
    race->nodeInfo = static_cast<SegmentInfo*>(block);
    sPath.info = GamePtr<void>::toAddr(block);
    sPath.infoCount = s32(size / sizeof(SegmentInfo));
    return block;
}

void* Track_LoadBranches(s32 id) {
    Race* race = Race_Get();
    u32 size = Res_GetSize(id);
    void* block = loadAligned(id, size, 7);
    if (!block || !race) return block;
    Port_Convert(block, size / 4, 4);
    race->branches = static_cast<PathBranch*>(block);
    race->branchCount = s32(size / sizeof(PathBranch));
    sPath.branchesIn = false;
    settleBranches(race);
    return block;
}

void* Track_LoadGridObjects(s32 id) {
    Race* race = Race_Get();
    u32 size = Res_GetSize(id);
    void* block = loadAligned(id, size, 63);
    if (!block || !race) return block;
    s32 n = s32(size / sizeof(TriggerLine));
    TriggerLine* lines = static_cast<TriggerLine*>(block);
    for (s32 i = 0; i < n; i++) {
        // The record mixes widths, a 2-byte type and nine 4-byte words from kind on, so it cannot
        // be converted in one run like the path arrays.
        Port_Convert(&lines[i].type, 1, 2);
        Port_Convert(&lines[i].kind, 9, 4);
    }
    race->lines = lines;
    race->lineCount = n;
    // Lines loaded before the track's mesh (or with a mesh that was refused)
    // have no grid to enter: no car will cross them.
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return block;
    s32 w = m->coarseW, h = m->coarseH;
    f32 ox = m->coarseOriginX, oz = m->coarseOriginZ, cx = m->coarseCellX, cz = m->coarseCellZ;
    for (s32 i = 0; i < n; i++) {
        TriggerLine* l = &lines[i];
        // A line of kind 0 stays in race->lines but is not entered in the grid.
        if (l->kind == 0) continue;
        f32 ax = l->a.x, az = l->a.z, bx = l->b.x, bz = l->b.z;
        // The line's bounding box, 10 units wider on each side: x ends 5 and -3 give -13 to 15.
        // Clamping then keeps a box that reaches over the border on cells the grid has.
        f32 x0 = (ax < bx ? ax : bx) - 10, x1 = (ax < bx ? bx : ax) + 10;
        f32 z0 = (az < bz ? az : bz) - 10, z1 = (az < bz ? bz : az) + 10;
        Grid_AddObjToCellsInRect(l, clampAxis(x0, ox, w, cx), clampAxis(z0, oz, h, cz), clampAxis(x1, ox, w, cx),
                                 clampAxis(z1, oz, h, cz));
    }
    return block;
}

// The result is race->raceDef; the return value is null on success too, so it says nothing about
// failure.
void* RaceDef_LoadMem(const RaceDefRecord* rec) {
    Race* race = Race_Get();
    RaceDef* def = static_cast<RaceDef*>(Mem_Alloc(sizeof(RaceDef)));
    s32* extra = static_cast<s32*>(Mem_Alloc(16));
    if (!def || !extra || !race) {
        Mem_Free(def);
        Mem_Free(extra);
        return nullptr;
    }
    def->header.type = kObjTypeRaceDef;
    def->header.id = 0;
    def->header.self = nullptr;
    def->circleCount = rec->circleCount;
    def->circles = nullptr;
    def->pairCount = rec->pairCount;
    def->pairs = nullptr;
    for (s32 i = 0; i < 4; i++) extra[i] = rec->extra[i];
    def->extra = extra;
    s32 circlesId = rec->circlesId, pairsId = rec->pairsId;
    // The counts come from the record, the arrays from other resources: a
    // count is held to what its array's resource can hold.
    u32 circleCap = circlesId ? Res_GetSize(circlesId) / 16 : 0;
    // Negative counts go to 0 before the unsigned comparison, where -1 would read as 4294967295
    // and be cut to the full capacity.
    if (def->circleCount < 0) def->circleCount = 0;
    if (u32(def->circleCount) > circleCap) {
        Port_Log("track: race definition lists %d obstacle circles, its resource holds %u", def->circleCount,
                 circleCap);
        def->circleCount = s32(circleCap);
    }
    u32 pairCap = Res_GetSize(pairsId) / 8;
    if (def->pairCount < 0) def->pairCount = 0;
    if (u32(def->pairCount) > pairCap) {
        Port_Log("track: race definition lists %d wall lines, its pair table holds %u", def->pairCount, pairCap);
        def->pairCount = s32(pairCap);
    }
    // PairTable_LoadMem reads the pair count through race->raceDef, so the definition, with its
    // count already limited, must be in place before the pair table is fetched below.
    race->raceDef = def;
    if (circlesId) def->circles = Res_Get(circlesId);
    def->pairs = static_cast<PairEntry*>(Res_Get(pairsId));
    race->raceDef = def;
    return nullptr;
}

void* RaceDef_Load(s32 id) {
    u32 size = Res_GetSize(id);
    if (size < sizeof(RaceDefRecord)) {
        Port_Log("track: race definition %d is %u bytes, not 36; not loaded", id, size);
        return nullptr;
    }
    // The whole resource arrives; only its first nine words are read.
    RaceDefRecord* rec = static_cast<RaceDefRecord*>(Mem_AllocAlignedAlt(size, 7, 0));
    if (!rec) return nullptr;
    Res_Load(id, rec);
    Port_Convert(rec, 9, 4);
    RaceDef_LoadMem(rec);
    // RaceDef_LoadMem copies what it needs, so the record can go.
    Mem_Free(rec);
    return nullptr;
}

// Turns word pairs of edge count and edge resource id into entries of count and resource pointer:
// the words 12, 300 give key 12 and resource 300, if that holds 12 edges. The input must have 2 *
// pairCount words, which the limit in RaceDef_LoadMem ensures for the definition's own table.
void* PairTable_LoadMem(const s32* pairs) {
    Race* race = Race_Get();
    RaceDef* def = race ? static_cast<RaceDef*>(race->raceDef) : nullptr;
    if (!def) {
        Port_Log("track: a pair table without a race definition; not loaded");
        return nullptr;
    }
    s32 n = def->pairCount;
    // Room for at least one entry, so an empty table is still a block of its own and differs from
    // a failed load.
    PairEntry* table = static_cast<PairEntry*>(Mem_Alloc(u32(n > 0 ? n : 1) * sizeof(PairEntry)));
    if (!table) return nullptr;
    for (s32 i = 0; i < n; i++) {
        // A wall line's edge count is held to what its edge resource holds.
        s32 edges = pairs[2 * i], edgesId = pairs[2 * i + 1];
        u32 cap = Res_GetSize(edgesId) / sizeof(WallEdge);
        if (edges < 0) edges = 0;
        if (u32(edges) > cap) {
            Port_Log("track: wall line %d lists %d edges, its resource holds %u", i, edges, cap);
            edges = s32(cap);
        }
        table[i].key = edges;
        table[i].res = Res_Get(edgesId);
    }
    return table;
}

void* PairTable_Load(s32 id) {
    Race* race = Race_Get();
    if (!race || !race->raceDef) {
        Port_Log("track: pair table %d without a race definition; not loaded", id);
        return nullptr;
    }
    u32 size = Res_GetSize(id);
    s32* pairs = static_cast<s32*>(Mem_AllocAlignedAlt(size ? size : 4, 7, 0));
    if (!pairs) return nullptr;
    Res_Load(id, pairs);
    Port_Convert(pairs, size / 4, 4);
    void* table = PairTable_LoadMem(pairs);
    Mem_Free(pairs);
    return table;
}

void* Res_LoadRawBlob(s32 id) { return loadAligned(id, Res_GetSize(id), 7); }
void* Res_LoadRawBlob2(s32 id) { return loadAligned(id, Res_GetSize(id), 7); }

// At most 336 bytes of the resource, whatever its size; a shorter one
// leaves the rest zero.
void* Res_LoadRecord336(s32 id) {
    u32 size = Res_GetSize(id);
    u8* out = static_cast<u8*>(Mem_AllocAlignedAlt(kRecord336, 7, 0));
    if (!out) return nullptr;
    for (u32 i = 0; i < kRecord336; i++) out[i] = 0;
    if (size == 0) return out;
    // Res_Load takes no length and delivers the whole resource, so a longer one would run past the
    // 336 bytes; it goes through a buffer of its full size.
    u8* tmp = static_cast<u8*>(Mem_AllocAlignedAlt(size, 7, 0));
    if (!tmp) return out;
    Res_Load(id, tmp);
    u32 n = size < kRecord336 ? size : kRecord336;
    for (u32 i = 0; i < n; i++) out[i] = tmp[i];
    Mem_Free(tmp);
    return out;
}

void Track_FreeNodes(void) {
    Race* race = Race_Get();
    if (!race) return;
    Mem_Free(race->nodes);
    Mem_Free(race->nodeInfo);
    race->nodes = nullptr;
    race->nodeInfo = nullptr;
    // Cleared along with the arrays: a later block could get the same address and would otherwise
    // be measured with the old count. It also makes branches still loaded be checked against the
    // next segments.
    sPath = {};
}

void Track_FreeBranches(void) {
    Race* race = Race_Get();
    if (!race) return;
    Mem_Free(race->branches);
    race->branches = nullptr;
    sPath.branchesIn = false;
}

void Track_FreeGridObjects(void) {
    Race* race = Race_Get();
    if (!race) return;
    Mem_Free(race->lines);
    race->lines = nullptr;
}

// Frees from the inside out, since the pair count and the pointers are read from def and the edge
// resources from the pair table.
void RaceDef_Free(RaceDef* def) {
    if (!def) return;
    PairEntry* pairs = def->pairs;
    if (pairs) {
        for (s32 i = 0; i < def->pairCount; i++) {
            Mem_Free(pairs[i].res);
            pairs[i].res = nullptr;
        }
        Mem_Free(pairs);
    }
    if (def->circles) Mem_Free(def->circles);
    Mem_Free(def->extra);
    Mem_Free(def);
}

// Searches the main loop, not the branches. Distances are cut to whole units and a tie keeps the
// lower index: 3.2 and 3.9 both count as 3, so the first one found stays.
s32 Track_FindNearestSegment(f32 x, f32 y, f32 z) {
    Race* race = Race_Get();
    if (!race) return -1;
    Vec3f p = {x, y, z};
    s32 best = 100, result = -1;
    for (s32 i = 0; i < race->nodeCount; i++) {
        const TrackNode* n = Track_GetNode(i);
        if (!n) break;
        Vec3f a = {n->edge[0].x, n->edge[0].y, n->edge[0].z}, b = {n->edge[1].x, n->edge[1].y, n->edge[1].z};
        s32 e = s32(Vec3f_DistXZ(p, a));
        // The distance below is to the endless line through the edge, which may pass close to the
        // point far away from the road; this test first drops segments whose edge is not near.
        if (e > 49) continue;
        s32 d = s32(Math_PointLineDist2D(a, b, p));
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}
