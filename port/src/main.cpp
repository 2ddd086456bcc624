// Program entry: the host layer comes up in a fixed order on the host main
// thread; each step completes before the next begins.
#include <SDL.h>

#include "port/src/config.h"
#include "port/src/crash.h"
#include "port/src/log.h"
#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/ram.h"
#include "port/src/rcp.h"
#include "port/src/rom.h"

// Start-up, in order. Nothing is logged before the log exists, and every step
// after the settings reads its settings from gPortConfig.
static void startHost(void) {
    openLog();
    Port_CrashInstall();
    Port_ConfigLoad();
    SDL_SetHint(SDL_HINT_APP_NAME, "Grindmoor");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        Port_Fatal("SDL_Init: %s", SDL_GetError());
    if (!Port_RomLoad())
        Port_Fatal("Could not find the Grindmoor (USA) ROM.\n\n"
                   "Put your cart image (.z64, .n64 or .v64) in the Data folder next to the game.");
    Port_RamInit();
    Port_OsInit();
    Port_RcpInit();
    // The window, audio, input and the game's boot start here as they land;
    // the video clock is started last, with the game already running.
    Port_ViStart();
}

int main(int, char**) {
    startHost();
    SDL_Quit();
    return 0;
}
