// The OpenGL combiner programs: a GLSL program written and compiled per
// combiner key, or (GMOR_UBERSHADER=1) one program compiled once that reads
// the combiner from uniforms. Both compute the same pixels; the vertex layout
// of a key is the same in both modes.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "port/fast3d/gfx_opengl.h"
#include "port/src/log.h"

namespace {

// Holds one record per combiner key, made by gl_create_and_load_new_shader and found again by
// gl_lookup_shader. A key is first turned into features, then into a vertex layout, then into
// either generated GLSL or a record of the single program, and loading the record binds the
// program, its attributes and its uniforms. Map nodes do not move on insertion, so the pointers
// handed out, gl_shared.current_prg among them, stay valid until gl_shaders_reset clears the pool.
// Uniform writes reach whichever program is bound, so pushing filter switches relies on the
// current record's program still being in use.
std::map<std::pair<u64, u32>, ShaderProgram> shader_program_pool;

// The single program and its uniforms.
GLuint uber_program;
// GL ignores a uniform write to location -1, so that is the value while no single program exists.
GLint uber_cc_loc = -1, uber_form_loc = -1, uber_opt_loc = -1, uber_noise_loc = -1;

// The terminator counts too, so a source can hold at most 16383 characters.
constexpr u32 kShaderTextMax = 16384;
struct ShaderText {
    char buf[kShaderTextMax];
    u32 len;
};

void st_add(ShaderText* st, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends at len, overwriting the previous terminator. vsnprintf returns the length it wanted to
// write, which is how truncation shows: with 4 bytes left, "abc" fits, but "abcd" returns 4 and
// ends in Port_Fatal rather than in a cut-off shader.
void st_add(ShaderText* st, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(st->buf + st->len, kShaderTextMax - st->len, fmt, ap);
    va_end(ap);
    if (n < 0 || st->len + u32(n) >= kShaderTextMax) Port_Fatal("Shader source longer than %u bytes", kShaderTextMax);
    st->len += u32(n);
}

// The outer parentheses are part of the contract: operand puts "vec3" or "vec4" straight in front,
// and they then become the constructor's argument list.
const char* kNoiseExpr = "((random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + 1.0) / 2.0)";

// The GLSL of one combiner operand. vec4 operands when with_alpha, vec3
// otherwise; only_alpha gives the scalar of the alpha channel.
void operand(char* out, size_t n, int code, bool with_alpha, bool only_alpha, bool inputs_alpha, bool texel_alpha,
             bool is_c) {
    const char* vec = with_alpha ? "vec4" : "vec3";
    if (only_alpha) {
        // A scalar has no separate colour part, so a texel and its alpha variant give the same
        // text here.
        switch (code) {
        case SHADER_0: snprintf(out, n, "0.0"); return;
        case SHADER_TEXEL0: case SHADER_TEXEL0A: snprintf(out, n, "texVal0.a"); return;
        case SHADER_TEXEL1: case SHADER_TEXEL1A: snprintf(out, n, "texVal1.a"); return;
        case SHADER_1: snprintf(out, n, "1.0"); return;
        case SHADER_COMBINED: snprintf(out, n, "texel.a"); return;
        case SHADER_NOISE: snprintf(out, n, "%s", kNoiseExpr); return;
        // Codes without a case of their own are input numbers and go into the name as they are, so
        // code 2 reads vInput2, the name both shader texts declare.
        default: snprintf(out, n, "vInput%d.a", code); return;
        }
    }
    switch (code) {
    case SHADER_0: snprintf(out, n, "%s(0.0)", vec); return;
    case SHADER_TEXEL0: snprintf(out, n, with_alpha ? "texVal0" : "texVal0.rgb"); return;
    case SHADER_TEXEL0A:
        // Only the c operand may stay a scalar, because GLSL can multiply a vector by a float and
        // mix takes a float as its third argument. In the other positions a float beside a vector
        // could fail to compile, so it is widened.
        if (is_c) snprintf(out, n, "texVal0.a");
        else snprintf(out, n, "%s(texVal0.a)", vec);
        return;
    case SHADER_TEXEL1: snprintf(out, n, with_alpha ? "texVal1" : "texVal1.rgb"); return;
    case SHADER_TEXEL1A:
        if (is_c) snprintf(out, n, "texVal1.a");
        else snprintf(out, n, "%s(texVal1.a)", vec);
        return;
    case SHADER_1: snprintf(out, n, "%s(1.0)", vec); return;
    // texel is a vec4 only when the key has alpha. A colour-only formula must then take .rgb,
    // while in a key without alpha texel is already a vec3.
    case SHADER_COMBINED: snprintf(out, n, texel_alpha && !with_alpha ? "texel.rgb" : "texel"); return;
    case SHADER_NOISE: snprintf(out, n, "%s%s", vec, kNoiseExpr); return;
    // Inputs follow the same rule as texel: they are declared vec4 with alpha and vec3 without.
    default: snprintf(out, n, inputs_alpha && !with_alpha ? "vInput%d.rgb" : "vInput%d", code); return;
    }
}

// One channel's formula: the cheapest of d, a * c, mix(b, a, c), (a - b) * c + d.
void formula(ShaderText* st, const CCFeatures& f, int cy, int ch, bool with_alpha, bool only_alpha) {
    // The operands are in the order a, b, c, d, so index 2 is the c that operand treats specially.
    // snprintf cuts longer text silently, so a longer noise expression must still fit in 160 bytes
    // with its vec prefix.
    char o[4][160];
    for (int i = 0; i < 4; i++)
        operand(o[i], sizeof o[i], f.c[cy][ch][i], with_alpha, only_alpha, f.opt_alpha, f.opt_alpha, i == 2);
    // The order of the tests decides when several flags are set, and buildUberRecord uses the same
    // order. mix(b, a, c) equals (a - b) * c + b, which is the full formula with d equal to b.
    if (f.do_single[cy][ch]) st_add(st, "%s", o[3]);
    else if (f.do_multiply[cy][ch]) st_add(st, "%s * %s", o[0], o[2]);
    else if (f.do_mix[cy][ch]) st_add(st, "mix(%s, %s, %s)", o[1], o[0], o[2]);
    else st_add(st, "(%s - %s) * %s + %s", o[0], o[1], o[2], o[3]);
}

// Must be the first thing written to a source, since GLSL accepts only comments and white space
// before #version. ES fragment shaders have no default float precision, hence the extra line.
void versionLines(ShaderText* st) {
    const GlFacts& g = gfx_opengl_facts();
    st_add(st, "#version %s\n", g.glsl_version_str);
    if (g.es) st_add(st, "precision mediump float;\n");
}

// The attribute names written here are looked up again by buildGenerated, and the varyings must
// match those of fragmentText in name and type. A change to the set of inputs has to be made in
// all three and in layoutOf.
void vertexText(ShaderText* st, const CCFeatures& f) {
    const GlFacts& g = gfx_opengl_facts();
    versionLines(st);
    if (g.glsl_version >= 130) st_add(st, "#define INPUT in\n#define OUTPUT out\n");
    else st_add(st, "#define INPUT attribute\n#define OUTPUT varying\n");
    st_add(st, "INPUT vec4 aVtxPos;\n");
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) st_add(st, "INPUT vec2 aTexCoord%d;\nOUTPUT vec2 vTexCoord%d;\n", i, i);
    if (f.opt_fog) st_add(st, "INPUT vec4 aFog;\nOUTPUT vec4 vFog;\n");
    // This width has to agree with the 4 or 3 floats that layoutOf reserves for each input.
    int w = f.opt_alpha ? 4 : 3;
    for (int k = 1; k <= f.num_inputs; k++) st_add(st, "INPUT vec%d aInput%d;\nOUTPUT vec%d vInput%d;\n", w, k, w, k);
    st_add(st, "void main() {\n");
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) st_add(st, "    vTexCoord%d = aTexCoord%d;\n", i, i);
    if (f.opt_fog) st_add(st, "    vFog = aFog;\n");
    for (int k = 1; k <= f.num_inputs; k++) st_add(st, "    vInput%d = aInput%d;\n", k, k);
    st_add(st, "    gl_Position = aVtxPos;\n");
    // Without depth clamping, keep near geometry off the clip planes.
    if (!g.depth_clamp) st_add(st, "    gl_Position.z *= 0.3;\n");
    st_add(st, "}\n");
}

