// Decoding of the combiner description the interpreter hands to a backend.
#include <cstring>

#include "port/fast3d/gfx_api.h"

// Both cycles are scanned even without SHADER_OPT_2CYC, so textures and inputs named in cycle 1
// count toward the vertex layout too.
void gfx_cc_get_features(u64 shader_id0, u32 shader_id1, CCFeatures* f) {
    // The scan below only raises num_inputs and sets used_textures, so both must start from zero.
    memset(f, 0, sizeof *f);
    for (int cy = 0; cy < 2; cy++)
        for (int ch = 0; ch < 2; ch++)
            for (int i = 0; i < 4; i++)
                f->c[cy][ch][i] = (shader_id0 >> gfx_cc_slot_shift(cy, ch, i)) & 0xF;
    f->opt_alpha = shader_id1 & SHADER_OPT_ALPHA;
    f->opt_fog = shader_id1 & SHADER_OPT_FOG;
    f->opt_texture_edge = shader_id1 & SHADER_OPT_TEXTURE_EDGE;
    f->opt_noise = shader_id1 & SHADER_OPT_NOISE;
    f->opt_2cyc = shader_id1 & SHADER_OPT_2CYC;
    f->opt_alpha_threshold = shader_id1 & SHADER_OPT_ALPHA_THRESHOLD;
    for (int cy = 0; cy < 2; cy++)
        for (int ch = 0; ch < 2; ch++)
            for (int i = 0; i < 4; i++) {
                u8 v = f->c[cy][ch][i];
                // This keeps the highest input number, not a count of distinct ones: slots that
                // use only input 3 still give 3.
                if (v >= SHADER_INPUT_1 && v <= SHADER_INPUT_7 && v > f->num_inputs) f->num_inputs = v;
                if (v == SHADER_TEXEL0 || v == SHADER_TEXEL0A) f->used_textures[0] = true;
                if (v == SHADER_TEXEL1 || v == SHADER_TEXEL1A) f->used_textures[1] = true;
            }
    for (int cy = 0; cy < 2; cy++) {
        for (int ch = 0; ch < 2; ch++) {
            const u8* s = f->c[cy][ch];
            // With C = 0 the formula leaves D alone; with B = D = 0 it is A * C; with B = D it
            // blends from B to A by C.
            f->do_single[cy][ch] = s[2] == 0;
            f->do_multiply[cy][ch] = s[1] == 0 && s[3] == 0;
            f->do_mix[cy][ch] = s[1] == s[3];
        }
        f->color_alpha_same[cy] = ((shader_id0 >> (32 * cy)) & 0xFFFF) == ((shader_id0 >> (32 * cy + 16)) & 0xFFFF);
    }
}

int gfx_cc_vertex_floats(const CCFeatures* f) {
    // One texture, fog, alpha and two inputs give 4 + 2 + 4 + 2 * 4 = 18 floats.
    return 4 + 2 * (f->used_textures[0] + f->used_textures[1]) + (f->opt_fog ? 4 : 0) +
           f->num_inputs * (f->opt_alpha ? 4 : 3);
}
