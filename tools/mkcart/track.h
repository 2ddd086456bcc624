// Synthetic tracks: the resources a race loads for a track index, placed in
// the resource blob with the rows that load them, and the race rules'
// constants in the data segment. A circuit is the vehicle's ring road
// (32 segments) with two unequal branches after the main loop; an arena is
// the same ring with its race definition in place of the path.
#pragma once
#include <vector>

#include "tools/mkcart/cart_res.h"
#include "types.h"

// Where a track went: resource ids and blob offsets.
struct CartTrackLayout {
    s32 firstSet, secondSet;
    s32 data;            // the track data record (the collision mesh)
    s32 segs, info, branches, lines, displayList;
    s32 spawnList, spawnPoints, lateOnly;   // lateOnly: loaded and at once released by the second set
    s32 raceDef, circles, pairs, walls[2];
    s32 textures[3];     // entry 0's texture, entry 1's texture and its second resource
    u32 dataOffset;      // blob offset of the track data block
    u32 end;             // the first blob offset after the track
    s32 segments;        // in the segment resource, branches included
    s32 mainLoop;
    s32 lineKinds[8];    // the trigger lines' kinds in order
};

enum : s32 {
    kCartTrackLines = 8,
    kCartTrackSegments = 40,     // 32 on the loop, branches of 3 and 5
    kCartTrackMainLoop = 32,
};

// Places track `track` (0-3 an arena, 4-11 a circuit) from blobOffset on and
// appends its rows. 0, or -1 when it does not fit.
int Cart_PutTrack(Cart* cart, s32 track, u32 blobOffset, std::vector<CartResource>* rows, CartTrackLayout* out);

struct CartRaceData {
    s32 lapsPerTrack[12] = {0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3};
    f64 gateWiden[4] = {-1.0, -2.0, -3.0, -4.0};    // current, previous, 3 ahead, 3 behind
    f64 deadlineScaleFwd = 1e9, deadlineLimitFwd = 60e9;
    f64 deadlineScaleRev = 2e9, deadlineLimitRev = 90e9;
    f64 deadlineSetBack = 45e9;
    s32 lapRecordLines[3] = {151, 152, 153};
    u64 bestLap = 90'000'000'000ull;     // every track's saved records
    u64 bestRace = 300'000'000'000ull;
    // The cups: up to kCartCupEntries entries each (track, kind, points,
    // places), placed at cupEntriesAt in the data segment. The reference
    // cups: the eight circuits, then the arenas, in four cups of four.
    struct Cup {
        s32 count;
        s32 entries[8][4];
    };
    Cup cups[4] = {
        {4, {{4, 0, 0, 0}, {5, 1, 0, 0}, {6, 2, 0, 0}, {7, 3, 0, 0}}},
        {4, {{8, 0, 0, 0}, {9, 1, 0, 0}, {10, 2, 0, 0}, {11, 3, 0, 0}}},
        {4, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}},
        {4, {{4, 2, 0, 0}, {6, 0, 0, 0}, {8, 3, 0, 0}, {10, 1, 0, 0}}},
    };
    u32 cupEntriesAt = 0x800A9000u;
    f64 nearMissMargin = 500'000'000.0;  // clock ns
    u32 kinematicEnabled = 1;
};
enum : s32 { kCartCupEntries = 8 };
// Writes the race rules' constants and default records, gDoPhysics and
// gPropsShown (1 each), the cup tables, the near-miss margin and the
// kinematic driving switch. 0, or -1 when a value could not be placed.
int Cart_PutRaceData(Cart* cart, const CartRaceData& data);