void fragmentText(ShaderText* st, const CCFeatures& f, bool three_point) {
    const GlFacts& g = gfx_opengl_facts();
    versionLines(st);
    if (g.glsl_version >= 130)
        st_add(st, "#define INPUT in\n#define OUTPUT_COLOR outColor\n#define SAMPLE_TEX(t, uv) texture(t, uv)\n");
    else
        st_add(st, "#define INPUT varying\n#define OUTPUT_COLOR gl_FragColor\n#define SAMPLE_TEX(t, uv) texture2D(t, uv)\n");
    // GLSL mod rounds down, so values below the range wrap as well: with limits -1.01 and 1.01,
    // 1.2 becomes -0.82 and -1.2 becomes 0.82.
    st_add(st, "#define WRAP(x, low, high) (mod((x) - (low), (high) - (low)) + (low))\n");
    // The offset is in texels and is subtracted, so a positive one samples towards lower
    // coordinates.
    st_add(st, "#define TEX_OFFSET(tex, uv, texSize, off) SAMPLE_TEX(tex, (uv) - (off) / (texSize))\n");
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) st_add(st, "INPUT vec2 vTexCoord%d;\n", i);
    if (f.opt_fog) st_add(st, "INPUT vec4 vFog;\n");
    int w = f.opt_alpha ? 4 : 3;
    for (int k = 1; k <= f.num_inputs; k++) st_add(st, "INPUT vec%d vInput%d;\n", w, k);
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) {
            st_add(st, "uniform sampler2D uTex%d;\n", i);
            if (three_point) st_add(st, "uniform int three_point_filter%d;\n", i);
        }
    // Declared for every key, though the GLSL compiler may drop those a key does not use. Their
    // location is then -1 and pushUniforms skips them.
    st_add(st, "uniform int frame_count;\nuniform float noise_scale;\n");
    st_add(st, "float random(in vec3 v) {\n"
               "    return fract(sin(dot(sin(v), vec3(12.9898, 78.233, 37.719))) * 143758.5453);\n}\n");
    if (three_point) {
        // Blends three texels of the 2x2 block, picked by the diagonal. A fraction of (0.7, 0.6)
        // sums to 1.3, so step turns it into (-0.3, -0.4): c0 is then the far corner with weight
        // 0.3, c1 gets 0.3 and c2 gets 0.4. A fraction of (0.2, 0.3) keeps the near corner, with
        // weights 0.5, 0.2 and 0.3. In hookTexture2D, sw is 0 or 1, so mix selects the plain or
        // the three-point sample without a new program.
        st_add(st, "vec4 filter3point(in sampler2D tex, in vec2 uv, in vec2 size) {\n"
                   "    vec2 offset = fract(uv * size - vec2(0.5));\n"
                   "    offset -= step(1.0, offset.x + offset.y);\n"
                   "    vec4 c0 = TEX_OFFSET(tex, uv, size, offset);\n"
                   "    vec4 c1 = TEX_OFFSET(tex, uv, size, vec2(offset.x - sign(offset.x), offset.y));\n"
                   "    vec4 c2 = TEX_OFFSET(tex, uv, size, vec2(offset.x, offset.y - sign(offset.y)));\n"
                   "    return c0 + abs(offset.x) * (c1 - c0) + abs(offset.y) * (c2 - c0);\n}\n"
                   "vec4 hookTexture2D(in sampler2D tex, in vec2 uv, in vec2 size, in int sw) {\n"
                   "    return mix(SAMPLE_TEX(tex, uv), filter3point(tex, uv, size), float(sw));\n}\n");
    } else {
        st_add(st, "vec4 hookTexture2D(in sampler2D tex, in vec2 uv, in vec2 size) {\n"
                   "    return SAMPLE_TEX(tex, uv);\n}\n");
    }
    if (g.glsl_version >= 130) st_add(st, "out vec4 outColor;\n");
    st_add(st, "void main() {\n");
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) {
            st_add(st, "    vec2 texSize%d = vec2(textureSize(uTex%d, 0));\n", i, i);
            if (three_point)
                st_add(st, "    vec4 texVal%d = hookTexture2D(uTex%d, vTexCoord%d, texSize%d, three_point_filter%d);\n",
                       i, i, i, i, i);
            else st_add(st, "    vec4 texVal%d = hookTexture2D(uTex%d, vTexCoord%d, texSize%d);\n", i, i, i, i);
        }
    st_add(st, f.opt_alpha ? "    vec4 texel;\n" : "    vec3 texel;\n");
    // The second cycle sees the first one's result through texel, which is what SHADER_COMBINED
    // reads.
    for (int cy = 0; cy < (f.opt_2cyc ? 2 : 1); cy++) {
        st_add(st, "    texel = ");
        // One expression covers all channels when there is no alpha or when colour and alpha share
        // a formula. Otherwise a vec3 formula and a scalar one are joined in a vec4 constructor.
        if (!f.opt_alpha || f.color_alpha_same[cy]) {
            formula(st, f, cy, 0, f.opt_alpha, false);
        } else {
            st_add(st, "vec4(");
            formula(st, f, cy, 0, false, false);
            st_add(st, ", ");
            formula(st, f, cy, 1, false, true);
            st_add(st, ")");
        }
        st_add(st, ";\n");
        // The combiner's 9-bit signed intermediate wraps past its range.
        if (cy == 0) st_add(st, "    texel = WRAP(texel, -1.01, 1.01);\n");
    }
    // Both wrap ranges are 2.02 wide, so this one can recover what the first wrap folded: 1.3
    // became -0.72 and returns to 1.3, then clamps to 1. A value of 1.6 ends at -0.42 and clamps
    // to 0.
    st_add(st, "    texel = WRAP(texel, -0.51, 1.51);\n    texel = clamp(texel, 0.0, 1.0);\n");
    // The fog's alpha is the blend factor. Only colour changes, so the alpha tests below see the
    // combiner's own alpha.
    if (f.opt_fog) {
        if (f.opt_alpha) st_add(st, "    texel.rgb = mix(texel.rgb, vFog.rgb, vFog.a);\n");
        else st_add(st, "    texel = mix(texel, vFog.rgb, vFog.a);\n");
    }
    if (f.opt_alpha) {
        // Pixels that pass become fully opaque, so the noise and threshold steps that follow leave
        // them as they are.
        if (f.opt_texture_edge) st_add(st, "    if (texel.a > 0.19) texel.a = 1.0; else discard;\n");
        // The floor yields 1 or 0, so alpha is kept or zeroed at random: 0.25 survives only where
        // random returns at least 0.75.
        if (f.opt_noise)
            st_add(st, "    texel.a *= floor(clamp(random(vec3(floor(gl_FragCoord.xy * noise_scale), "
                       "float(frame_count))) + texel.a, 0.0, 1.0));\n");
        // Placed after the noise step so that pixels whose alpha it zeroed are discarded too. The
        // limit is 0.03125.
        if (f.opt_alpha_threshold) st_add(st, "    if (texel.a < 8.0 / 256.0) discard;\n");
        st_add(st, "    OUTPUT_COLOR = texel;\n");
    } else {
        st_add(st, "    OUTPUT_COLOR = vec4(texel, 1.0);\n");
    }
    st_add(st, "}\n");
}

