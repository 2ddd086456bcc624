// The track's path data (segments, their info, branches), its trigger lines
// and an arena's race definition: their resource loaders, their release and
// the nearest-segment query. Every reader of the path goes through the two
// accessors, so an index a car or a driver carries past the loaded data
// never reads outside it.
#pragma once
#include "game/race/race.h"

// Segment `index` of the running race's path (main loop and branches), or
// null when the loaded array does not hold it.
const TrackNode* Track_GetNode(s32 index);
// The info record of segment `index`; a record of zeros when the info block
// does not reach it (it may be shorter than the segment array).
const SegmentInfo* Track_SegmentInfo(s32 index);
// Segments the loaded array holds, branches included (the race's count is
// the main loop).
s32 Track_NodeTotal(void);

// Resource loaders (the cart's resource table names them); each returns the
// instance the resource system keeps.
void* Track_LoadNodeSegs(s32 id);
void* Track_LoadNodeInfo(s32 id);
void* Track_LoadBranches(s32 id);
void* Track_LoadGridObjects(s32 id);
void* RaceDef_Load(s32 id);
void* RaceDef_LoadMem(const RaceDefRecord* record);
void* PairTable_Load(s32 id);
void* PairTable_LoadMem(const s32* pairs);
void* Res_LoadRawBlob(s32 id);
void* Res_LoadRawBlob2(s32 id);
void* Res_LoadRecord336(s32 id);

void Track_FreeNodes(void);
void Track_FreeBranches(void);
void Track_FreeGridObjects(void);
// Also the remove handler of object type 8.
void RaceDef_Free(RaceDef* def);

// The segment nearest to the point in the ground plane, or -1 when every
// segment's first edge point lies 50 units or more away.
s32 Track_FindNearestSegment(f32 x, f32 y, f32 z);

enum : u32 { kRecord336 = 336 };
