// Frame pacing and video presentation glue (the renderer's side of the host).
#pragma once
#include "ultra64.h"

// Host main thread: runs one graphics task's display list through the renderer.
void Port_VideoRunTask(const OSTask* task);
// Host main thread: presents the finished frame at its retrace.
void Port_VideoSwap(void);
// The console's blackout flag (osViBlack), passed to every present.
void Port_VideoSetBlack(int flag);
