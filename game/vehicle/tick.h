// The physics tick's pieces built so far: contact between cars in
// kinematic driving.
#pragma once
#include "types.h"

// Pairs of kinematic cars closer than 4 units collide once, and again only
// after they have been more than 4 units apart.
void Car_CollideKinematicPairs(void);
