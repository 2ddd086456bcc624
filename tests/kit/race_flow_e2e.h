// The race flow's test build of the program: the race's enter notes how
// the countdown came to its end before it shows GO, and the screens after
// the race note that they were entered.
#pragma once
#include "types.h"

// Mode 28's enter in the test build: one line "race-flow-e2e: mode 28 after
// start step S, humans H" (S 3 when every start picture was shown), then
// the race's own enter.
void RaceFlowE2e_ShowGo(void);
// The enters of the race over (29), the arena results (34), the new
// records (37), the name entry (38) and the title (25) in the test build:
// one line "race-flow-e2e: mode N", then the screen's own enter.
void RaceFlowE2e_RaceOver(void);
void RaceFlowE2e_Results(void);
void RaceFlowE2e_NewRecords(void);
void RaceFlowE2e_NameEntry(void);
void RaceFlowE2e_Title(void);
