// Program entry and the host main loop's shared state.
#pragma once

// The quit flag: 0 at start, set to 1 once and never cleared. Read by the
// main loop and by the clock threads, which end when they see it.
extern int gPortQuit;
