// The renderer's window on SDL2: the window table, and the calls the host
// video glue and the SDL GPU backend make directly. Host main thread only.
#pragma once
#include <SDL2/SDL.h>

#include "port/fast3d/gfx_api.h"

extern GfxWindowManagerAPI gfx_sdl;

// Set by the host before gfx_init when the SDL GPU backend is chosen: the
// window is then made for Vulkan, with no OpenGL context.
extern bool gfx_sdl_use_gpu;

// The SDL window (null before init, and after gfx_sdl_close).
SDL_Window* gfx_sdl_window(void);
// Before SDL's own shutdown: releases the OpenGL context, which lets the
// driver finish the frames it is still drawing, then closes the window. Left
// to SDL, the context goes with the display connection while a software
// driver's threads may still be drawing, and that can wait for ever. An SDL
// GPU window is left to SDL. Nothing to do when already closed.
void gfx_sdl_close(void);
// Refresh rate of the window's display in Hz; 0 when unknown.
float gfx_sdl_refresh_rate(void);
// Applies window settings at run time (options menu, video glue).
void gfx_sdl_set_window(bool fullscreen, bool exclusive, int width, int height);

// One OpenGL context request of the start-up search.
struct GlContextVersion {
    int major, minor;
    int profile;  // SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, _CORE or _ES
};
// The order in which contexts are asked for.
extern const GlContextVersion kGlContextOrder[5];

enum GlTryOutcome { GL_TRY_NO_WINDOW, GL_TRY_NO_CONTEXT, GL_TRY_OK };
// One request: makes the window and its context for v, or says which of the
// two failed (error: the reason, as SDL gives it).
typedef GlTryOutcome (*GlTryFn)(const GlContextVersion& v, void* user, const char** error);
// Walks kGlContextOrder with attempt, logging each failure, and returns the
// index of the first request that succeeded, or -1 when none did.
int gfx_sdl_find_context(GlTryFn attempt, void* user);