// Returns a shader object that the caller hands to gl_link_shaders, which deletes it. The ids only
// label the log; the single program passes zeros.
GLuint compile(GLenum type, const ShaderText& st, const char* kind, u64 id0, u32 id1) {
    GLuint s = gl.CreateShader(type);
    const GLchar* src = st.buf;
    GLint len = GLint(st.len);
    gl.ShaderSource(s, 1, &src, &len);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        Port_Log("Failed to compile this %s shader (ID %llx, %x):\n%.*s", kind, (unsigned long long)id0, id1,
                 int(st.len), st.buf);
        Port_Fatal("%s shader compilation failed:\n%s", kind, log);
    }
    return s;
}

// Position, texture coordinates, fog, inputs: sizes of the key's attributes.
void layoutOf(ShaderProgram* p, const CCFeatures& f) {
    // The order of the add calls defines the vertex format, and the location lists of
    // buildGenerated and buildUberRecord must follow it slot by slot. A key with one texture, fog,
    // alpha and two inputs has sizes 4, 2, 4, 4, 4: five attributes and 18 floats, or 72 bytes per
    // vertex.
    int n = 0, floats = 0;
    auto add = [&](int size) {
        p->attrib_sizes[n++] = u8(size);
        floats += size;
    };
    add(4);
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) add(2);
    if (f.opt_fog) add(4);
    for (int k = 1; k <= f.num_inputs; k++) add(f.opt_alpha ? 4 : 3);
    p->num_attribs = u8(n);
    p->num_floats = u8(floats);
}

