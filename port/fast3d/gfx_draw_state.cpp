// Draw state: brings the backend's depth mode, blending and combiner program
// up to date with the RDP's other modes and combine mode before a draw, and
// turns each new {combine mode, options} key into the two shader ids and the
// per-vertex input mapping the backend program expects.
#include "port/fast3d/gfx_state.h"
#include "port/src/log.h"

namespace {

// Other-mode bits (N64 values).
enum : u32 {
    kAlphaCompareMask = 0x3,  // 1 threshold, 3 dither
    kZSourcePrim = 0x4,
    kZCmp = 0x10,
    kZUpd = 0x20,
    kZModeMask = 0xC00,
    kCvgXAlpha = 0x1000,
    kAlphaCvgSel = 0x2000,
    kBlendB1MemAlpha = 1u << 18,  // first blender cycle's B is not 1 - alpha
};
enum : u32 { kCycle1 = 0, kCycle2 = 1, kCycleCopy = 2, kCycleFill = 3 };

// Keys of the fixed copy and fill combiners: colour D and alpha D = texel 0 / shade.
constexpr u64 kCopyCombine = 0x2002000, kFillCombine = 0x8008000;

// Needs n below 32, since shifting 1u by 32 is undefined.
u32 bits(u32 v, int at, int n) { return (v >> at) & ((1u << n) - 1); }

// One cycle's source numbers. In createCombiner a colour entry of 31 or an alpha entry of 7 means
// zero.
struct CycleInputs {
    u8 col[4];  // A, B, C, D
    u8 alp[4];
};

// Assigns per-vertex input numbers to sources in order of first use.
struct InputNumbers {
    // Points into the ColorCombiner being built, so numbering a source also records it there.
    u8* mapping;  // shader_input_mapping[channel]
    int used = 0;
    // Sources 3, 4, 3 give SHADER_INPUT_1, SHADER_INPUT_2, SHADER_INPUT_1 and leave used at 2.
    u8 numberOf(u8 source) {
        for (int i = 0; i < used; i++)
            if (mapping[i] == source) return u8(SHADER_INPUT_1 + i);
        if (used == 7) return SHADER_0;
        mapping[used++] = source;
        return u8(SHADER_INPUT_1 + used - 1);
    }
};

// Decodes both cycles, turns terms that cannot affect the result into zeros, then translates what
// is left. Zeroing comes first because translation claims textures and vertex inputs for whatever
// it meets.
void createCombiner(const ColorCombinerKey& key, ColorCombiner* cc) {
    *cc = ColorCombiner{};
    bool twoCycle = key.options & SHADER_OPT_2CYC;
    CycleInputs cyc[2];
    for (int cy = 0; cy < 2; cy++) {
        CycleInputs& c = cyc[cy];
        // A one-cycle key may still carry a second half; zeros keep it from claiming textures or
        // inputs.
        if (cy == 1 && !twoCycle) {
            c = CycleInputs{{31, 31, 31, 31}, {7, 7, 7, 7}};
            continue;
        }
        // The cast leaves four bits of the next cycle on top for cycle 0, which is harmless
        // because the highest field read ends at bit 27.
        u32 m = u32(key.combine_mode >> (28 * cy));
        u8 a = bits(m, 0, 4), b = bits(m, 4, 4), cc5 = bits(m, 8, 5), d = bits(m, 13, 3);
        // All four colour slots share one switch below, where 8 and 9 mean texel alpha. In A and B
        // those values mean zero, so they must be folded to 31 here.
        c.col[0] = a >= 8 ? 31 : a;
        c.col[1] = b >= 8 ? 31 : b;
        c.col[2] = cc5;
        c.col[3] = d == 7 ? 31 : d;
        for (int i = 0; i < 4; i++) c.alp[i] = bits(m, 16 + 3 * i, 3);
        // The cycle computes (A - B) * C + D, so the product vanishes when C is zero or A equals
        // B. For kCopyCombine, A and B are both 0, which leaves only D = 1, texel 0.
        if (c.col[2] >= 16 || c.col[0] == c.col[1]) {
            bool allZero = c.col[2] >= 16 && d == 7;
            c.col[0] = c.col[1] = c.col[2] = 31;
            if (allZero) c.col[3] = 31;
        }
        if (c.alp[0] == c.alp[1] || c.alp[2] == 7) c.alp[0] = c.alp[1] = c.alp[2] = 7;
    }
    if (twoCycle) {
        // Cycle 0 only matters through what cycle 1 takes of it.
        bool usesCombined = false;
        for (int i = 0; i < 4; i++) usesCombined |= cyc[1].col[i] == 0;
        if (!usesCombined)
            for (int i = 0; i < 4; i++) cyc[0].col[i] = 31;
        // Slot C is left out because its 0 is the LOD fraction, not the previous cycle's alpha.
        bool usesCombinedAlpha = cyc[1].alp[0] == 0 || cyc[1].alp[1] == 0 || cyc[1].alp[3] == 0;
        if (cyc[1].col[2] != 7 && !usesCombinedAlpha)
            for (int i = 0; i < 4; i++) cyc[0].alp[i] = 7;
    }

    u8 out[2][2][4];
    // Each channel has one numbering for both cycles, so a source used in both takes a single
    // input. Colour and alpha number separately: input 1 may carry different sources in the two.
    InputNumbers colNums{cc->shader_input_mapping[0]}, alpNums{cc->shader_input_mapping[1]};
    for (int cy = 0; cy < 2; cy++) {
        for (int i = 0; i < 4; i++) {
            u8 v = cyc[cy].col[i], s;
            switch (v) {
            case 0: s = SHADER_COMBINED; break;
            case 1: s = SHADER_TEXEL0, cc->used_textures[0] = true; break;
            case 2: s = SHADER_TEXEL1, cc->used_textures[1] = true; break;
            // These sources come with the vertices. At most five differ in colour: A, B and D can
            // only add 3, 4 and 5, and C one more per cycle.
            case 3: case 4: case 5: case 10: case 11: case 12: case 13: case 14:
                s = colNums.numberOf(v);
                break;
            case 6: s = SHADER_1; break;
            case 7:
                if (i == 0) {
                    s = SHADER_NOISE;
                } else {
                    s = SHADER_0;
                    // A combiner is built once per key, but many keys can share this input, so the
                    // flag limits the log to one line.
                    if (!g_gfx.cc_input7_reported) {
                        g_gfx.cc_input7_reported = true;
                        Port_Log("gfx: combiner input 7 in slot %c (%016llX) is not supported", "ABCD"[i],
                                 (unsigned long long)key.combine_mode);
                    }
                }
                break;
            // Reading only a texel's alpha still needs the texture bound.
            case 8: s = SHADER_TEXEL0A, cc->used_textures[0] = true; break;
            case 9: s = SHADER_TEXEL1A, cc->used_textures[1] = true; break;
            default: s = SHADER_0; break;
            }
            out[cy][0][i] = s;
        }
        for (int i = 0; i < 4; i++) {
            u8 v = cyc[cy].alp[i], s;
            switch (v) {
            case 0: s = i == 2 ? alpNums.numberOf(14) : u8(SHADER_COMBINED); break;  // C: LOD fraction
            case 1: s = SHADER_TEXEL0, cc->used_textures[0] = true; break;
            case 2: s = SHADER_TEXEL1, cc->used_textures[1] = true; break;
            case 3: case 4: case 5: s = alpNums.numberOf(v); break;
            // In slot C both 0 and 6 become source 14 and share one input number; in the other
            // slots 6 is the constant one.
            case 6: s = i == 2 ? alpNums.numberOf(14) : u8(SHADER_1); break;
            default: s = SHADER_0; break;
            }
            out[cy][1][i] = s;
        }
    }
    // Colour and alpha travel in the same inputs, so the larger count decides: two colour sources
    // and one alpha source need two inputs.
    cc->num_inputs = u8(colNums.used > alpNums.used ? colNums.used : alpNums.used);
    // The OR relies on shader_id0 starting at zero from the reset at the top.
    for (int cy = 0; cy < 2; cy++)
        for (int ch = 0; ch < 2; ch++)
            for (int i = 0; i < 4; i++) cc->shader_id0 |= u64(out[cy][ch][i]) << gfx_cc_slot_shift(cy, ch, i);
    cc->shader_id1 = u32(key.options);
    // Null tells prepare_draw to find or create the program at first use.
    cc->prg = nullptr;
}

}  // namespace

