// The computer driver's step each frame: a think (state step, aim step and
// every control) on one frame in three on a circuit and one in five in an
// arena, a steering correction on the others; and the state machines of
// circuit racing, arena battle, bomb tag and the team flag game.
//
// Every entry does nothing for a car without a controller, and nothing is
// read through a target (or team member) of 0: the aim then stays.
#pragma once
#include "types.h"

struct Car;

// The per-frame entry of the driver step (computer-driven cars, the attract
// race, the finish screens).
void Ai_UpdateDriver(Car* car);
// The state step of a think, by game: circuit, bomb tag or arena battle.
void Ai_UpdateStateByMode(Car* car);
void Ai_UpdateRaceState(Car* car);
void Ai_UpdateState(Car* car);
void Ai_UpdateTagState(Car* car);
// The aim step of a think, by state; ends by setting the controls.
void Ai_Update(Car* car);
// The whole think of the team flag game (no stuck test, no timed states).
void Ai_SelectTeamTarget(Car* car);
