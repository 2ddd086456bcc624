// The running race's record, the track's root object and the records of the
// track's path data. Every layout here is the console's: the race record
// lives in the game heap, the path records are file formats of the cart.
#pragma once
#include <cstddef>

#include "game/core/objlist.h"
#include "game/race/race_setup.h"
#include "game_addr.h"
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

// A short cut the computer drivers may take: its segments lie after the
// main loop.
struct PathBranch {
    s32 leave;   // 0x00 main-loop segment where it leaves
    s32 first;   // 0x04 its first segment
    s32 rejoin;  // 0x08 main-loop segment where it rejoins
    s32 count;   // 0x0C its segments
};
static_assert(sizeof(PathBranch) == 16);

// A line trigger of the track (object type 26), kept in the object grid.
struct TriggerLine {
    s16 type;     // 0x00 26
    u8 pad02[2];
    s32 kind;     // 0x04 0 not gridded, 1 lap sector, 3 start or checkpoint, ...
    Vec3f a;      // 0x08
    Vec3f b;      // 0x14
    u32 flags;    // 0x20 bit 0 humans, bit 1 every car, bit 3 the hull's corners
    s32 arg;      // 0x24
};
static_assert(sizeof(TriggerLine) == 40 && offsetof(TriggerLine, a) == 8 && offsetof(TriggerLine, b) == 20 &&
              offsetof(TriggerLine, flags) == 32 && offsetof(TriggerLine, arg) == 36);

// One wall line of an arena: its edge count and its edge array.
struct PairEntry {
    s32 key;             // 0x00
    GamePtr<void> res;   // 0x04
};
static_assert(sizeof(PairEntry) == 8);

// An arena's obstacle circles and wall lines for the computer drivers
// (object type 8).
struct RaceDef {
    ObjHeader header;              // 0x00 type 8 (only the type is set)
    s32 circleCount;               // 0x08 word 1
    GamePtr<void> circles;         // 0x0C word 7's resource, or 0
    s32 pairCount;                 // 0x10 word 2
    GamePtr<PairEntry> pairs;      // 0x14
    GamePtr<s32> extra;            // 0x18 words 3-6
};
static_assert(sizeof(RaceDef) == 0x1C && offsetof(RaceDef, circleCount) == 8 && offsetof(RaceDef, pairs) == 0x14 &&
              offsetof(RaceDef, extra) == 0x18);

// The race definition resource record: nine words.
struct RaceDefRecord {
    s32 word0;
    s32 circleCount;   // 1
    s32 pairCount;     // 2
    s32 extra[4];      // 3-6
    s32 circlesId;     // 7 0 = none
    s32 pairsId;       // 8
};
static_assert(sizeof(RaceDefRecord) == 36);

// The track's world object. Its data record is the track's collision mesh.
struct TrackRoot {
    ObjHeader header;                    // 0x00 type 2
    u8 pad08[4];
    GamePtr<TrackCollisionMesh> data;    // 0x0C
    GamePtr<void> block;                 // 0x10 the loaded blob or ELF image owning it
};
static_assert(sizeof(TrackRoot) == 0x14 && offsetof(TrackRoot, data) == 0x0C && offsetof(TrackRoot, block) == 0x10);

// One car in a standings list.
struct StandingsNode {
    GamePtr<Car> car;              // 0x00
    GamePtr<StandingsNode> next;   // 0x04 toward the tail (worse place)
    GamePtr<StandingsNode> prev;   // 0x08
};
static_assert(sizeof(StandingsNode) == 12);

// True when a belongs ahead of or level with b.
using CarCompareFn = u8(Car* a, Car* b);

struct StandingsList {
    GamePtr<StandingsNode> head;     // 0x00 0 = empty
    s32 capacity;                    // 0x04 12, not enforced
    CodeAddr<CarCompareFn> compare;  // 0x08
};
static_assert(sizeof(StandingsList) == 12);

struct Race {
    s32 carsInPlay;          // 0x00
    s32 computersInPlay;     // 0x04
    s32 humansInPlay;        // 0x08
    s32 humanLaps;           // 0x0C
    s32 arena;               // 0x10 1 on an arena
    StandingsList scoreList;       // 0x14
    StandingsList positionList;    // 0x20 circuits only
    GamePtr<RaceDef> raceDef;      // 0x2C
    GamePtr<TrackNode> nodes;        // 0x30 path segments
    GamePtr<SegmentInfo> nodeInfo;   // 0x34 one record per segment
    s32 nodeCount;                   // 0x38 main-loop segments
    GamePtr<PathBranch> branches;    // 0x3C
    s32 branchCount;                 // 0x40
    s32 lineCount;                   // 0x44 trigger lines
    GamePtr<TriggerLine> lines;      // 0x48
    u32 word4C[5];                   // 0x4C not read by the race rules
    s32 scrollCount;                 // 0x60 texture scrolling
    GamePtr<void> scrolls;           // 0x64
    s32 animCount;                   // 0x68 texture animation
    GamePtr<void> anims;             // 0x6C
    GamePtr<TrackRoot> trackRoot;  // 0x70
    GamePtr<Car> cars[24];   // 0x74 race-slot order
    s32 carCount;            // 0xD4
    GamePtr<void> lensFlare; // 0xD8
};
static_assert(sizeof(Race) == 0xDC);
static_assert(offsetof(Race, arena) == 0x10 && offsetof(Race, scoreList) == 0x14 &&
              offsetof(Race, positionList) == 0x20 && offsetof(Race, raceDef) == 0x2C &&
              offsetof(Race, nodes) == 0x30 && offsetof(Race, nodeInfo) == 0x34 &&
              offsetof(Race, nodeCount) == 0x38 && offsetof(Race, branches) == 0x3C &&
              offsetof(Race, branchCount) == 0x40 && offsetof(Race, lineCount) == 0x44 &&
              offsetof(Race, lines) == 0x48 && offsetof(Race, scrollCount) == 0x60 &&
              offsetof(Race, anims) == 0x6C && offsetof(Race, trackRoot) == 0x70 &&
              offsetof(Race, cars) == 0x74 && offsetof(Race, carCount) == 0xD4 &&
              offsetof(Race, lensFlare) == 0xD8);

enum : s32 {
    kRaceMaxCars = 24,
    kRaceConsoleCars = 12,
    kRaceSlotNone = 24,     // Race_FindCarSlot's answer for a car that holds no slot
    kListCapacity = 12,
};
enum : s16 {
    kObjTypeTrackRoot = 2,
    kObjTypeRaceDef = 8,
    kObjTypeTriggerLine = 26,
};

struct Game;

// The running race (null outside a race scene).
Race* Race_Get(void);
// Allocates a zeroed race record with its two empty lists and stores it in
// the scene's race field.
Race* Race_Create(Game* game);
// Frees the lists' nodes, the lens flare and the record; the caller clears
// the scene's race field.
void Race_Free(Race* race);
// The race slot of a car id: the id itself in a team flag game, otherwise
// the first slot holding it, or kRaceSlotNone.
s32 Race_FindCarSlot(s32 carId);
// The car id held by a race slot (0-23); -1 for an index outside.
s32 Race_GetSlotCarId(s32 slot);
// The race slot of a car of the running race, doubled field included.
s32 Race_CarSlot(Car* car);
// 1 in a team flag game (type 3, sub-type 2).
s32 Race_IsTeamGame(void);

// gRaceSetupGameType is declared by game/core/gfxtask.h, gRaceSetupTrack by
// game/vehicle/physics.h, the sub-type, cup and slot car types by
// game/race/race_setup.h.
GMOR_DECLARE_GLOBAL(s32[12], gLapsPerTrack);
