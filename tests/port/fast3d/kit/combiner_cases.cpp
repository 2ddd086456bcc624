/*
 * Holds a table of colour-combiner cases and a CPU model that works out the pixel a drawn case
 * must give. evaluate() runs a case's cycles, wraps, clamps, fogs, tests alpha and blends;
 * CcExpectedPixel() turns the result into 8-bit channels. CcKeyOf() packs the same operand codes
 * into a combiner key, and CcPutVertex() emits the inputs as vertex floats, so a drawn case and
 * its expected pixel come from one table row.
 */
#include "tests/port/fast3d/kit/combiner_cases.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Rows follow CcCase's field order, and whatever a row leaves out is zero. One-cycle rows omit the
// second cycle: evaluate() never reads it, but CcKeyOf() still packs its zeros.
const CcCase kCcCases[] = {
    {"single input", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, 0, {{0.2f, 0.4f, 0.6f, 1}}, {}, {}, {}, false},
    {"multiply", {{{T0, Z, I1, Z}, {Z, Z, Z, ONE}}}, 0, {{0.8f, 0.6f, 0.4f, 1}}, {0.5f, 1, 0.25f, 1}, {}, {}, false},
    {"mix by texture alpha", {{{I1, I2, T0A, I2}, {Z, Z, Z, ONE}}}, 0, {{1, 0, 0, 1}, {0, 0, 1, 1}},
     {0, 0, 0, 0.25f}, {}, {}, false},
    {"general form", {{{I1, I2, I3, T0}, {Z, Z, Z, ONE}}}, 0,
     {{0.9f, 0.5f, 0.3f, 1}, {0.1f, 0.25f, 0.3f, 1}, {0.5f, 0.5f, 0.5f, 1}}, {0.2f, 0.2f, 0.2f, 1}, {}, {}, false},
    // 2.0 wraps around to below 0; 1.2 comes back as itself and clamps to 1.
    {"overflow wraps", {{{I1, Z, ONE, I2}, {Z, Z, Z, ONE}}}, 0, {{1, 0.6f, 0.2f, 1}, {1, 0.6f, 0.2f, 1}}, {}, {},
     {}, false},
    {"two cycles", {{{T0, Z, I1, Z}, {Z, Z, Z, ONE}}, {{CMB, Z, I2, Z}, {Z, Z, Z, ONE}}}, SHADER_OPT_2CYC,
     {{1, 0.5f, 0.5f, 1}, {0.5f, 1, 0.5f, 1}}, {0.5f, 0.5f, 1, 1}, {}, {}, false},
    // Cycle 0 gives red 1.6, which wraps to -0.42 before cycle 1 halves it
    // (red then clamps to 0; unwrapped it would be 0.8).
    {"two cycles: cycle 0 wraps", {{{I1, Z, ONE, I2}, {Z, Z, Z, ONE}}, {{CMB, Z, I3, Z}, {Z, Z, Z, ONE}}},
     SHADER_OPT_2CYC, {{1, 0.6f, 0.2f, 1}, {0.6f, 0.2f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 1}}, {}, {}, {}, false},
    {"second texture", {{{T0, Z, T1, Z}, {Z, Z, Z, ONE}}}, 0, {}, {1, 0.5f, 0.25f, 1}, {0.5f, 1, 1, 1}, {}, false},
    {"fog", {{{Z, Z, Z, I1}, {Z, Z, Z, ONE}}}, SHADER_OPT_FOG, {{1, 0, 0, 1}}, {}, {}, {0, 0, 1, 0.25f}, false},
    {"colour and alpha apart", {{{Z, Z, Z, I1}, {T0, Z, I2, Z}}}, SHADER_OPT_ALPHA,
     {{1, 1, 1, 1}, {0, 0, 0, 0.5f}}, {0, 0, 0, 0.5f}, {}, {}, true},
    {"colour and alpha alike", {{{T0, Z, I1, Z}, {T0, Z, I1, Z}}}, SHADER_OPT_ALPHA, {{1, 0.5f, 1, 0.5f}},
     {0.5f, 1, 0.5f, 1}, {}, {}, true},
    {"texture edge kept", {{{Z, Z, Z, I1}, {Z, Z, Z, T0}}}, SHADER_OPT_ALPHA | SHADER_OPT_TEXTURE_EDGE,
     {{1, 0.5f, 0, 1}}, {0, 0, 0, 0.5f}, {}, {}, true},
    {"texture edge discarded", {{{Z, Z, Z, I1}, {Z, Z, Z, T0}}}, SHADER_OPT_ALPHA | SHADER_OPT_TEXTURE_EDGE,
     {{1, 0.5f, 0, 1}}, {0, 0, 0, 0.1f}, {}, {}, true},
    {"alpha threshold discards", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, SHADER_OPT_ALPHA | SHADER_OPT_ALPHA_THRESHOLD,
     {{1, 1, 0, 0.02f}}, {}, {}, {}, false},
    {"alpha threshold passes", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, SHADER_OPT_ALPHA | SHADER_OPT_ALPHA_THRESHOLD,
     {{1, 1, 0, 0.05f}}, {}, {}, {}, false},
    {"constant one", {{{Z, Z, Z, ONE}, {Z, Z, Z, ONE}}}, 0, {}, {}, {}, {}, false},
};

// The count must be taken here, where the array's size is known; the header declares kCcCases
// without a bound.
const size_t kCcCaseCount = std::size(kCcCases);
const float kCcBackground[3] = {0.25f, 0.5f, 0.75f};

