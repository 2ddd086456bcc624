// The audio-task interpreter's state, for tests: its sample memory and the
// count of range reports. The interpreter itself is Port_AudioRunTask.
#pragma once
#include "types.h"

// The 4 KiB sample memory as 2048 native 16-bit words: DMEM byte A is host
// byte (A & 0xFFF) ^ 1.
u16* Port_AudioDmem(void);
// Range reports made so far (only the first 8 are logged).
int Port_AudioReports(void);
// Clears all interpreter state, as at program start.
void Port_AudioRspReset(void);
