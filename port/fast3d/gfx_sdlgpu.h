// The SDL GPU backend as the window sees it.
#pragma once

// Shows the finished frame through the GPU swapchain.
void gfx_sdlgpu_swap(void);
// Applies a swap interval to the swapchain; true when applied.
bool gfx_sdlgpu_set_swap_interval(int interval);