// Cycles, channels and slots must be walked in the order c is declared. Codes are ORed in, so each
// must fit its slot. The options are not part of the result.
u64 CcKeyOf(const u8 c[2][2][4]) {
    u64 id = 0;
    for (int cy = 0; cy < 2; cy++)
        for (int ch = 0; ch < 2; ch++)
            for (int i = 0; i < 4; i++) id |= u64(c[cy][ch][i]) << gfx_cc_slot_shift(cy, ch, i);
    return id;
}

// ---------------------------------------------------------------------------
// The combiner on the CPU: what a pixel must be.

namespace {

struct V4 {
    double v[4];
};
double q8(double x) { return std::round(x * 255.0) / 255.0; }  // a texel as the 8-bit texture holds it
// Shifts x by whole multiples of hi - lo until it lies in [lo, hi). The floor makes this work for
// values below lo too.
double wrap(double x, double lo, double hi) { return x - lo - (hi - lo) * std::floor((x - lo) / (hi - lo)) + lo; }

struct Expected {
    bool discarded;
    double rgb[3];
};

Expected evaluate(const CcCase& k) {
    V4 tex0{}, tex1{}, texel{};
    for (int i = 0; i < 4; i++) tex0.v[i] = q8(k.tex0[i]), tex1.v[i] = q8(k.tex1[i]);
    // Reads texel by reference, so CMB means the previous cycle's result, and zero in cycle 0. T0A
    // and SHADER_TEXEL1A spread alpha over all channels; an unlisted code reads as 0.
    auto in = [&](int code) {
        V4 r{};
        for (int i = 0; i < 4; i++) {
            double x = 0;
            if (code >= 1 && code <= 7) x = k.in[code - 1][i];
            else if (code == T0) x = tex0.v[i];
            else if (code == T0A) x = tex0.v[3];
            else if (code == T1) x = tex1.v[i];
            else if (code == SHADER_TEXEL1A) x = tex1.v[3];
            else if (code == ONE) x = 1;
            else if (code == CMB) x = texel.v[i];
            r.v[i] = x;
        }
        return r;
    };
    int cycles = k.opt & SHADER_OPT_2CYC ? 2 : 1;
    for (int cy = 0; cy < cycles; cy++) {
        V4 out{};
        for (int ch = 0; ch < 2; ch++) {
            V4 a = in(k.c[cy][ch][0]), b = in(k.c[cy][ch][1]), c = in(k.c[cy][ch][2]), d = in(k.c[cy][ch][3]);
            for (int i = 0; i < 4; i++)
                if ((ch == 0 && i < 3) || (ch == 1 && i == 3)) out.v[i] = (a.v[i] - b.v[i]) * c.v[i] + d.v[i];
        }
        // Copied only once both channels are done, so neither sees a half-updated CMB.
        texel = out;
        // Applies to one-cycle cases as well: 2.0 becomes -0.02 and 1.2 becomes -0.82.
        if (cy == 0)
            for (double& x : texel.v) x = wrap(x, -1.01, 1.01);
    }
    // Wrapping has to precede the clamp: -0.82 returns to 1.2 and clamps to 1, while -0.02 stays
    // and clamps to 0.
    for (double& x : texel.v) x = std::min(1.0, std::max(0.0, wrap(x, -0.51, 1.51)));
    if (k.opt & SHADER_OPT_FOG)
        for (int i = 0; i < 3; i++) texel.v[i] = texel.v[i] * (1 - k.fog[3]) + k.fog[i] * k.fog[3];
    double a = 1.0;
    if (k.opt & SHADER_OPT_ALPHA) {
        a = texel.v[3];
        if (k.opt & SHADER_OPT_TEXTURE_EDGE) {
            // Alpha 0.1 is dropped; 0.5 passes and becomes fully opaque, so blending then adds no
            // background.
            if (a <= 0.19) return {true, {}};
            a = 1.0;
        }
        if ((k.opt & SHADER_OPT_ALPHA_THRESHOLD) && a < 8.0 / 256.0) return {true, {}};
    }
    Expected e{false, {}};
    for (int i = 0; i < 3; i++) e.rgb[i] = k.blend ? texel.v[i] * a + kCcBackground[i] * (1 - a) : texel.v[i];
    return e;
}

}  // namespace


// The vertex of a case's layout at clip position x, y with texture coordinates u, v.
void CcPutVertex(std::vector<float>& out, const CcCase& k, const CCFeatures& f, float x, float y, float u, float v) {
    // The order is position, texture coordinates, fog, inputs. "multiply" has one texture and one
    // input without alpha: 4 + 2 + 3 = 9 floats.
    out.insert(out.end(), {x, y, 0.0f, 1.0f});
    for (int t = 0; t < 2; t++)
        if (f.used_textures[t]) out.insert(out.end(), {u, v});
    if (f.opt_fog) out.insert(out.end(), k.fog, k.fog + 4);
    for (int i = 0; i < f.num_inputs; i++) out.insert(out.end(), k.in[i], k.in[i] + (f.opt_alpha ? 4 : 3));
}

// A discarded pixel shows the background, which rounds to 64, 128, 191. Alpha is 255 in either
// case.
Px CcExpectedPixel(const CcCase& k) {
    Expected e = evaluate(k);
    const double* rgb = e.discarded ? nullptr : e.rgb;
    double bg[3] = {kCcBackground[0], kCcBackground[1], kCcBackground[2]};
    if (!rgb) rgb = bg;
    return {int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)), int(std::lround(rgb[2] * 255)), 255};
}

