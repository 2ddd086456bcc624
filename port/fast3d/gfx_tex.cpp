// Texture loading, decoding and the texture cache.
//
// STAND-IN (texture issue): the interpreter calls these; the loads, the
// tile settings, the decoders, the cache and the texture half of
// prepare_draw are built by the texture issue behind the same calls.
#include "port/fast3d/gfx_state.h"

void gfx_dp_load_tlut(u8 tile, u32 high_index) {}
void gfx_dp_load_block(u32 w0, u32 w1) {}
void gfx_dp_load_tile(u32 w0, u32 w1) {}
void gfx_dp_set_tile(u32 w0, u32 w1) {}
void gfx_prepare_textures(ColorCombiner* comb) {}
void gfx_texture_cache_clear(void) { gfx_flush(); }
