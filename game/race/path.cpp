#include "game/race/path.h"

#include "game/core/game.h"

namespace {
const SegmentInfo kNoInfo = {0, 0};
}  // namespace

const TrackNode* Track_GetNode(s32 index) {
    Race* race = gGame ? static_cast<Race*>(gGame->race) : nullptr;
    if (!race || !race->nodes || index < 0 || index >= race->nodeCount) return nullptr;
    return &race->nodes[index];
}

const SegmentInfo* Track_SegmentInfo(s32 index) {
    Race* race = gGame ? static_cast<Race*>(gGame->race) : nullptr;
    if (!race || !race->nodeInfo || index < 0 || index >= race->nodeCount) return &kNoInfo;
    return &race->nodeInfo[index];
}