void buildGenerated(ShaderProgram* p, const CCFeatures& f) {
    bool three = p->shader_id1 & SHADER_OPT_THREE_POINT;
    // Static to keep two 16 KB buffers off the stack. They keep the last key's text, so the
    // lengths must be reset before each use.
    static ShaderText vs, fs;
    vs.len = fs.len = 0;
    vertexText(&vs, f);
    fragmentText(&fs, f, three);
    GLuint v = compile(GL_VERTEX_SHADER, vs, "vertex", p->shader_id0, p->shader_id1);
    GLuint fr = compile(GL_FRAGMENT_SHADER, fs, "fragment", p->shader_id0, p->shader_id1);
    GLuint prog = gl.CreateProgram();
    char log[1024];
    if (!gl_link_shaders(prog, v, fr, log))
        Port_Fatal("Combiner program link failed (ID %llx, %x):\n%s", (unsigned long long)p->shader_id0,
                   p->shader_id1, log);
    p->opengl_program_id = prog;
    int n = 0;
    char name[32];
    // Filled in layoutOf's order. An attribute the compiler removed gets -1 but keeps its slot, so
    // the ones after it still match their sizes.
    p->attrib_locations[n++] = gl.GetAttribLocation(prog, "aVtxPos");
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) {
            snprintf(name, sizeof name, "aTexCoord%d", i);
            p->attrib_locations[n++] = gl.GetAttribLocation(prog, name);
        }
    if (f.opt_fog) p->attrib_locations[n++] = gl.GetAttribLocation(prog, "aFog");
    for (int k = 1; k <= f.num_inputs; k++) {
        snprintf(name, sizeof name, "aInput%d", k);
        p->attrib_locations[n++] = gl.GetAttribLocation(prog, name);
    }
    // Uniform calls write to the bound program. The sampler units set here are stored in the
    // program and need no repeat on later loads.
    gl.UseProgram(prog);
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) {
            snprintf(name, sizeof name, "uTex%d", i);
            gl.Uniform1i(gl.GetUniformLocation(prog, name), i);
        }
    p->frame_count_location = gl.GetUniformLocation(prog, "frame_count");
    p->noise_scale_location = gl.GetUniformLocation(prog, "noise_scale");
    p->three_point_filter_locations[0] = gl.GetUniformLocation(prog, "three_point_filter0");
    p->three_point_filter_locations[1] = gl.GetUniformLocation(prog, "three_point_filter1");
}

