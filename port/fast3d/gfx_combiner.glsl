// The colour combiner as one program. The backend puts the "#version" line
// (and on ES the precision line) in front, then the build's
// "#define COMBINER_VERTEX" or "#define COMBINER_FRAGMENT". Every combiner
// key draws with this program; its combiner comes in uniforms:
//   uCC[e]  a, b, c, d input codes of entry e = cycle * 2 + channel (0 colour, 1 alpha)
//   uForm   per entry: 0 (a - b) * c + d, 1 d, 2 a * c, 3 mix(b, a, c)
//   uOpt    x option bits (1 alpha, 2 fog, 4 texture edge, 8 noise, 16 two cycles,
//           32 alpha threshold); y 1 and 2 textures 0 and 1 read, 4 three-point
//           filtering keyed, 8 and 16 textures 0 and 1 three-point filtered now;
//           z frame count; w mirror-and-clamp emulation, 1 and 2 texture 0's s
//           and t, 4 and 8 texture 1's
//   uNoise  x the noise scale
// It computes the same pixels as the programs written per key.
//
// The Vulkan build (VULKAN defined, compiled to SPIR-V at build time) gives
// every input and output a location, puts the samplers at set 2 and the
// uniforms in the block CombinerUniforms at set 3, and may fix the combiner
// by specialisation constants: with SPEC 1 the codes, forms, option bits and
// the low three texture bits come from S_CC0..S_CC15, S_FORM0..S_FORM3, S_OPT
// and S_TEX; the filtered-now bits, frame count, mirror bits and noise scale
// still come from the uniforms. The constants are int: a bool would be no
// OpSpecConstant and a scan for their words would miss it.

#ifdef VULKAN
#define LOC(n) layout(location = n)
#else
#define LOC(n)
#endif

#ifdef COMBINER_VERTEX

LOC(0) in vec4 aVtxPos;
LOC(1) in vec2 aTexCoord0;
LOC(2) in vec2 aTexCoord1;
LOC(3) in vec4 aFog;
LOC(4) in vec4 aInput1;
LOC(5) in vec4 aInput2;
LOC(6) in vec4 aInput3;
LOC(7) in vec4 aInput4;
LOC(8) in vec4 aInput5;
LOC(9) in vec4 aInput6;
LOC(10) in vec4 aInput7;

LOC(0) out vec2 vTexCoord0;
LOC(1) out vec2 vTexCoord1;
LOC(2) out vec4 vFog;
LOC(3) out vec4 vInput1;
LOC(4) out vec4 vInput2;
LOC(5) out vec4 vInput3;
LOC(6) out vec4 vInput4;
LOC(7) out vec4 vInput5;
LOC(8) out vec4 vInput6;
LOC(9) out vec4 vInput7;

void main() {
    vTexCoord0 = aTexCoord0;
    vTexCoord1 = aTexCoord1;
    vFog = aFog;
    vInput1 = aInput1;
    vInput2 = aInput2;
    vInput3 = aInput3;
    vInput4 = aInput4;
    vInput5 = aInput5;
    vInput6 = aInput6;
    vInput7 = aInput7;
    gl_Position = aVtxPos;
#ifdef VULKAN
    // Images are kept bottom row first, as OpenGL's are, and Vulkan's depth
    // runs from 0 to w.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
#endif
#ifdef NO_DEPTH_CLAMP
    // Without depth clamping, keep near geometry off the clip planes.
    gl_Position.z *= 0.3;
#endif
}

#else

LOC(0) in vec2 vTexCoord0;
LOC(1) in vec2 vTexCoord1;
LOC(2) in vec4 vFog;
LOC(3) in vec4 vInput1;
LOC(4) in vec4 vInput2;
LOC(5) in vec4 vInput3;
LOC(6) in vec4 vInput4;
LOC(7) in vec4 vInput5;
LOC(8) in vec4 vInput6;
LOC(9) in vec4 vInput7;

