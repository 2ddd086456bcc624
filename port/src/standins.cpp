// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include "port/src/input.h"
#include "port/src/main.h"
#include "port/src/options.h"
#include "port/src/os.h"
#include "port/src/video.h"

// Stand-in for the SDL GPU backend: no GPU swapchain yet, so nothing is shown
// and no interval is applied.
#include "port/fast3d/gfx_sdlgpu.h"
void gfx_sdlgpu_swap(void) {}
bool gfx_sdlgpu_set_swap_interval(int) { return false; }

