// The two passes of the N64-style anti-aliasing resolve, one text for both
// backends; the build defines VI_VERTEX, VI_COVERAGE or VI_BLEND in front of
// it. The console's video interface blended pixels on polygon edges with
// their neighbours and left solid interiors sharp: the coverage pass measures
// per pixel how far its samples disagree, the blend pass moves low-coverage
// pixels toward their 3 x 3 average.
//
// OpenGL compiles the text after its "#version" and multisample-extension
// lines: the covering triangle comes in the attribute aPos, the settings in
// the uniforms uSamples (int), uSize (vec2) and uStrength (float). The Vulkan
// build (VULKAN defined, compiled to SPIR-V at build time) makes the triangle
// from the vertex index, puts the sampler at set 2 and the settings in a
// std140 block at set 3: ViCoverage (ivec4, x the samples) and ViBlend (ivec4
// size, vec4 strength).

#ifdef VULKAN
#define SAMPLER layout(set = 2, binding = 0) uniform
#define OUT layout(location = 0) out
#else
#define SAMPLER uniform
#define OUT out
#endif

#ifdef VI_VERTEX
#ifdef VULKAN
void main() {
    vec2 p = vec2(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
#else
in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
#endif
#endif

#ifdef VI_COVERAGE
SAMPLER sampler2DMS uSrc;
#ifdef VULKAN
layout(set = 3, binding = 0, std140) uniform ViCoverage {
    ivec4 uSamplesBlock;
};
#define SAMPLES uSamplesBlock.x
#else
uniform int uSamples;
#define SAMPLES uSamples
#endif
OUT vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int n = SAMPLES;
    vec4 c0 = texelFetch(uSrc, p, 0);
    vec3 sum = c0.rgb;
    float same = 1.0;
    for (int i = 1; i < n; i++) {
        vec3 c = texelFetch(uSrc, p, i).rgb;
        sum += c;
        vec3 d = abs(c - c0.rgb);
        if (max(d.r, max(d.g, d.b)) < 1.5 / 255.0) same += 1.0;
    }
    float fn = float(n);
    fragColor = vec4(sum / fn, max(same, fn - same) / fn);
}
#endif

#ifdef VI_BLEND
SAMPLER sampler2D uTex;
#ifdef VULKAN
layout(set = 3, binding = 0, std140) uniform ViBlend {
    ivec4 uSizeBlock;
    vec4 uStrengthBlock;
};
#define SIZE uSizeBlock.xy
#define STRENGTH uStrengthBlock.x
#else
uniform vec2 uSize;
uniform float uStrength;
#define SIZE ivec2(uSize)
#define STRENGTH uStrength
#endif
OUT vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 hi = SIZE - 1;
    vec4 c = texelFetch(uTex, p, 0);
    vec3 acc = vec3(0.0);
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            acc += texelFetch(uTex, clamp(p + ivec2(dx, dy), ivec2(0), hi), 0).rgb;
    float w = clamp((1.0 - c.a) * STRENGTH, 0.0, 1.0);
    fragColor = vec4(mix(c.rgb, acc / 9.0, w), 1.0);
}
#endif
