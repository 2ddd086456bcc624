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

#ifdef COMBINER_VERTEX

in vec4 aVtxPos;
in vec2 aTexCoord0;
in vec2 aTexCoord1;
in vec4 aFog;
in vec4 aInput1;
in vec4 aInput2;
in vec4 aInput3;
in vec4 aInput4;
in vec4 aInput5;
in vec4 aInput6;
in vec4 aInput7;

out vec2 vTexCoord0;
out vec2 vTexCoord1;
out vec4 vFog;
out vec4 vInput1;
out vec4 vInput2;
out vec4 vInput3;
out vec4 vInput4;
out vec4 vInput5;
out vec4 vInput6;
out vec4 vInput7;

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
#ifdef NO_DEPTH_CLAMP
    // Without depth clamping, keep near geometry off the clip planes.
    gl_Position.z *= 0.3;
#endif
}

#else

in vec2 vTexCoord0;
in vec2 vTexCoord1;
in vec4 vFog;
in vec4 vInput1;
in vec4 vInput2;
in vec4 vInput3;
in vec4 vInput4;
in vec4 vInput5;
in vec4 vInput6;
in vec4 vInput7;

uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform ivec4 uCC[4];
uniform ivec4 uForm;
uniform ivec4 uOpt;
uniform vec4 uNoise;

out vec4 outColor;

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
    ivec4 k = uCC[e];
    int form = uForm[e];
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
    int opt = uOpt.x;
    int tex = uOpt.y;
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