// Runs once, when the first record needs it, and again after a reset. The records share the
// resulting program and differ only in layout and uniform values.
void gl_uber_build(void) {
    const GlFacts& g = gfx_opengl_facts();
    static ShaderText vs, fs;
    vs.len = fs.len = 0;
    versionLines(&vs);
    // Has to come after the #version line and before the embedded text that can test it.
    if (!g.depth_clamp) st_add(&vs, "#define NO_DEPTH_CLAMP\n");
    // Passed as an argument because a percent sign in the GLSL would otherwise be read as a
    // format.
    st_add(&vs, "%s", combiner_vert_glsl);
    versionLines(&fs);
    st_add(&fs, "%s", combiner_frag_glsl);
    GLuint v = compile(GL_VERTEX_SHADER, vs, "combiner vertex", 0, 0);
    GLuint fr = compile(GL_FRAGMENT_SHADER, fs, "combiner fragment", 0, 0);
    GLuint prog = gl.CreateProgram();
    const char* names[11] = {"aVtxPos", "aTexCoord0", "aTexCoord1", "aFog", "aInput1", "aInput2",
                             "aInput3", "aInput4",    "aInput5",    "aInput6", "aInput7"};
    // The index in names becomes the location, and buildUberRecord relies on these numbers.
    // Bindings take effect only at link time, so this must precede gl_link_shaders.
    for (GLuint i = 0; i < 11; i++) gl.BindAttribLocation(prog, i, names[i]);
    char log[1024];
    if (!gl_link_shaders(prog, v, fr, log)) Port_Fatal("Combiner shader link failed:\n%s", log);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "uTex0"), 0);
    gl.Uniform1i(gl.GetUniformLocation(prog, "uTex1"), 1);
    uber_cc_loc = gl.GetUniformLocation(prog, "uCC");
    uber_form_loc = gl.GetUniformLocation(prog, "uForm");
    uber_opt_loc = gl.GetUniformLocation(prog, "uOpt");
    uber_noise_loc = gl.GetUniformLocation(prog, "uNoise");
    uber_program = prog;
    Port_Log("GL: the combiner shader is one program (GMOR_UBERSHADER)");
}

