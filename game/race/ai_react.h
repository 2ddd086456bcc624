// The computer drivers' reactions to impacts and wrecks, and the evade aim
// of the fleeing states. Drivers remember who hits them: a driver keeps its
// target, gives up on it or turns on the car that rammed it; a driver that
// rammed its target head-on in an arena backs off to ram again.
//
// Every entry point leaves alone a car that has no controller (its driver
// pointer 0) and never reads through a target of 0. The reactions run inside
// the physics' collision pass; what they set takes effect at the driver's
// next step.
#pragma once
#include "game/race/ai_controller.h"
#include "game/race/ai_target.h"
#include "types.h"

struct Car;

enum : s32 {
    kAiInterestKeeps = 10,       // at this interest a driver stays on its target
};

// After an impact between a and b has been applied: damageByA is what a
// dealt to b and zoneA the zone of a that was hit; the same for b. Hands
// the impact to the reaction of the computer-driven car(s) involved.
void Ai_OnCollision(Car* a, s32 damageByA, s32 zoneA, Car* b, s32 damageByB, s32 zoneB);
// A player's car hit a computer driver: damage is what the player dealt to
// it, zone the computer car's own hit zone.
void Ai_OnHitByPlayer(Car* player, s32 damage, Car* computer, s32 zone);
// Both cars are computer-driven.
void CarAI_OnCollision(Car* a, s32 damageByA, s32 zoneA, Car* b, s32 damageByB, s32 zoneB);
// A car was wrecked: the drivers that chased it choose another target at
// once; when a hunter of the players falls, every other driver takes up the
// hunt.
void Ai_OnCarWrecked(Car* wrecked);
// The aim of the flee and evade states: 100 units straight away from the
// nearest car hunting this one (or, with none, the nearest car), and the
// side it lies on. Nothing changes when no other car is eligible.
void Ai_SetEvadePoint(Car* car);
