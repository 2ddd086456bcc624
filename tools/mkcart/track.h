// Synthetic tracks: the resources a race loads for a track index, placed in
// the resource blob with the rows that load them, and the race rules'
// constants in the data segment. A circuit is the vehicle's ring road
// (32 segments) with two unequal branches after the main loop; an arena is
// the same ring with its race definition in place of the path.
#pragma once
#include <string>
#include <vector>

#include "tools/mkcart/cart_archive.h"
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
    s32 lineKinds[8];    // the first kCartTrackLines trigger lines' kinds in order
    // The display list's moving textures: the scroll table (one entry for
    // scrollTexture), the animation groups (one of the three animFrames).
    s32 scrollTable, groupTable, scrollTexture, animFrames[3];
    s32 dlCommands, dlVertices;   // in the display list
    u32 dlOffset;                 // blob offset of the display list's block (its header first)
    u32 dlScrollCommand;          // byte offset in the block of the scrolled G_SETTILESIZE
    u32 dlAnimWord;               // byte offset in the block of the animated G_SETTIMG's second word
    f32 trackScale, gridScale;    // the mesh's scales (+0x10, +0x34)
    // The collision mesh and the display list are data objects of the
    // archive (CartTrackOptions::archive): dataOffset and dlOffset are 0, and
    // the byte offsets above are offsets in the objects' .data sections.
    bool archived;
};

// The track scale: the display list's units to a world unit. The game sizes
// its particles, trails and lights in display units (a wheel's dust puff
// from 3 to 13 across its life, the damaged car's smoke 15 ahead of the
// body, the wreck's fire spread over +-12 by +-5), and those measures fit
// the demo's car of 4 x 2 world units at 6; and the particles' corners
// are whole display units, a sixth of a world unit here.
constexpr f32 kCartTrackScale = 6.0f;

// The track's two scales: the track scale (mesh +0x10), display units per
// unit of the road (the display list's vertices, the particles and lights
// the scene places), and the face grid's (+0x34), grid units per unit of
// the road (the face grid's cells of 16 then cover 16 / grid units).
struct CartTrackScale {
    f32 track = kCartTrackScale;
    f32 grid = 1;
};

// The track's display list draws the ring road in its vertex colours (road
// grey and back-face culled, walls tan and unculled), then two signs
// standing on the road at z = 20 facing -z: at x 84..89 the scrolled one
// (16 x 16 texels of vertical black and white stripes 4 wide; its upper-left
// s moves by 5 quarter texels every 100 ms, so no whole number of steps below
// 32 brings the stripes back) and at x 91..96 the animated one (three
// single-colour frames, yellow, cyan, magenta, 500 ms each: between 0.5 and
// 1 s later it always shows another frame).
enum : s32 {
    kCartTrackScrollPeriodMs = 100,
    kCartTrackScrollStep = 5,
    kCartTrackAnimPeriodMs = 500,
};
enum : u32 {
    kCartTrackRoadRgb = 0x808080,
    kCartTrackWallRgb = 0xA08060,
};

enum : s32 {
    kCartTrackLines = 8,
    kCartTrackSegments = 40,     // 32 on the loop, branches of 3 and 5
    kCartTrackMainLoop = 32,
};

// The arena's obstacles for the computer drivers (its race definition): two
// circles of radius 4 standing on the ring road, a wall of three edges
// across the road's middle at -z (a gap of 6 on either side) and one of two
// edges across it at 45 degrees. Wall points are (x, z) at height 0; edge k
// runs from point k to point k + 1.
struct CartArenaCircle {
    f32 x, y, z, radius;
};
inline constexpr CartArenaCircle kCartArenaCircles[2] = {{-90, 0, 0, 4}, {10, 0, 90, 4}};
inline constexpr f32 kCartArenaWall3[4][2] = {{0, -86}, {1.5f, -88.5f}, {-1.5f, -91.5f}, {0, -94}};
inline constexpr f32 kCartArenaWall2[3][2] = {{61, 61}, {63.5f, 63.5f}, {66, 66}};

