// The states of a computer driver's state machine (the record,
// AiController, is in game/race/modes.h). Which states occur depends on the
// game: 0-6 in arenas, 7-12 on circuits, 13 and 14 in the team game; 3 and
// 10 are never used.
#pragma once
#include <cstddef>

#include "game/race/modes.h"
#include "types.h"

enum : s32 {
    kAiStateChase = 0,       // intercepts its target
    kAiStateFlee = 1,        // drives away from the nearest threat
    kAiStateDropBack = 2,    // aims where its target was a second ago, for one think
    kAiStateBehind = 4,      // the target lay behind: keeps aiming until slow, then turns
    kAiStateBackOff = 5,     // reverses until its timer passes
    kAiStateOver = 6,        // the race is over: keeps its last aim
    kAiStateFollow = 7,      // follows its lane along the path
    kAiStateLineUp = 8,      // takes a lane beside a car ahead, for one think
    kAiStateMakeRoom = 9,    // shifts its lane away from a player's car beside it
    kAiStateBackUp = 11,     // reverses toward the road behind until its timer passes
    kAiStateFinished = 12,   // centre lane, slowing down
    // The team game's roles, given at race set-up only.
    kAiStateDefend = 13,
    kAiStateAttack = 14,
};
