// The display-list renderer as the host sees it: start-up, one call per RSP
// graphics task, the frame close and the present, and the settings the video
// glue and the options menu write. Everything here runs on the host main
// thread, except the three atomics below, which game threads also touch.
#pragma once
#include <atomic>

#include "port/fast3d/gfx_api.h"
#include "types.h"

// Settings written by the host video glue (read here and at the next draw).
extern u32 gfx_draw_distance;        // far-plane multiplier, 1 = the game's own
extern u32 gfx_seamless_sky;         // pad sky pieces from their neighbours
extern u32 gfx_anisotropy;           // read by the backends
extern bool gfx_framebuffers_enabled;
extern u32 gfx_msaa_level;           // samples of the game framebuffer
extern bool gfx_show_fps;
extern u32 gfx_edge_fill;
extern u32 gfx_aspect_mode;          // 0 4:3 pillarboxed, 1 stretch, 2 widescreen
extern u32 gfx_internal_height;      // game framebuffer height, 0 = the window's
extern u32 gfx_n64_aa;
extern u32 gfx_interp_mode;          // non-zero: record each frame for interpolation
// Written by the game's frame on its own thread without a lock; a change
// takes effect at the next triangle.
extern std::atomic<u32> gfx_scene_hidden;  // drop perspective triangles
extern std::atomic<u32> gfx_scene_4x3;     // keep 3D in 4:3 in widescreen
// Presents so far; read by the host's scripted input and event code.
extern std::atomic<u32> gfx_presents;
// The 4:3 area a resolve into the window fills; width 0 = the whole window.
extern int g_GfxPresentW, g_GfxPresentX;

// Installs the two tables, opens the window and the backend, makes the game
// framebuffer. The calling thread becomes the renderer's thread.
void gfx_init(const GfxInitSettings* settings);
// Interprets one graphics task: commands is the host address of its first
// command (in the memory image), ucode_text the N64 address of its microcode
// text. Opens a frame when none is open; leaves it open.
void gfx_run(const void* commands, u32 ucode_text);
// Opens a frame unless one is open (gfx_run does this itself).
void gfx_start_frame(void);
// Closes the frame opened by gfx_run.
void gfx_end_frame(void);
// Shows the game framebuffer in the window, or only black.
void gfx_present(bool black);
void gfx_set_vsync(int interval);
// Frame interpolation: 0 off, 1 between the last two game frames, 2 ahead of
// the newest; called whenever the host's decision changes.
void gfx_interp_set_mode(int mode);
// Shows one interpolated frame; false (nothing shown) when no recorded frame
// is valid or a game frame is being interpreted.
bool gfx_interp_present(bool black);
void gfx_set_texture_filter(FilteringMode mode);
