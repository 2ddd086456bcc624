// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include <time.h>

#include "port/src/os.h"

u64 Port_NowNs(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000u + u64(ts.tv_nsec);
}

static const u64 sStartNs = Port_NowNs();

OSTime osGetTime(void) { return (Port_NowNs() - sStartNs) * 3 / 64; }

void Port_WaitUntilNs(u64 deadlineNs) {
    u64 target = sStartNs + deadlineNs;
    timespec ts{time_t(target / 1000000000u), long(target % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {}
}

void Port_SafePoint(void) {}

u64 Port_FrameIntervalNs(u32 rateHz) { return rateHz ? 1000000000ull / rateHz : 0; }

void Port_NoteGameFrame(s32) {}

// Stand-in for the game hooks: no game record yet, so no 3D world is drawn.
#include "port/game/hooks.h"
int Port_GameDrawsWorld(void) { return 0; }

// Stand-in for the SDL GPU backend: no GPU swapchain yet, so nothing is shown
// and no interval is applied.
#include "port/fast3d/gfx_sdlgpu.h"
void gfx_sdlgpu_swap(void) {}
bool gfx_sdlgpu_set_swap_interval(int) { return false; }
