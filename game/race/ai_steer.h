// Computer drivers: from the aim point to the car's controls, the same
// CarInput record a player's pad fills, so the physics does not know who
// drives. A think sets every control from scratch; the frames between
// thinks only ease or release the steering as the car turns toward the aim.
// Steering values stay within -61..+61. Also the stuck test, which puts a
// car that stays slow into a timed reverse.
#pragma once
#include "game_addr.h"
#include "types.h"

struct Car;

GMOR_DECLARE_GLOBAL(f64, kAiSteerAngleScale);    // front-wheel steer angle to the angle unit
GMOR_DECLARE_GLOBAL(f64, kAiSteerDeadband);      // aim error below which the steering is released
GMOR_DECLARE_GLOBAL(f64, kAiSteerReverseLimit);  // reversing: aim error above which it is released
GMOR_DECLARE_GLOBAL(f64, kAiSteerHalveBelow);    // aim error below which the steering is halved

// Every control at the end of a think: steering toward the aim point (none
// while reversing on a circuit, mirrored in an arena), accelerate or brake
// by the segment's speed limit on a circuit. The handbrake is left alone.
void Ai_Steer(Car* car);
// The frames between thinks: releases or halves the steering as the car
// comes round, pedals by the speed limit of the segment ahead on a circuit,
// and brakes while the car is in the air or tipped over.
void Ai_UpdateSteer(Car* car);
// The end of the target-behind state: once the car is slower than 5, turn
// into (or out of) reverse and chase again.
void Ai_BrakeOrReverse(Car* car);
// The stuck test, once per think and on front hits on circuits: three slow
// tests in a row start a 1.5 s reverse. Off for the first seven seconds of
// the race clock, until the controller's timer, and during the timed states.
void Ai_CheckStuck(Car* car);

enum : s32 {
    kAiSteerMax = 61,
    kAiSlowTestsToReverse = 3,  // slow stuck tests in a row that start a back-up
};
// The stuck test's times on the race clock (ns): off until kAiStuckTestFrom,
// a back-up lasts kAiReverseTime, and after any timed reverse ends (a
// circuit back-up or an arena back-off) the test waits kAiStuckTestPause
// before it looks again.
constexpr u64 kAiStuckTestFrom = 7'000'000'000ull;
constexpr u64 kAiReverseTime = 1'500'000'000ull;
constexpr u64 kAiStuckTestPause = 3'000'000'000ull;
