// The combiner table both rendering backends draw: each case a combiner key
// with its vertex inputs and flat textures, and the pixel the combiner gives
// worked out by hand on the CPU (over the background colour).
#pragma once
#include <vector>

#include "port/fast3d/gfx_api.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "types.h"

enum : u8 { Z = SHADER_0, I1 = 1, I2 = 2, I3 = 3, T0 = SHADER_TEXEL0, T0A = SHADER_TEXEL0A, T1 = SHADER_TEXEL1,
            ONE = SHADER_1, CMB = SHADER_COMBINED };

struct CcCase {
    const char* what;
    u8 c[2][2][4];  // [cycle][colour, alpha][a, b, c, d] of (a - b) * c + d
    u32 opt;
    float in[3][4];  // vertex inputs 1 to 3
    float tex0[4], tex1[4];
    float fog[4];
    bool blend;
};

extern const CcCase kCcCases[];
extern const size_t kCcCaseCount;
extern const float kCcBackground[3];

u64 CcKeyOf(const u8 c[2][2][4]);
// The pixel a case must give.
Px CcExpectedPixel(const CcCase& k);
// The vertex of a case's layout at clip position x, y with texture coordinates u, v.
void CcPutVertex(std::vector<float>& out, const CcCase& k, const CCFeatures& f, float x, float y, float u, float v);
