// The Vulkan test kit: one real window made for Vulkan per process (lavapipe
// on the test command's X display), the SDL GPU backend on it, and the
// window's own pixels read back from the X server.
#pragma once
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "port/fast3d/gfx_api.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "types.h"

// Why there is no X display to draw on ("" when there is one; the tests
// skip otherwise, saying why): DISPLAY unset, or SDL's video not starting
// on it.
std::string VkDisplayMissing(void);

// The window API of a whole renderer on the Vulkan window: its init opens
// the window on first use, the window is resized to w x h and declares that
// size, and the swap goes to the backend.
GfxWindowManagerAPI* VkWindowApi(u32 w, u32 h);
SDL_Window* VkWindow(void);

// The X window's pixels now (XGetImage), top row first; empty on failure.
std::vector<Px> VkWindowPixels(int* w, int* h);