void buildUberRecord(ShaderProgram* p, const CCFeatures& f) {
    if (!uber_program) gl_uber_build();
    p->opengl_program_id = uber_program;
    p->uber = true;
    int n = 0;
    // These are the indices bound in gl_uber_build: 0 for position, 1 and 2 for texture
    // coordinates, 3 for fog and 3 + k for input k, so aInput1 is 4. Unused ones are left out of
    // the list.
    p->attrib_locations[n++] = 0;
    for (int i = 0; i < 2; i++)
        if (f.used_textures[i]) p->attrib_locations[n++] = 1 + i;
    if (f.opt_fog) p->attrib_locations[n++] = 3;
    for (int k = 1; k <= f.num_inputs; k++) p->attrib_locations[n++] = 3 + k;
    // The single program takes frame count, noise scale and filter switches through its own packed
    // uniforms, so the per-program locations stay unused.
    p->frame_count_location = p->noise_scale_location = -1;
    p->three_point_filter_locations[0] = p->three_point_filter_locations[1] = -1;
    for (int cy = 0; cy < 2; cy++)
        for (int ch = 0; ch < 2; ch++) {
            // Rows run cycle 0 colour, cycle 0 alpha, cycle 1 colour, cycle 1 alpha.
            int e = cy * 2 + ch;
            for (int i = 0; i < 4; i++) p->cc[e][i] = f.c[cy][ch][i];
            p->form[e] = f.do_single[cy][ch] ? 1 : f.do_multiply[cy][ch] ? 2 : f.do_mix[cy][ch] ? 3 : 0;
        }
    p->opt[0] = int(p->shader_id1);
    // Bits 1 and 2 mark the textures in use and 4 marks three-point filtering. With both textures
    // and filtering the value is 7, and uberOptY raises it to 15 when only texture 0 has its
    // linear filter on.
    p->opt[1] = (f.used_textures[0] ? 1 : 0) | (f.used_textures[1] ? 2 : 0) |
                (p->shader_id1 & SHADER_OPT_THREE_POINT ? 4 : 0);
}

// Adds the live filter state to the fixed bits. Without bit 4 that state is left out, so changing
// it causes no push for such a key.
int uberOptY(const ShaderProgram* p) {
    int y = p->opt[1];
    if (y & 4) {
        if (gl_shared.current_textures_linear_filter[0]) y |= 8;
        if (gl_shared.current_textures_linear_filter[1]) y |= 16;
    }
    return y;
}

// Expects the record's program to be bound already.
void pushUniforms(ShaderProgram* p) {
    if (p->uber) {
        // Sends the 16 ints of cc as four ivec4. This is repeated on every load because another
        // record may have overwritten the shared program's uniforms.
        gl.Uniform4iv(uber_cc_loc, 4, &p->cc[0][0]);
        gl.Uniform4i(uber_form_loc, p->form[0], p->form[1], p->form[2], p->form[3]);
        p->pushed_opt_y = uberOptY(p);
        gl.Uniform4i(uber_opt_loc, p->opt[0], p->pushed_opt_y, int(gl_shared.frame_count), 0);
        gl.Uniform4f(uber_noise_loc, gl_shared.current_noise_scale, 0.0f, 0.0f, 0.0f);
        return;
    }
    if (p->frame_count_location >= 0) gl.Uniform1i(p->frame_count_location, int(gl_shared.frame_count));
    if (p->noise_scale_location >= 0) gl.Uniform1f(p->noise_scale_location, gl_shared.current_noise_scale);
    for (int i = 0; i < 2; i++) {
        // Remembered even without a location, so the record holds the state as of this load.
        p->pushed_filter[i] = gl_shared.current_textures_linear_filter[i];
        if (p->three_point_filter_locations[i] >= 0)
            gl.Uniform1i(p->three_point_filter_locations[i], p->pushed_filter[i]);
    }
}

}  // namespace

