// The cart values the math libraries read, as a cart would hold them:
// degree factors, the sine quarter wave, the NaN constant, the kernel tables
// and constants, the character classes and the vector threshold.
#pragma once
#include "types.h"

// Quarter-wave entry i: the sine of (i + 0.5) / 1024 of a quarter turn, in
// units of 32767 (index arithmetic tests use their own patterns).
s16 SineTableEntry(int i);
constexpr u32 kTestNaNBits = 0x7FC0BEEF;  // a NaN with a payload a test can recognise
constexpr f64 kTestNormalizeEps = 1e-12;

// Plants every value above (GameMemory must be set up).
void PlantMathTables(void);