// A trigger line of the track's own beyond the eight every track has: its
// kind, its ends A and B in the ground plane (x, z; at height 0), its flags
// and argument as the line record holds them. A car crosses it forward when
// it passes from A's right to its left seen from above with +z up the page,
// as a car going the path's way round crosses a line run from the ring's
// outer edge in.
struct CartTriggerLine {
    s32 kind;
    f32 a[2], b[2];
    u32 flags;
    s32 arg;
};

// How a track is placed:
// - loopGates: the path's main loop, 32 or a multiple (the same road and
//   branches, the loop's gates closer together: the grid stands a car every
//   two segments behind the start line, so a field of 24 needs 48 or more);
// - scale: its two scales, each above 0;
// - roadCells (1 to 4): the list draws each road quad as roadCells x
//   roadCells quads (the collision mesh keeps its own): vertex lighting,
//   such as the headlights', shows its own shape only on a road of small
//   quads;
// - roadRgb, wallRgb: the list's road and wall colours (the signs keep
//   theirs), dark at night, so that only headlights brighten the road;
// - moreLines: trigger lines after the eight;
// - archive: when set, the collision mesh and the display list go into it
//   as data objects (the mesh deflated, the list stored), loaded by the
//   overlay loaders, in place of the resource blob; every other resource
//   of the track stays in the blob.
struct CartTrackOptions {
    s32 loopGates = kCartTrackMainLoop;
    CartTrackScale scale = {};
    s32 roadCells = 1;
    u32 roadRgb = kCartTrackRoadRgb, wallRgb = kCartTrackWallRgb;
    std::vector<CartTriggerLine> moreLines;
    CartArchive* archive = nullptr;
};
// The file name of an archived track's object (its root symbol is the name
// without ".o"): "track04_mesh.o" for the collision mesh, "track04_dl.o" for
// the display list; the archive lists it under "tracks/".
std::string Cart_TrackObjectFile(s32 track, bool displayList);
// Places track `track` (0-3 an arena, 4-11 a circuit) from blobOffset on and
// appends its rows, as `options` say. 0, or -1 when it does not fit or an
// option is none of those.
int Cart_PutTrack(Cart* cart, s32 track, u32 blobOffset, std::vector<CartResource>* rows, CartTrackLayout* out,
                  const CartTrackOptions& options = {});

// A circuit placed by Cart_PutTrack made for its computer drivers, in place
// (the headless races' loop and the demo's circuits):
// - every segment's speed limit 30 + 4 x (segment % 4), 30 to 42: the stuck
//   test counts a circuit car under 20 as slow, and limits from 20 on would
//   send a car keeping to them into reverse;
// - the branches' gates across the whole road (81 to 99, as the loop's): a
//   computer car moves on from a segment only through its gate, and one that
//   drives past a narrower gate stays on the branch segment for good;
// - only the first start line placed in the grid, the others kind 0: every
//   further start line's group of a single-player grid runs the other way
//   round, head-on into the first (the two-group multiplayer grid starts both
//   groups from the one line).
// 0, or -1 when the track is no circuit or its resources are not in rows.
int Cart_FitCircuitForDrivers(Cart* cart, const std::vector<CartResource>& rows, const CartTrackLayout& layout);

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
    bool writeCups = true;  // false: a cart whose front end writes the cups leaves them to it
    bool writeRecords = true;  // false: the front end's save block holds the records
    f64 nearMissMargin = 500'000'000.0;  // clock ns
    u32 kinematicEnabled = 1;
    // The computer drivers' target-behind test and steering: angles in
    // degrees, the front wheels' steer angle in radians.
    f64 aiBehindEpsilon = 1e-4, aiBehindAngleScale = 57.29577951308232;
    f64 aiSteerAngleScale = 57.29577951308232;
    f64 aiSteerDeadband = 1.0, aiSteerReverseLimit = 178.0, aiSteerHalveBelow = 5.0;
};
enum : s32 { kCartCupEntries = 8 };
// Writes the race rules' constants and default records, gDoPhysics and
// gPropsShown (1 each), the cup tables, the near-miss margin, the
// kinematic driving switch and the computer drivers' angle constants. 0, or -1 when a value could not be placed.
int Cart_PutRaceData(Cart* cart, const CartRaceData& data);
