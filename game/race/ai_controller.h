// A computer driver's controller record and the states of its state
// machine. Which states occur depends on the game: 0-6 in arenas, 7-12 on
// circuits, 13 and 14 in the team game; 3 and 10 are never used.
#pragma once
#include <cstddef>

#include "game/core/objlist.h"
#include "game/vehicle/car.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

// A car's computer driver (object type 7). The bomb's clock restart also
// moves its timer with the clock.
struct AiController {
    ObjHeader header;        // 0x00 type 7
    u32 spare08;             // 0x08
    s32 driverId;            // 0x0C
    s32 state;               // 0x10
    u32 spare14;             // 0x14
    GamePtr<Car> target;     // 0x18
    s32 interest;            // 0x1C
    f32 wander;              // 0x20
    s32 lane;                // 0x24
    s32 nodeAhead;           // 0x28
    s32 thinkCounter;        // 0x2C
    s32 damageFromTarget;    // 0x30
    f32 switchRange;         // 0x34
    f32 closeRange;          // 0x38
    s32 fleeHealth;          // 0x3C
    s32 switchToNearer;      // 0x40
    s32 switchToWeaker;      // 0x44
    s32 spare48;             // 0x48
    s32 strategy;            // 0x4C
    s32 interestReset;       // 0x50
    s32 keepCountdown;       // 0x54
    s32 keepPeriod;          // 0x58
    Vec3f aim;               // 0x5C
    f32 aimSide;             // 0x68
    u8 targetBehind;         // 0x6C
    u8 reverse;              // 0x6D
    u8 pad6E[2];
    u64 timer;               // 0x70 race-clock ns
    s32 slowCount;           // 0x78
    u32 spare7C;             // 0x7C
};
static_assert(sizeof(AiController) == 0x80 && offsetof(AiController, target) == 0x18 &&
              offsetof(AiController, strategy) == 0x4C && offsetof(AiController, aim) == 0x5C &&
              offsetof(AiController, timer) == 0x70);

// The car's computer driver, or null for a car without one (or no car).
inline AiController* Ai_ControllerOf(Car* car) {
    return car ? static_cast<AiController*>(car->driver.get()) : nullptr;
}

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
