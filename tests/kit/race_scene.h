// The race's test build: handlers the test rows of the registry give code
// addresses, so a synthetic cart can name them. Mode 26's enter handler
// makes the human's camera a still one 400 above the loop's centre looking
// down, restarts the race clock and asks for mode 28; mode 28's update
// handler waits for the race flow's end decision (no human left in play),
// then awards the pot and logs every slot's results once ("race-e2e: "
// lines); the car type's draw handler draws a car's body where it stands.
#pragma once
#include "types.h"
#include "ultra64.h"

struct Camera;
struct PlayerInput;

void RaceE2E_Enter(void);
u8 RaceE2E_Update(PlayerInput* input);
Gfx* RaceE2E_DrawCar(void* obj, Gfx* list, Camera* camera, void* camObj);
