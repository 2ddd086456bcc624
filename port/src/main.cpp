// Program start-up, the host main loop and shutdown. The host main thread
// owns the window, the event queue and the renderer; the game runs on its own
// host threads under the thread model.
#include "port/src/main.h"

#include <SDL.h>

#include "port/src/audio.h"
#include "port/src/config.h"
#include "port/src/crash.h"
#include "port/src/input.h"
#include "port/src/log.h"
#include "port/src/options.h"
#include "port/src/os.h"
#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/profile.h"
#include "port/src/ram.h"
#include "port/src/raphnet.h"
#include "port/src/rcp.h"
#include "port/src/rom.h"
#include "port/src/video.h"
#include "src/main/boot.h"

namespace {

void (*sGameEntry)(void) = boot;

void appName(void) {
    // SDL2 keeps only the name; the version and identifier have no place there.
    SDL_SetHint(SDL_HINT_APP_NAME, "Grindmoor");
}

void startSdl(void) {
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        Port_Fatal("SDL_Init: %s", SDL_GetError());
}

void loadCart(void) {
    if (Port_RomLoad()) return;
    // Files were found and refused: the box names them and why, which
    // "could not find" would not.
    std::string refused = Port_RomRefusals(640);
    if (!refused.empty())
        Port_Fatal("None of these is the Grindmoor (USA) ROM:\n\n%s\n"
                   "Put your cart image (.z64, .n64 or .v64) in the Data folder next to the game.",
                   refused.c_str());
    Port_Fatal("Could not find the Grindmoor (USA) ROM.\n\n"
               "Put your cart image (.z64, .n64 or .v64) in the Data folder next to the game.");
}

void gameBoot(void) { sGameEntry(); }

}  // namespace

// Nothing is logged before the log exists, and every step after the settings
// reads its settings from gPortConfig. The game boots with everything it may
// call already up; the video clock starts last, so the first retrace comes
// one period after the game started.
const PortStartStep gPortStartSteps[kPortStartSteps] = {
    {"log", openLog},
    {"crash filter", Port_CrashInstall},
    {"settings", Port_ConfigLoad},
    {"application name", appName},
    {"SDL", startSdl},
    {"cart image", loadCart},
    {"memory image", Port_RamInit},
    {"thread model", Port_OsInit},
    {"RCP task queue", Port_RcpInit},
    {"video", Port_VideoInit},
    {"audio", Port_AudioInit},
    {"input", Port_InputInit},
    {"profiler", Port_ProfileStart},
    {"game boot", gameBoot},
    {"video clock", Port_ViStart},
};

u32 Port_MainLoop(void) {
    u32 passes = 0;
    // No pacing of its own: the RCP wait (at most a millisecond while idle,
    // at once when work arrives) and the presents pace it.
    while (!__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED)) {
        Port_PumpEvents();
        Port_RcpRunPending();
        Port_ViRetrace();
        Port_VideoPresentInterp();
        Port_OptionsApplyPending();
        Port_RcpWait(Port_NowNs() + 1000000);
        passes++;
    }
    return passes;
}

int Port_RunProgram(void (*gameEntry)(void)) {
    if (gameEntry) sGameEntry = gameEntry;
    for (int i = 0; i < kPortStartSteps; i++) {
        if (i > 0) Port_Log("start: %s", gPortStartSteps[i].name);
        gPortStartSteps[i].run();
        if (i == 0) Port_Log("start: %s", gPortStartSteps[i].name);
    }
    Port_MainLoop();
    Port_RaphnetStop();
    Port_InputShutdown();
    Port_VideoShutdown();
    SDL_Quit();
    // The exit handlers (pak images, profile, audio) run after main returns,
    // with the thread model frozen.
    return 0;
}
