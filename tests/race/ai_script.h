// The computer drivers' calls into their target, path, steering, reaction
// and avoidance modules, replaced in the driver tests by link-time wraps
// that note each call in the call trace ("Ai_Steer(5)",
// "Ai_ComputeIntercept(5,2)") and answer from gAiScript, so the tests plant
// what those modules would decide.
#pragma once
#include "types.h"

struct Car;

struct AiScript {
    u8 targetAhead = 0;     // AI_FindTargetAhead's answer
    u8 laneMoved = 0;       // Ai_AdjustLaneFromNeighbour's answer
    s32 stuckState = -1;    // >= 0: Ai_CheckStuck puts the driver in this state
    f32 interceptTime = 0;  // written as the time by Ai_ComputeIntercept and Ai_PickTarget2
    Car* pick = nullptr;    // non-null: Ai_PickTarget makes it the target
};
extern AiScript gAiScript;
