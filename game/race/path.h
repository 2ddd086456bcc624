// Read access to the running race's path. Every reader of the path goes
// through these two, so an index a car or a driver carries past the loaded
// data never reads outside it.
#pragma once
#include "game/race/race.h"

// Segment `index` of the running race's path, or null when there is none.
const TrackNode* Track_GetNode(s32 index);
// The info record of segment `index`; a record of zeros when the info block
// does not reach it.
const SegmentInfo* Track_SegmentInfo(s32 index);
