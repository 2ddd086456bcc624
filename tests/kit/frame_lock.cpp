// The frame lock of the program's test builds (linked with
// --wrap=_Z10Fps_Updatev): one step of the game's clock per game frame, and
// one present per framebuffer the game hands over.
//
// Their runs count presses, shots and the exit in presents while the game's
// screens are timed by its clock. A machine busy with other work takes
// longer than a field for a frame, and the game's pacer would count two or
// three frames for it: a press would land on a later screen, a screen shown
// for a second would fall between two shots. Here each game frame is one
// frame of the clock, and a frame starts only once the framebuffer swapped
// before it is on the window, so that no flip is lost to a slow main loop
// and a run shows the same screens at the same presents at any pace.
//
// GMOR_FRAME_DELAY=ms (these builds only): every game frame takes at least
// that long, as on a machine that cannot keep the game's pace; tests play
// the same run slowed to see that its screens stay where they were.
#include <cstdlib>
#include <cstring>

#include "game/core/clock.h"
#include "port/src/main.h"
#include "port/src/os.h"
#include "port/src/os_hw.h"
#include "port/src/shadow.h"

namespace {
// How often the wait looks again: well under a field.
constexpr u64 kPollNs = 1000000;

u64 GameNowNs() { return osGetTime() * 64 / 3; }

u64 FrameDelayNs() {
    static const u64 delay = [] {
        const char* s = getenv("GMOR_FRAME_DELAY");
        return s ? u64(strtoul(s, nullptr, 10)) * 1000000u : 0u;
    }();
    return delay;
}

bool Quitting() { return __atomic_load_n(&gPortQuit, __ATOMIC_RELAXED) || Port_OsFrozen(); }
}  // namespace

extern "C" {
void __real__Z10Fps_Updatev(void);
// A test build's own once-a-game-frame step (the scripted players' held
// cheat switches), when it has one.
void ScriptedPlayers_GameFrame(void) __attribute__((weak));

// The pacing as the game has it, then one frame's step whatever it counted.
void __wrap__Z10Fps_Updatev(void) {
    if (const u64 delay = FrameDelayNs()) Port_WaitUntilNs(GameNowNs() + delay);
    while (Port_ViShowPending() && !Quitting()) Port_WaitUntilNs(GameNowNs() + kPollNs);
    __real__Z10Fps_Updatev();
    if (ScriptedPlayers_GameFrame) ScriptedPlayers_GameFrame();
    const s32 rate = s32(Port_Rd32(&gFrameTimer.rate));
    if (rate <= 0) return;
    const f32 seconds = 1.0f / f32(rate);
    u32 bits;
    memcpy(&bits, &seconds, sizeof bits);
    Port_Wr32(&gFrameTimer.deltaFrames, 1);
    Port_Wr32(&gFrameTimer.deltaSeconds, bits);
    // As the game makes it: through the f32 seconds.
    Port_Wr64(&gFrameTimer.deltaNs, u64(f64(seconds) * 1e9));
}
}
