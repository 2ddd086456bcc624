// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include "port/src/input.h"
#include "port/src/main.h"
#include "port/src/options.h"
#include "port/src/os.h"
#include "port/src/pak.h"
#include "port/src/video.h"

// Stand-in (video glue): the frame interval and the frame statistics.
u64 Port_FrameIntervalNs(u32 rateHz) { return rateHz ? 1000000000ull / rateHz : 0; }
void Port_NoteGameFrame(s32) {}

// Stand-in for the game hooks: no game record yet, so no 3D world is drawn.
#include "port/game/hooks.h"
int Port_GameDrawsWorld(void) { return 0; }

// Stand-in (host main loop): the quit flag.
int gPortQuit;

// Stand-in (video glue): draws nothing, only counts.
static u32 sStandinTasks, sStandinSwaps;
void Port_VideoRunTask(const OSTask*) { sStandinTasks++; }
void Port_VideoSwap(void) { sStandinSwaps++; }
void Port_VideoSetBlack(int) {}

// Stand-in (host input): no controller is connected.
int Port_InputConnected(s32) { return 0; }
void Port_InputGetPad(s32, OSContPad*) {}
void Port_InputRumble(s32, s32) {}

// Stand-in (options menu): never holds the input.
void Port_InputNoteMenuPad(const OSContPad*) {}
int Port_OptHoldsInput(u16) { return 0; }

// Stand-in (Controller Pak): no pak anywhere.
int Port_PakPresent(s32) { return 0; }

// Stand-in for the SDL GPU backend: no GPU swapchain yet, so nothing is shown
// and no interval is applied.
#include "port/fast3d/gfx_sdlgpu.h"
void gfx_sdlgpu_swap(void) {}
bool gfx_sdlgpu_set_swap_interval(int) { return false; }
