// The synthetic cart's mathematics constants: every value the game's math
// libraries read from the data segment (the system library's degree
// factors and sine quarter wave, the NaN of the sine routines, the vector
// normaliser's zero threshold, the double-precision library's arc-tangent
// and logarithm kernel tables with their divisor, bounds, comparison values,
// error names and character classes), each with the value the functions'
// own definitions give it. (The angle measure's threshold and unit are the
// vehicle data's.)
#pragma once
#include "tools/mkcart/cart.h"
#include "types.h"

// The f32 the sine routines return for a NaN argument: the host's quiet NaN.
enum : u32 { kCartMathNaNBits = 0x7FC00000u };

// Writes all of it. 0, or -1 when something does not fit.
int Cart_PutMath(Cart* cart);
