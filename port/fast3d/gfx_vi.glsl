// The two passes of the N64-style anti-aliasing resolve, for the Vulkan
// backend (the build defines VI_VERTEX, VI_COVERAGE or VI_BLEND). The
// console's video interface blended pixels on polygon edges with their
// neighbours and left solid interiors sharp: the coverage pass measures per
// pixel how far its samples disagree, the blend pass moves low-coverage
// pixels toward their 3 x 3 average.

#ifdef VI_VERTEX
// One triangle over the whole target, from the vertex index alone.
void main() {
    vec2 p = vec2(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
#endif

#ifdef VI_COVERAGE
layout(set = 2, binding = 0) uniform sampler2DMS uSrc;
layout(set = 3, binding = 0, std140) uniform ViCoverage {
    ivec4 uSamples;
};
layout(location = 0) out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int n = uSamples.x;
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
layout(set = 2, binding = 0) uniform sampler2D uTex;
layout(set = 3, binding = 0, std140) uniform ViBlend {
    ivec4 uSize;
    vec4 uStrength;
};
layout(location = 0) out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 hi = uSize.xy - 1;
    vec4 c = texelFetch(uTex, p, 0);
    vec3 acc = vec3(0.0);
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            acc += texelFetch(uTex, clamp(p + ivec2(dx, dy), ivec2(0), hi), 0).rgb;
    float w = clamp((1.0 - c.a) * uStrength.x, 0.0, 1.0);
    fragColor = vec4(mix(c.rgb, acc / 9.0, w), 1.0);
}
#endif