// Gathers the fields scattered over the two command words into 28 bits per cycle, the layout
// createCombiner decodes. D = 1 in both channels of cycle 0 gives 1 << 13 | 1 << 25 = 0x2002000,
// the value of kCopyCombine.
u64 gfx_pack_combine_mode(u32 w0, u32 w1) {
    auto cycle = [](u32 ca, u32 cb, u32 cc, u32 cd, u32 aa, u32 ab, u32 ac, u32 ad) {
        return u64(ca | cb << 4 | cc << 8 | cd << 13 | aa << 16 | ab << 19 | ac << 22 | ad << 25);
    };
    u64 c0 = cycle(bits(w0, 20, 4), bits(w1, 28, 4), bits(w0, 15, 5), bits(w1, 15, 3), bits(w0, 12, 3),
                   bits(w1, 12, 3), bits(w0, 9, 3), bits(w1, 9, 3));
    u64 c1 = cycle(bits(w0, 5, 4), bits(w1, 24, 4), bits(w0, 0, 5), bits(w1, 6, 3), bits(w1, 21, 3),
                   bits(w1, 3, 3), bits(w1, 18, 3), bits(w1, 0, 3));
    return c0 | c1 << 28;
}

// The returned pointer refers to the pool entry and is also kept in last_cc, so entries must not
// move, and removing one must also reset last_cc.
ColorCombiner* gfx_lookup_or_create_color_combiner(const ColorCombinerKey& key) {
    if (g_gfx.last_cc && g_gfx.last_cc_key == key) return g_gfx.last_cc;
    auto it = g_gfx.color_combiner_pool.find(key);
    if (it == g_gfx.color_combiner_pool.end()) {
        // A new combiner may make prepare_draw create and load a program without flushing there.
        // Sending the batch now keeps its triangles on the program they were built for.
        gfx_flush();
        it = g_gfx.color_combiner_pool.emplace(key, ColorCombiner{}).first;
        createCombiner(key, &it->second);
    }
    g_gfx.last_cc_key = key;
    g_gfx.last_cc = &it->second;
    return &it->second;
}

