// Trigger lines, knock-away props and touch zones: what the collision pass
// asks of the race rules once per physics chunk.
#pragma once
#include "game/race/race.h"

struct Car;

// Tests the trigger lines and props listed in the object-grid cell under the
// car's movement of this chunk; crossings go to Car_OnTriggerCrossed, props
// the car touches are launched or spun.
void Car_CheckTriggersAndPickups(Car* car);
// A car crossed the line from its forward side (or back across it).
void Car_OnTriggerCrossed(Car* car, const TriggerLine* line, bool forward);
// A trigger prop (its kind data) flies off with the last race car touching it.
void Trigger_CheckCarsInZone(void* prop);