bool gl_link_shaders(GLuint prog, GLuint v, GLuint fr, char (&log)[1024]) {
    gl.AttachShader(prog, v);
    gl.AttachShader(prog, fr);
    gl.LinkProgram(prog);
    GLint ok = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
    // Leaves an empty string for the caller when the link succeeds.
    log[0] = 0;
    if (!ok) gl.GetProgramInfoLog(prog, sizeof log, nullptr, log);
    // A shader still attached would only be marked for deletion, so detaching first lets the
    // delete free it. This happens on failure as well, while prog itself is left to the caller.
    gl.DetachShader(prog, v);
    gl.DetachShader(prog, fr);
    gl.DeleteShader(v);
    gl.DeleteShader(fr);
    return ok != 0;
}

// Makes no GL calls; it only forgets records and names. Clearing uber_program is what makes the
// next buildUberRecord compile the program again.
void gl_shaders_reset(void) {
    shader_program_pool.clear();
    uber_program = 0;
    uber_cc_loc = uber_form_loc = uber_opt_loc = uber_noise_loc = -1;
}

void gl_push_filter_switches(void) {
    ShaderProgram* p = gl_shared.current_prg;
    if (!p) return;
    if (p->uber) {
        int y = uberOptY(p);
        if (y == p->pushed_opt_y) return;
        p->pushed_opt_y = y;
        // The uniform is written as a whole, so the key's options and the frame count go along
        // with the changed bits.
        gl.Uniform4i(uber_opt_loc, p->opt[0], y, int(gl_shared.frame_count), 0);
        return;
    }
    for (int i = 0; i < 2; i++) {
        int want = gl_shared.current_textures_linear_filter[i];
        if (p->three_point_filter_locations[i] < 0 || p->pushed_filter[i] == want) continue;
        p->pushed_filter[i] = want;
        gl.Uniform1i(p->three_point_filter_locations[i], want);
    }
}

// Undoes the enables of gl_load_shader and accepts null. Arrays of the old program that the next
// one does not use would otherwise stay enabled.
void gl_unload_shader(ShaderProgram* p) {
    if (!p) return;
    for (int i = 0; i < p->num_attribs; i++)
        if (p->attrib_locations[i] >= 0) gl.DisableVertexAttribArray(GLuint(p->attrib_locations[i]));
}

void gl_load_shader(ShaderProgram* p) {
    gl_shared.current_prg = p;
    // Must come before pushUniforms, whose writes go to the bound program.
    gl.UseProgram(p->opengl_program_id);
    // Attribute pointers name the buffer bound now: the one vertex stream.
    gl.BindBuffer(GL_ARRAY_BUFFER, gl_shared.vbo);
    // Counted in floats and advanced even for a missing attribute, since its data is still in the
    // vertex. Sizes 4, 2, 4 give byte offsets 0, 16 and 24 with a stride of 40.
    size_t off = 0;
    for (int i = 0; i < p->num_attribs; i++) {
        if (p->attrib_locations[i] >= 0) {
            GLuint loc = GLuint(p->attrib_locations[i]);
            gl.EnableVertexAttribArray(loc);
            gl.VertexAttribPointer(loc, p->attrib_sizes[i], GL_FLOAT, GL_FALSE, GLsizei(p->num_floats * 4),
                                   reinterpret_cast<const void*>(off * 4));
        }
        off += p->attrib_sizes[i];
    }
    pushUniforms(p);
}

ShaderProgram* gl_create_and_load_new_shader(u64 id0, u32 id1) {
    CCFeatures f;
    gfx_cc_get_features(id0, id1, &f);
    // Inserts the key or finds its existing record. An existing one is overwritten in place, so
    // pointers to it then show the new contents.
    ShaderProgram& p = shader_program_pool[{id0, id1}];
    p = ShaderProgram{};
    p.shader_id0 = id0;
    p.shader_id1 = id1;
    // The value-initialised record holds zeros, and 0 is a valid attribute location, so the slots
    // are marked absent explicitly.
    for (int& l : p.attrib_locations) l = -1;
    layoutOf(&p, f);
    if (gfx_opengl_facts().uber) buildUberRecord(&p, f);
    else buildGenerated(&p, f);
    gl_load_shader(&p);
    return &p;
}

// Only searches: null means the caller has to create the program, and a record that is found still
// has to be loaded.
ShaderProgram* gl_lookup_shader(u64 id0, u32 id1) {
    auto it = shader_program_pool.find({id0, id1});
    return it == shader_program_pool.end() ? nullptr : &it->second;
}
