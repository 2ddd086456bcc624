// Program entry: the host start-up order, then the host main loop.
#include <SDL.h>

#include "port/src/config.h"
#include "port/src/log.h"
#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/rcp.h"
#include "port/src/rom.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    openLog();
    Port_ConfigLoad();
    SDL_SetHint(SDL_HINT_APP_NAME, "Grindmoor");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        Port_Fatal("SDL_Init: %s", SDL_GetError());
    if (!Port_RomLoad())
        Port_Fatal("Could not find the Grindmoor (USA) ROM.\n\n"
                   "Put your cart image (.z64, .n64 or .v64) in the Data folder next to the game.");
    Port_OsInit();
    Port_RcpInit();
    // The window, audio, input and the game's boot start here as they land;
    // the video clock is started last, with the game already running.
    Port_ViStart();
    SDL_Quit();
    return 0;
}
