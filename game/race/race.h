// The running race's record and the track's root object: only the fields
// the vehicle code reads so far (the race rules complete them).
#pragma once
#include <cstddef>

#include "game/core/objlist.h"
#include "gptr.h"
#include "types.h"

#include "src/libc/vec3f.h"

struct Car;
struct TrackCollisionMesh;

// One segment of the track's path: a line across the road between its two
// edge points. The main loop comes first, branch segments after it.
struct TrackNode {
    Vec3f edge[2];  // 0x00, 0x0C
};
static_assert(sizeof(TrackNode) == 24);

// What the computer drivers know of a segment.
struct SegmentInfo {
    s32 speedLimit;  // 0x00 compared with a car's speed
    s32 laneRow;     // 0x04 row 0-8 of the lane table
};
static_assert(sizeof(SegmentInfo) == 8);

// The track's world object. Its data record is the track's collision mesh.
struct TrackRoot {
    ObjHeader header;                    // 0x00 type 2
    u8 pad08[4];
    GamePtr<TrackCollisionMesh> data;    // 0x0C
};
static_assert(offsetof(TrackRoot, data) == 0x0C);

struct Race {
    s32 carsInPlay;          // 0x00
    s32 computersInPlay;     // 0x04
    s32 humansInPlay;        // 0x08
    s32 humanLaps;           // 0x0C
    s32 arena;               // 0x10 1 on an arena
    u8 pad14[0x30 - 0x14];
    GamePtr<TrackNode> nodes;        // 0x30 path segments
    GamePtr<SegmentInfo> nodeInfo;   // 0x34 one record per segment
    s32 nodeCount;                   // 0x38 main-loop segments
    u8 pad3C[0x70 - 0x3C];
    GamePtr<TrackRoot> trackRoot;  // 0x70
    GamePtr<Car> cars[24];   // 0x74 race-slot order
    s32 carCount;            // 0xD4
};
static_assert(offsetof(Race, arena) == 0x10 && offsetof(Race, nodes) == 0x30 && offsetof(Race, nodeCount) == 0x38 && offsetof(Race, trackRoot) == 0x70 &&
              offsetof(Race, cars) == 0x74 && offsetof(Race, carCount) == 0xD4);