#ifdef VULKAN
layout(set = 2, binding = 0) uniform sampler2D uTex0;
layout(set = 2, binding = 1) uniform sampler2D uTex1;
layout(set = 3, binding = 0, std140) uniform CombinerUniforms {
    ivec4 uCC[4];
    ivec4 uForm;
    ivec4 uOpt;
    vec4 uNoise;
};
layout(constant_id = 0) const int SPEC = 0;
layout(constant_id = 1) const int S_CC0 = 0;
layout(constant_id = 2) const int S_CC1 = 0;
layout(constant_id = 3) const int S_CC2 = 0;
layout(constant_id = 4) const int S_CC3 = 0;
layout(constant_id = 5) const int S_CC4 = 0;
layout(constant_id = 6) const int S_CC5 = 0;
layout(constant_id = 7) const int S_CC6 = 0;
layout(constant_id = 8) const int S_CC7 = 0;
layout(constant_id = 9) const int S_CC8 = 0;
layout(constant_id = 10) const int S_CC9 = 0;
layout(constant_id = 11) const int S_CC10 = 0;
layout(constant_id = 12) const int S_CC11 = 0;
layout(constant_id = 13) const int S_CC12 = 0;
layout(constant_id = 14) const int S_CC13 = 0;
layout(constant_id = 15) const int S_CC14 = 0;
layout(constant_id = 16) const int S_CC15 = 0;
layout(constant_id = 17) const int S_FORM0 = 0;
layout(constant_id = 18) const int S_FORM1 = 0;
layout(constant_id = 19) const int S_FORM2 = 0;
layout(constant_id = 20) const int S_FORM3 = 0;
layout(constant_id = 21) const int S_OPT = 0;
layout(constant_id = 22) const int S_TEX = 0;
ivec4 ccOf(int e) {
    if (SPEC == 0) return uCC[e];
    if (e == 0) return ivec4(S_CC0, S_CC1, S_CC2, S_CC3);
    if (e == 1) return ivec4(S_CC4, S_CC5, S_CC6, S_CC7);
    if (e == 2) return ivec4(S_CC8, S_CC9, S_CC10, S_CC11);
    return ivec4(S_CC12, S_CC13, S_CC14, S_CC15);
}
int formOf(int e) { return SPEC == 0 ? uForm[e] : ivec4(S_FORM0, S_FORM1, S_FORM2, S_FORM3)[e]; }
#define CC_OF(e) ccOf(e)
#define FORM_OF(e) formOf(e)
#define OPT_X (SPEC == 0 ? uOpt.x : S_OPT)
#define OPT_Y (SPEC == 0 ? uOpt.y : (S_TEX | (uOpt.y & 24)))
layout(location = 0) out vec4 outColor;
#else
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform ivec4 uCC[4];
uniform ivec4 uForm;
uniform ivec4 uOpt;
uniform vec4 uNoise;
#define CC_OF(e) uCC[e]
#define FORM_OF(e) uForm[e]
#define OPT_X uOpt.x
#define OPT_Y uOpt.y

out vec4 outColor;
#endif

float random(in vec3 v) {
    return fract(sin(dot(sin(v), vec3(12.9898, 78.233, 37.719))) * 143758.5453);
}

vec4 wrapRange(vec4 x, float low, float high) {
    return mod(x - low, high - low) + low;
}

// Mirror once about 0 on the axes whose bit is set; the sampler clamps.
// The gradients stay those of the unmirrored coordinate, so the mirrored
// edge does not pick a wrong mipmap level.
vec4 fetch(sampler2D tex, vec2 uv, int mirror) {
    if (mirror == 0) return texture(tex, uv);
    vec2 m = uv;
    if ((mirror & 1) != 0) m.x = abs(m.x);
    if ((mirror & 2) != 0) m.y = abs(m.y);
    return textureGrad(tex, m, dFdx(uv), dFdy(uv));
}

