// The standard opaque render set-up other drawing starts from.
#pragma once
#include "ultra64.h"

// Appends 10 commands: pipe sync; perspective texturing, tile LOD, bilinear
// filter, filtered conversion; TEXEL0 colour and alpha in both cycles; the
// anti-aliased z-buffered opaque surface; one-cycle mode; texturing on at
// full scale on tile 0; z-buffer and back-face culling. Returns gfx + 10.
Gfx* Gfx_SetupRenderMode(Gfx* gfx);
