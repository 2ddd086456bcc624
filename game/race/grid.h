// The starting grid: every car of a new race at its start position and
// heading, once, at race set-up. Arenas use the track's spawn points (or the
// team game's fixed points); circuits line the cars up in groups behind the
// start lines, two segments apart in two lanes; the time trial puts its car
// on the line.
#pragma once
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;

void Race_PlaceCarsOnGrid(void);
// Writes position and forward row into both body states of the car and
// makes both bases orthonormal again.
void Car_PlaceAt(Car* car, const Vec3f& pos, const Vec3f& forward);

enum : s32 { kSpawnPointBytes = 28, kGridMaxStarts = 16 };
// The team game's spawn points: arena by point (team 1's cars 0-2 and the
// point they face, then team 0's).
extern const f32 kTeamSpawnPoints[4][8][3];