// Call before adding a draw's vertices. Each backend change is preceded by a flush, so batched
// triangles are drawn with the state they were queued under, and rendering_state mirrors what was
// last sent to avoid needless batch breaks.
ColorCombiner* prepare_draw(bool use_fog_ok, bool* use_alpha_out, bool* use_fog_out, bool* texture_edge_out) {
    RenderingState& rs = g_gfx.rendering_state;
    GfxRenderingAPI* api = gfx_rapi;
    u32 oml = rdp.other_mode_l;
    u32 cycle = bits(rdp.other_mode_h, 20, 2);

    bool zUpd = oml & kZUpd, zCmp = oml & kZCmp;
    // Updating alone is enough to turn depth on: the backend gets compare as a separate flag, so a
    // surface can write depth without testing it.
    bool depthTest = (rsp.geometry_mode & G_ZBUFFER) && cycle != kCycleCopy && cycle != kCycleFill && (zCmp || zUpd);
    bool zPrim = oml & kZSourcePrim;
    u16 zmode = u16(oml & kZModeMask);
    if (depthTest != rs.depth_test || zUpd != rs.depth_update || zCmp != rs.depth_compare ||
        zPrim != rs.depth_source_prim || zmode != rs.zmode) {
        gfx_set_flush_reason(FLUSH_DEPTH);
        gfx_flush();
        api->set_depth_mode(depthTest, zUpd, zCmp, zPrim, zmode);
        rs.depth_test = depthTest, rs.depth_update = zUpd, rs.depth_compare = zCmp;
        rs.depth_source_prim = zPrim, rs.zmode = zmode;
    }

    bool useFog = use_fog_ok && (oml >> 30) == 3;
    u32 alphaCompare = oml & kAlphaCompareMask;
    bool blend, useAlpha, edge = false;
    // The filter choice is part of the key, so changing the filter selects other combiners instead
    // of reusing programs built for the old one.
    u64 options = g_gfx.texture_filter_mode == FILTER_THREE_POINT ? u64(SHADER_OPT_THREE_POINT) : 0;
    u64 mode;
    if (cycle == kCycleCopy) {
        useFog = false;
        mode = kCopyCombine;
        // Copy mode ignores the game's combiner and the blender bits; alpha matters only for the
        // threshold compare.
        blend = useAlpha = alphaCompare == 1;
        if (blend) options |= SHADER_OPT_ALPHA | SHADER_OPT_ALPHA_THRESHOLD;
        else if (alphaCompare == 3) options |= SHADER_OPT_NOISE;
    } else if (cycle == kCycleFill) {
        useFog = false;
        mode = kFillCombine;
        blend = useAlpha = false;
    } else {
        mode = rdp.combine_mode;
        bool cvgX = oml & kCvgXAlpha;
        // Coverage selected as alpha without coverage-times-alpha: no compare applies.
        bool compareOff = (oml & kAlphaCvgSel) && !cvgX;
        bool threshold = !compareOff && alphaCompare == 1;
        bool noise = !compareOff && alphaCompare == 3;
        // Either condition turns blending on whatever the blender bit says. With kAlphaCvgSel
        // alone and a compare value of 1, threshold is false and the blender bit decides below.
        if (cvgX || threshold) {
            blend = useAlpha = true;
            edge = cvgX;
            options |= SHADER_OPT_ALPHA;
            if (threshold) options |= SHADER_OPT_ALPHA_THRESHOLD;
            if (cvgX) options |= SHADER_OPT_TEXTURE_EDGE;
        } else {
            blend = useAlpha = !(oml & kBlendB1MemAlpha);
            if (blend) options |= SHADER_OPT_ALPHA;
        }
        if (useFog) options |= SHADER_OPT_FOG;
        if (noise) options |= SHADER_OPT_NOISE;
        // Without this flag createCombiner ignores the second half, so one combine mode can own
        // separate one-cycle and two-cycle entries.
        if (cycle == kCycle2) options |= SHADER_OPT_2CYC;
    }
    if (blend != rs.alpha_blend) {
        gfx_set_flush_reason(FLUSH_BLEND);
        gfx_flush();
        api->set_use_alpha(blend, false);
        rs.alpha_blend = blend;
    }

    ColorCombiner* comb = gfx_lookup_or_create_color_combiner(ColorCombinerKey{mode, options});
    // Different keys can reduce to the same ids, for example when they differ only in terms that
    // were zeroed, so the backend is asked before a program is created.
    if (!comb->prg) {
        ShaderProgram* prg = api->lookup_shader(comb->shader_id0, comb->shader_id1);
        if (!prg) {
            api->unload_shader(rs.shader_program);
            prg = api->create_and_load_new_shader(comb->shader_id0, comb->shader_id1);
            // The new program is already loaded; recording it here makes the comparison below skip
            // a second load.
            rs.shader_program = prg;
        }
        comb->prg = prg;
    }
    if (comb->prg != rs.shader_program) {
        gfx_set_flush_reason(FLUSH_SHADER);
        gfx_flush();
        api->unload_shader(rs.shader_program);
        api->load_shader(comb->prg);
        rs.shader_program = comb->prg;
    }
    gfx_prepare_textures(comb);

    *use_alpha_out = useAlpha;
    *use_fog_out = useFog;
    *texture_edge_out = edge;
    return comb;
}