vec4 filter3point(sampler2D tex, vec2 uv, vec2 size, int mirror) {
    vec2 offset = fract(uv * size - vec2(0.5));
    offset -= step(1.0, offset.x + offset.y);
    vec4 c0 = fetch(tex, uv - offset / size, mirror);
    vec4 c1 = fetch(tex, uv - vec2(offset.x - sign(offset.x), offset.y) / size, mirror);
    vec4 c2 = fetch(tex, uv - vec2(offset.x, offset.y - sign(offset.y)) / size, mirror);
    return c0 + abs(offset.x) * (c1 - c0) + abs(offset.y) * (c2 - c0);
}

vec4 sampleTex(sampler2D tex, vec2 uv, bool threePoint, int mirror) {
    if (threePoint) return filter3point(tex, uv, vec2(textureSize(tex, 0)), mirror);
    return fetch(tex, uv, mirror);
}

vec4 noiseValue() {
    return vec4((random(vec3(floor(gl_FragCoord.xy * uNoise.x), float(uOpt.z))) + 1.0) / 2.0);
}

vec4 inputOf(int code, vec4 tex0, vec4 tex1, vec4 texel) {
    if (code == 0) return vec4(0.0);
    if (code == 1) return vInput1;
    if (code == 2) return vInput2;
    if (code == 3) return vInput3;
    if (code == 4) return vInput4;
    if (code == 5) return vInput5;
    if (code == 6) return vInput6;
    if (code == 7) return vInput7;
    if (code == 8) return tex0;
    if (code == 9) return vec4(tex0.a);
    if (code == 10) return tex1;
    if (code == 11) return vec4(tex1.a);
    if (code == 12) return vec4(1.0);
    if (code == 13) return texel;
    return noiseValue();
}

vec4 combine(int e, vec4 tex0, vec4 tex1, vec4 texel) {
    ivec4 k = CC_OF(e);
    int form = FORM_OF(e);
    vec4 d = inputOf(k.w, tex0, tex1, texel);
    if (form == 1) return d;
    vec4 a = inputOf(k.x, tex0, tex1, texel);
    vec4 c = inputOf(k.z, tex0, tex1, texel);
    if (form == 2) return a * c;
    vec4 b = inputOf(k.y, tex0, tex1, texel);
    if (form == 3) return mix(b, a, c);
    return (a - b) * c + d;
}

void main() {
    int opt = OPT_X;
    int tex = OPT_Y;
    vec4 tex0 = vec4(0.0);
    vec4 tex1 = vec4(0.0);
    if ((tex & 1) != 0) tex0 = sampleTex(uTex0, vTexCoord0, (tex & 4) != 0 && (tex & 8) != 0, uOpt.w & 3);
    if ((tex & 2) != 0) tex1 = sampleTex(uTex1, vTexCoord1, (tex & 4) != 0 && (tex & 16) != 0, (uOpt.w >> 2) & 3);

    vec4 texel = vec4(0.0);
    int cycles = (opt & 16) != 0 ? 2 : 1;
    for (int cy = 0; cy < cycles; cy++) {
        vec4 colour = combine(cy * 2, tex0, tex1, texel);
        vec4 alpha = combine(cy * 2 + 1, tex0, tex1, texel);
        texel = vec4(colour.rgb, alpha.a);
        // The combiner's 9-bit signed intermediate wraps past its range.
        if (cy == 0) texel = wrapRange(texel, -1.01, 1.01);
    }
    texel = wrapRange(texel, -0.51, 1.51);
    texel = clamp(texel, 0.0, 1.0);
    if ((opt & 2) != 0) texel.rgb = mix(texel.rgb, vFog.rgb, vFog.a);
    if ((opt & 1) != 0) {
        if ((opt & 4) != 0) {
            if (texel.a > 0.19) texel.a = 1.0;
            else discard;
        }
        if ((opt & 8) != 0)
            texel.a *= floor(clamp(random(vec3(floor(gl_FragCoord.xy * uNoise.x), float(uOpt.z))) + texel.a, 0.0, 1.0));
        if ((opt & 32) != 0 && texel.a < 8.0 / 256.0) discard;
    } else {
        texel.a = 1.0;
    }
    outColor = texel;
}

#endif
