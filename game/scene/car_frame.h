// A car's body frame as a float matrix, for things drawn riding on a car.
#pragma once
#include "src/libultra/gu.h"

struct Car;

// Rows 0-2 the current axis rows (forward, up, side) times the body scale
// with 0 in the fourth column; row 3 the current position and 1.
void Frame_ToScaledMatrix(MtxF m, Car* car);
