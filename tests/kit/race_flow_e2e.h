// The race flow's test build of the program: the race's enter notes how
// the countdown came to its end before it shows GO.
#pragma once
#include "types.h"

// Mode 28's enter in the test build: one line "race-flow-e2e: mode 28 after
// start step S, humans H" (S 3 when every start picture was shown), then
// the race's own enter.
void RaceFlowE2e_ShowGo(void);
