// The OpenGL backend: start-up against the window's context, the cached GL
// state, textures and samplers, depth modes, streamed vertices, framebuffers
// with multisampling, the plain resolve, the frame-rate counter and the
// screenshot. Works on OpenGL 2.1 and later and OpenGL ES 3.0, compatibility
// and core profiles alike. The combiner programs are in gfx_opengl_shaders.cpp.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "port/fast3d/gfx_backend_shared.h"
#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/src/log.h"

// Every GL call in this backend goes through this table of entry points, which gfx_opengl_init
// fills. No function below that talks to GL may run before it.
GlApi gl;
// State used together with the shader code: the texture and filter of each tile, the last selected
// tile, the loaded program, the noise scale and the frame count. gfx_opengl_init resets it for a
// new context.
GlShared gl_shared;

namespace {

// Entry 0 is the window (fbo 0).
std::vector<GlFramebuffer> framebuffers;
// An index into framebuffers, not a GL name. Functions that bind another framebuffer for a while
// end with bindCurrent, which restores the binding from this index.
int current_framebuffer;

// The GL state cache. -1 (NaN for floats) means "unknown": the next setter calls GL.
struct GlCache {
    // Counted from 0, without GL_TEXTURE0 added.
    int active_unit;
    // The texture name bound on units 0 and 1. The type is wider than GLuint so that -1 can never
    // equal a real name.
    long long bound[2];
    int depth_test, depth_mask, depth_func, poly_offset;
    float offset_factor, offset_units;
    int blend, blend_modulate;
    int viewport[4], scissor[4];
} glc;

// What the backend last sent, kept through gl_cache_forget: the N64-style
// resolve puts these back from here. Asking the driver instead (glGet,
// glIsEnabled) makes a threaded driver drain its queue, every frame.
struct GlLive {
    // Seeded from the driver once in gfx_opengl_init, then updated only where a cached setter
    // really calls GL. Code that changes this state for a moment must call gl directly, or the
    // value to go back to is lost.
    int viewport[4];
    bool depth_test, blend;
} gl_live;

// Sampling parameters belong to the GL texture object, not to the unit, so gl_cache_forget leaves
// them alone. An entry loses its known flag only when its texture is deleted.
struct TexParams {
    GLint min_filter, mag_filter, wrap_s, wrap_t;
    float aniso;
    bool known;
};
// Both vectors are indexed by GL texture name and grow on demand in gl_params_of and gl_mips_of.
std::vector<TexParams> gl_tex_params;
std::vector<u8> gl_tex_has_mips;

// The vertex array stays 0 in a compatibility context, where the default one is used.
GLuint opengl_vbo, opengl_vao;
constexpr size_t kStreamBytes = 8u << 20;
// The first free byte of the stream buffer. The value kStreamBytes means full, or not allocated at
// this size, and makes the next draw allocate a new store.
size_t stream_vbo_off = kStreamBytes;

// The depth mask last requested through gfx_opengl_set_depth_mode. glc.depth_mask holds what GL
// has now, which differs while a depth clear forces writes on.
bool current_depth_mask;
FilteringMode current_filter_mode = FILTER_LINEAR;
float gl_max_anisotropy;
// Polygon offset factor and units for zmode 0xC00. Negative values pull the fragments toward the
// viewer, so a surface lying on another one passes the depth test.
float dec_bias_f = -4.0f, dec_bias_u = -8.0f;
bool dec_bias_read;

// What the context can do. It is worked out once in gfx_opengl_init and read afterwards in place
// of asking the driver.
GlFacts facts;
std::set<std::string> extensions;

int msaa_cap;               // 0 until first asked
u32 msaa_lowered_from;      // the last count lowered to the cap (logged once each)
int fb_side_cap;            // the driver's largest framebuffer side; 0 until first asked
bool fb_side_warned;
// Set once the driver refuses a multisampled texture attachment, and kept for the whole context,
// so later framebuffers go straight to renderbuffers.
bool msaa_texture_rejected;
// The single-sampled texture framebuffers that resolves and scaled copies go through.
struct Intermediate {
    // w and h are the size of the allocated storage, and 0 means there is none yet.
    GLuint fbo, tex;
    u32 w, h;
};
Intermediate resolve_tmp, window_tmp;
int window_samples = -1;    // sample buffers of the window, -1 until asked
// Forgets the N64-style resolve's programs and objects (a new context).
void viReset(void);

bool has_ext(const char* name) { return extensions.count(name) != 0; }

// Makes no GL call: it only marks the cached values unknown, so the next use of each setter is
// sent. It must follow any code that changed this state through gl directly, because a setter
// would otherwise skip a call that is needed. Texture parameters, mipmap flags and gl_live survive
// it.
void gl_cache_forget(void) {
    glc.active_unit = -1;
    glc.bound[0] = glc.bound[1] = -1;
    glc.depth_test = glc.depth_mask = glc.depth_func = glc.poly_offset = -1;
    glc.offset_factor = glc.offset_units = NAN;
    glc.blend = glc.blend_modulate = -1;
    for (int i = 0; i < 4; i++) glc.viewport[i] = glc.scissor[i] = -1;
}

// The cached value may be -1, which equals neither 0 nor 1, so an unknown state is always sent. An
// early return needs no update of gl_live, since the state has not changed.
void gl_enable(GLenum cap, int on, int* cached) {
    if (*cached == on) return;
    if (on) gl.Enable(cap);
    else gl.Disable(cap);
    *cached = on;
    if (cap == GL_DEPTH_TEST) gl_live.depth_test = on;
    else if (cap == GL_BLEND) gl_live.blend = on;
}

void gl_depth_mask(bool on) {
    if (glc.depth_mask == int(on)) return;
    gl.DepthMask(on ? GL_TRUE : GL_FALSE);
    glc.depth_mask = on;
}

// The factor and units are compared only while the offset is on. Going from an offset mode to a
// plain one and back to the same pair therefore costs two enable changes and no PolygonOffset
// call.
void gl_depth_func(GLenum func, bool offset, float factor, float units) {
    if (glc.depth_func != int(func)) {
        gl.DepthFunc(func);
        glc.depth_func = int(func);
    }
    gl_enable(GL_POLYGON_OFFSET_FILL, offset, &glc.poly_offset);
    // NaN never compares equal, so a forgotten pair is always sent.
    if (offset && !(glc.offset_factor == factor && glc.offset_units == units)) {
        gl.PolygonOffset(factor, units);
        glc.offset_factor = factor;
        glc.offset_units = units;
    }
}

void gl_active_unit(int unit) {
    if (glc.active_unit == unit) return;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    glc.active_unit = unit;
}

void gl_bind_texture(int unit, GLuint id) {
    // The unit is made active even if the texture is already bound there, because callers go on to
    // calls such as TexParameteri that act on the active unit's texture.
    gl_active_unit(unit);
    if (glc.bound[unit] == (long long)id) return;
    gl.BindTexture(GL_TEXTURE_2D, id);
    glc.bound[unit] = id;
}

// Growing the vector moves its storage, so a returned reference holds only until a later call with
// a larger name. New entries start with known false.
TexParams& gl_params_of(GLuint id) {
    if (id >= gl_tex_params.size()) gl_tex_params.resize(id + 256, TexParams{});
    return gl_tex_params[id];
}

// The flag is 1 when the mipmap levels of the texture match its current level 0.
u8& gl_mips_of(GLuint id) {
    if (id >= gl_tex_has_mips.size()) gl_tex_has_mips.resize(id + 64, 0);
    return gl_tex_has_mips[id];
}

// ---------------------------------------------------------------------------
// Start-up.

struct ProcSlot {
    // slot is the address of a function pointer inside gl, so one loop can fill pointers of
    // different types.
    const char* name;
    void** slot;
};

// Builds the name and the target from one word: GL_SLOT(Enable) gives "glEnable" and the address
// of gl.Enable, so the two cannot drift apart.
#define GL_SLOT(n) {"gl" #n, reinterpret_cast<void**>(&gl.n)}
// An entry the driver lacks is left null and logged, not treated as fatal. Calls to the optional
// ones, such as DepthRangef or TexImage2DMultisample, have to be guarded by the matching field of
// facts.
const ProcSlot kProcs[] = {
    GL_SLOT(GetString), GL_SLOT(GetStringi), GL_SLOT(GetIntegerv), GL_SLOT(GetFloatv), GL_SLOT(GetError),
    GL_SLOT(Enable), GL_SLOT(IsEnabled), GL_SLOT(Disable), GL_SLOT(Viewport), GL_SLOT(Scissor), GL_SLOT(BlendFunc),
    GL_SLOT(DepthFunc), GL_SLOT(DepthMask), GL_SLOT(DepthRange), GL_SLOT(DepthRangef),
    GL_SLOT(PolygonOffset), GL_SLOT(ClearColor), GL_SLOT(Clear), GL_SLOT(ColorMask), GL_SLOT(Flush),
    GL_SLOT(Finish), GL_SLOT(ReadPixels), GL_SLOT(PixelStorei), GL_SLOT(GenTextures),
    GL_SLOT(DeleteTextures), GL_SLOT(BindTexture), GL_SLOT(ActiveTexture), GL_SLOT(TexImage2D),
    GL_SLOT(TexParameteri), GL_SLOT(TexParameterf), GL_SLOT(GenerateMipmap),
    GL_SLOT(TexImage2DMultisample), GL_SLOT(GenBuffers), GL_SLOT(BindBuffer), GL_SLOT(BufferData),
    GL_SLOT(BufferSubData), GL_SLOT(GenVertexArrays), GL_SLOT(BindVertexArray),
    GL_SLOT(EnableVertexAttribArray), GL_SLOT(DisableVertexAttribArray), GL_SLOT(VertexAttribPointer),
    GL_SLOT(DrawArrays), GL_SLOT(CreateShader), GL_SLOT(ShaderSource), GL_SLOT(CompileShader),
    GL_SLOT(GetShaderiv), GL_SLOT(GetShaderInfoLog), GL_SLOT(CreateProgram), GL_SLOT(AttachShader),
    GL_SLOT(DetachShader), GL_SLOT(DeleteShader), GL_SLOT(LinkProgram), GL_SLOT(DeleteProgram), GL_SLOT(GetProgramiv),
    GL_SLOT(GetProgramInfoLog), GL_SLOT(UseProgram), GL_SLOT(GetAttribLocation),
    GL_SLOT(BindAttribLocation), GL_SLOT(GetUniformLocation), GL_SLOT(Uniform1i), GL_SLOT(Uniform1f), GL_SLOT(Uniform2f),
    GL_SLOT(Uniform4i), GL_SLOT(Uniform4iv), GL_SLOT(Uniform4f), GL_SLOT(GenFramebuffers),
    GL_SLOT(DeleteFramebuffers), GL_SLOT(BindFramebuffer), GL_SLOT(FramebufferRenderbuffer),
    GL_SLOT(FramebufferTexture2D), GL_SLOT(CheckFramebufferStatus), GL_SLOT(GenRenderbuffers),
    GL_SLOT(DeleteRenderbuffers), GL_SLOT(BindRenderbuffer), GL_SLOT(RenderbufferStorage),
    GL_SLOT(RenderbufferStorageMultisample), GL_SLOT(BlitFramebuffer), GL_SLOT(DebugMessageControl),
    GL_SLOT(DebugMessageCallback),
};
#undef GL_SLOT

// The framebuffer entry points of EXT_framebuffer_object and its two
// companions, put under the core names on a GL 2 driver without ARB_framebuffer_object.
const ProcSlot kExtFramebufferProcs[] = {
    {"glGenFramebuffersEXT", reinterpret_cast<void**>(&gl.GenFramebuffers)},
    {"glDeleteFramebuffersEXT", reinterpret_cast<void**>(&gl.DeleteFramebuffers)},
    {"glBindFramebufferEXT", reinterpret_cast<void**>(&gl.BindFramebuffer)},
    {"glGenRenderbuffersEXT", reinterpret_cast<void**>(&gl.GenRenderbuffers)},
    {"glDeleteRenderbuffersEXT", reinterpret_cast<void**>(&gl.DeleteRenderbuffers)},
    {"glBindRenderbufferEXT", reinterpret_cast<void**>(&gl.BindRenderbuffer)},
    {"glFramebufferRenderbufferEXT", reinterpret_cast<void**>(&gl.FramebufferRenderbuffer)},
    {"glFramebufferTexture2DEXT", reinterpret_cast<void**>(&gl.FramebufferTexture2D)},
    {"glCheckFramebufferStatusEXT", reinterpret_cast<void**>(&gl.CheckFramebufferStatus)},
    {"glRenderbufferStorageEXT", reinterpret_cast<void**>(&gl.RenderbufferStorage)},
    {"glRenderbufferStorageMultisampleEXT", reinterpret_cast<void**>(&gl.RenderbufferStorageMultisample)},
    {"glBlitFramebufferEXT", reinterpret_cast<void**>(&gl.BlitFramebuffer)},
};

void APIENTRY debugCallback(GLenum, GLenum, GLuint id, GLenum, GLsizei, const GLchar* message, const void*) {
    Port_Log("GL: (%05x) %s", id, message);
}

const char* glString(GLenum name) {
    const GLubyte* s = gl.GetString(name);
    return s ? reinterpret_cast<const char*>(s) : nullptr;
}

// Needs facts.major, so the version must be parsed first. From GL 3 on, names are read one by one,
// because core profiles no longer offer the single string. Storing whole names also keeps an
// extension from matching as the prefix of a longer one.
void readExtensions(void) {
    extensions.clear();
    if (facts.major >= 3) {
        GLint n = 0;
        gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
        for (GLint i = 0; i < n; i++) {
            const GLubyte* e = gl.GetStringi(GL_EXTENSIONS, GLuint(i));
            if (e) extensions.insert(reinterpret_cast<const char*>(e));
        }
        return;
    }
    const char* all = glString(GL_EXTENSIONS);
    if (!all) return;
    std::string s(all);
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find(' ', at);
        if (end == std::string::npos) end = s.size();
        // Two spaces in a row, or one at the end, give an empty piece, which is not stored.
        if (end > at) extensions.insert(s.substr(at, end - at));
        at = end + 1;
    }
}

// "4.5 (Compatibility Profile) Mesa", "OpenGL ES 3.2 Mesa": the first "d.d".
void parseVersion(const char* v, int* major, int* minor) {
    *major = *minor = 0;
    if (!v) return;
    for (const char* p = v; *p; p++)
        if (*p >= '0' && *p <= '9') {
            // Parsing starts at the first digit, so "OpenGL ES 3.2 Mesa" gives 3 and 2, and a GLSL
            // string "1.20" gives 1 and 20. A null string, or one without digits, leaves both at
            // 0.
            if (sscanf(p, "%d.%d", major, minor) >= 1) return;
        }
}

// Runs against the current context, and again for each new one. The order matters: entry points,
// then version, extensions and facts, then the objects and fixed state that depend on them. Last,
// the caches and lazily asked limits are reset, since values from an earlier context would make
// setters skip calls or reuse dead names.
void gfx_opengl_init(void) {
    for (const ProcSlot& p : kProcs) {
        *p.slot = gl_load_proc(p.name);
        if (!*p.slot) Port_Log("GL: could not find function: %s", p.name);
    }
    // Only these two are checked here, as a sign that the context gave out entry points at all.
    // Other missing functions were just logged above.
    if (!gl.GetString || !gl.Enable) Port_Fatal("Could not load OpenGL.\nReported SDL error: %s", SDL_GetError());

    facts = GlFacts{};
    int mask = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &mask);
    facts.core_profile = mask == SDL_GL_CONTEXT_PROFILE_CORE;
    facts.es = mask == SDL_GL_CONTEXT_PROFILE_ES;
    const char* version = glString(GL_VERSION);
    parseVersion(version, &facts.major, &facts.minor);
    readExtensions();
    int major = facts.major, minor = facts.minor;
    bool at_least_32 = major > 3 || (major == 3 && minor >= 2);
    // SDL2 answers with the profile asked for; a driver may grant a core
    // context for a compatibility request, and GL itself knows which it gave.
    if (!facts.es && at_least_32) {
        GLint granted = 0;
        gl.GetIntegerv(GL_CONTEXT_PROFILE_MASK, &granted);
        // If the driver sets neither bit, the answer from SDL stands.
        if (granted & GL_CONTEXT_CORE_PROFILE_BIT) facts.core_profile = true;
        else if (granted & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) facts.core_profile = false;
    }

    facts.depth_clamp = has_ext("GL_ARB_depth_clamp") || has_ext("GL_EXT_depth_clamp") ||
                        has_ext("GL_NV_depth_clamp") || (!facts.es && at_least_32);
    facts.mirror_clamp_ext =
        has_ext("GL_ARB_texture_mirror_clamp_to_edge") || has_ext("GL_EXT_texture_mirror_clamp_to_edge");
    bool arb_fbo = has_ext("GL_ARB_framebuffer_object");
    bool ext_fbo = has_ext("GL_EXT_framebuffer_object") && has_ext("GL_EXT_framebuffer_blit") &&
                   has_ext("GL_EXT_framebuffer_multisample");
    // Only desktop GL 2 without the ARB extension gets here. The names already carry their EXT
    // suffix, so they are looked up directly and not through gl_load_proc, and they replace what
    // the first loop stored.
    if (!facts.es && major == 2 && !arb_fbo && ext_fbo)
        for (const ProcSlot& p : kExtFramebufferProcs) *p.slot = SDL_GL_GetProcAddress(p.name);
    facts.multisample_textures = has_ext("GL_ARB_texture_multisample") || (!facts.es && at_least_32) ||
                                 (facts.es && (major > 3 || (major == 3 && minor >= 1)));
    // DepthRangef takes floats and comes from OpenGL ES. Desktop GL has it from 4.1 or through the
    // compatibility extension, and other contexts use DepthRange with doubles.
    facts.depth_range_f = facts.es || major > 4 || (major == 4 && minor >= 1) || has_ext("GL_ARB_ES2_compatibility");
    facts.khr_debug = has_ext("GL_KHR_debug") || (!facts.es && (major > 4 || (major == 4 && minor >= 3))) ||
                      (facts.es && major == 3 && minor >= 2);

    if (getenv("GMOR_DEBUG_GL") && facts.khr_debug) {
        gl.Enable(GL_DEBUG_OUTPUT);
        // Switches on every message first. The call after it silences two ids, and in the opposite
        // order this one would switch them back on.
        gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        // Buffer placement notices, one per draw on some drivers.
        const GLuint quiet[2] = {0x20061, 0x20071};
        gl.DebugMessageControl(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, GL_DONT_CARE, 2, quiet, GL_FALSE);
        gl.DebugMessageCallback(debugCallback, nullptr);
    }

    const char* vendor = glString(GL_VENDOR);
    const char* renderer = glString(GL_RENDERER);
    Port_Log("GL: version: %s", version ? version : "unknown");
    Port_Log("GL: vendor: %s", vendor ? vendor : "unknown");
    Port_Log("GL: renderer: %s", renderer ? renderer : "unknown");
    if (renderer)
        for (const char* soft : {"GDI Generic", "llvmpipe", "softpipe", "Microsoft Basic Render"})
            if (strstr(renderer, soft)) {
                Port_Log("GL: WARNING: '%s' is a SOFTWARE renderer - no GPU driver is serving OpenGL", renderer);
                break;
            }
    const char* glsl = glString(GL_SHADING_LANGUAGE_VERSION);
    Port_Log("GL: GLSL version: %s", glsl ? glsl : "unknown");
    Port_Log("GL: ARB_framebuffer_object: %s", arb_fbo ? "yes" : "no");
    Port_Log("GL: ARB_depth_clamp: %s", facts.depth_clamp ? "yes" : "no");
    Port_Log("GL: ARB_texture_mirror_clamp_to_edge: %s", facts.mirror_clamp_ext ? "yes" : "no");

    // Version 2.0 is refused as well as 1.x, and so is a version string that could not be parsed,
    // because it reads as 0.0.
    if (major < 2 || (major == 2 && minor == 0))
        Port_Fatal("Could not load OpenGL 2.1.\nReported version: %d.%d (%s)", major, minor,
                   version ? version : "unknown");
    if (!facts.es && major == 2 && !has_ext("GL_EXT_gpu_shader4")) {
        int gmaj = 0, gmin = 0;
        parseVersion(glsl, &gmaj, &gmin);
        // "1.20" becomes 1 * 100 + 20 = 120 and is logged, while "1.30" becomes 130 and is not.
        // This only warns: the start-up goes on.
        if (!glsl || gmaj * 100 + gmin <= 120) Port_Log("GL: GLSL 1.30 may be unsupported");
    }

    if (!gfx_framebuffers_enabled) {
        Port_Log("GL: framebuffer effects disabled by user");
    } else {
        // ES needs version 3, desktop GL 3 always qualifies, and desktop GL 2 needs the ARB
        // extension or the full set of EXT ones.
        facts.framebuffer_object = facts.es ? major >= 3 : major >= 3 ? true : (arb_fbo || ext_fbo);
        if (!facts.framebuffer_object) {
            Port_Log("GL: GL_ARB_framebuffer_object unsupported, framebuffer effects disabled");
            // Clearing the shared switch sends the framebuffer functions below down their early
            // returns, so none of them calls an entry point that may be null.
            gfx_framebuffers_enabled = false;
        }
    }

    bool at_least_44 = major > 4 || (major == 4 && minor >= 4);
    // The conditional takes the whole test on its left: the extension, or desktop GL 4.4 and
    // later. Elsewhere a mirrored clamp falls back to plain mirroring, which looks the same up to
    // one repeat beyond the texture.
    facts.mirror_clamp = facts.mirror_clamp_ext || (!facts.es && at_least_44) ? GL_MIRROR_CLAMP_TO_EDGE
                                                                                : GL_MIRRORED_REPEAT;

    facts.glsl_version = gl_glsl_version_for(major, minor, facts.core_profile, facts.es, facts.glsl_version_str);
    Port_Log("GL: using GLSL version %s", facts.glsl_version_str);

    const char* uber = getenv("GMOR_UBERSHADER");
    // Off unless the variable starts with '1' and the GLSL version is at least 130. A lower
    // version is logged and generated shaders are used.
    facts.uber = false;
    if (uber && uber[0] == '1') {
        if (facts.glsl_version < 130)
            Port_Log("GL: GLSL %s cannot run the combiner shader, generating shaders instead",
                     facts.glsl_version_str);
        else facts.uber = true;
    }

    gl.GenBuffers(1, &opengl_vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, opengl_vbo);
    // Core profiles refuse vertex attributes and draws without a bound vertex array, so one is
    // created and left bound for the life of the context.
    if (facts.core_profile || facts.es) {
        Port_Log("GL: using core profile or ES, watch out for errors");
        gl.GenVertexArrays(1, &opengl_vao);
        gl.BindVertexArray(opengl_vao);
    }
    // Marks the buffer full: it has no storage yet, so the first draw must allocate it.
    stream_vbo_off = kStreamBytes;

    if (facts.depth_clamp) gl.Enable(GL_DEPTH_CLAMP);
    // Just short of 1: the far plane stays inside the 24-bit depth buffer.
    const double far = 1.0 - 1.0 / double(1 << 21);
    // The far value is 1 - 2^-21, about 0.9999995, which is some 8 steps below the top of a 24-bit
    // buffer.
    if (facts.depth_range_f) gl.DepthRangef(0.0f, float(far));
    else gl.DepthRange(0.0, far);
    gl.DepthFunc(GL_LEQUAL);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Draws are always scissored; the clears and resolves lift it for themselves.
    gl.Enable(GL_SCISSOR_TEST);
    // Face culling is never switched on: the interpreter culls for itself.
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    // All false, which matches the depth test and blending just disabled. The viewport is then
    // read from the driver once, so there is a value to restore even before the first viewport
    // call.
    gl_live = GlLive{};
    gl.GetIntegerv(GL_VIEWPORT, gl_live.viewport);

    // Slot 0 stands for the window: its fbo of 0 is GL's default framebuffer. Its size stays 0
    // until gfx_opengl_update_framebuffer_parameters is called for it.
    framebuffers.assign(1, GlFramebuffer{});
    current_framebuffer = 0;
    current_filter_mode = FILTER_LINEAR;
    current_depth_mask = true;  // as a new context has it
    gl_max_anisotropy = 0.0f;
    gl_tex_params.clear();
    gl_tex_has_mips.clear();
    msaa_cap = 0;
    msaa_lowered_from = 0;
    fb_side_cap = 0;
    fb_side_warned = false;
    msaa_texture_rejected = false;
    resolve_tmp = window_tmp = Intermediate{};
    window_samples = -1;
    viReset();
    gl_shared = GlShared{};
    gl_shared.vbo = opengl_vbo;
    gl_shaders_reset();
    // The set-up above called GL directly, so the cache starts as unknown.
    gl_cache_forget();
}

// ---------------------------------------------------------------------------
// Cached setters and textures.

void gfx_opengl_set_viewport(int x, int y, int w, int h) {
    // After gl_cache_forget all four fields are -1. No real width is negative, so the next call is
    // always sent.
    if (glc.viewport[0] == x && glc.viewport[1] == y && glc.viewport[2] == w && glc.viewport[3] == h) return;
    gl.Viewport(x, y, w, h);
    glc.viewport[0] = x, glc.viewport[1] = y, glc.viewport[2] = w, glc.viewport[3] = h;
    for (int i = 0; i < 4; i++) gl_live.viewport[i] = glc.viewport[i];
}

void gfx_opengl_set_scissor(int x, int y, int w, int h) {
    if (glc.scissor[0] == x && glc.scissor[1] == y && glc.scissor[2] == w && glc.scissor[3] == h) return;
    gl.Scissor(x, y, w, h);
    glc.scissor[0] = x, glc.scissor[1] = y, glc.scissor[2] = w, glc.scissor[3] = h;
}

// The blend function is tracked apart from the enable and is sent even while blending is off, so
// the factors are already right when it comes on. Modulate multiplies what is in the framebuffer
// by the source colour; otherwise it is ordinary alpha blending.
void gfx_opengl_set_use_alpha(bool use_alpha, bool modulate) {
    gl_enable(GL_BLEND, use_alpha, &glc.blend);
    if (glc.blend_modulate == int(modulate)) return;
    if (modulate) gl.BlendFunc(GL_DST_COLOR, GL_ZERO);
    else gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glc.blend_modulate = modulate;
}

u32 gfx_opengl_new_texture(void) {
    GLuint id = 0;
    gl.GenTextures(1, &id);
    return id;
}

// tile is also the texture unit, 0 or 1. The choice is recorded because gfx_opengl_upload_texture
// and gfx_opengl_set_sampler_parameters find their texture through it, so a texture must be
// selected before either is called.
void gfx_opengl_select_texture(int tile, u32 id, bool linear) {
    gl_bind_texture(tile, id);
    gl_shared.current_texture_ids[tile] = id;
    gl_shared.current_textures_linear_filter[tile] = linear;
    gl_shared.last_selected_tile = tile;
    gl_push_filter_switches();
}

// Returns the level to apply, or 0 for none, and never a value from 0 to 1. The driver's limit is
// read the first time a setting above 1 is seen; an error or a limit below 1 is stored as 1, which
// stands for unsupported.
float gfx_opengl_anisotropy(void) {
    if (gfx_anisotropy <= 1) return 0.0f;
    if (gl_max_anisotropy == 0.0f) {
        GLfloat m = 0.0f;
        gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m);
        gl_max_anisotropy = gl.GetError() == GL_NO_ERROR && m >= 1.0f ? m : 1.0f;
        // Asked once per start: said once.
        if (gl_max_anisotropy <= 1.0f)
            Port_Log("GL: no anisotropic filtering on this driver; anisotropy = %u is not applied", gfx_anisotropy);
    }
    // With a driver limit of 16 and a setting of 8 the result is 8; with a limit of 4 it is 4;
    // with a limit of 1 it is 0.
    float a = std::min(gl_max_anisotropy, float(gfx_anisotropy));
    return a > 1.0f ? a : 0.0f;
}

// Writes to the texture of the last selected tile, relying on gfx_opengl_select_texture having
// bound it there. Only the active unit is set here.
void gfx_opengl_upload_texture(const u8* rgba, u32 width, u32 height) {
    GLuint id = gl_shared.current_texture_ids[gl_shared.last_selected_tile];
    gl_active_unit(gl_shared.last_selected_tile);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The new level 0 makes older mipmap levels stale, so the flag is cleared before they are
    // built again. Without anisotropy they are not built, and the sampler set-up makes them later
    // if it needs them.
    gl_mips_of(id) = 0;
    if (gfx_opengl_anisotropy() > 1.0f) {
        gl.GenerateMipmap(GL_TEXTURE_2D);
        gl_mips_of(id) = 1;
    }
}

// Only the two low bits count: 1 mirrors, 2 clamps and 3 does both. The last depends on the
// driver, through facts.mirror_clamp.
GLint wrapOf(u32 bits) {
    switch (bits & 3) {
    case 1: return GL_MIRRORED_REPEAT;
    case 2: return GL_CLAMP_TO_EDGE;
    case 3: return GLint(facts.mirror_clamp);
    default: return GL_REPEAT;
    }
}

void gfx_opengl_set_sampler_parameters(int tile, bool linear, u32 cms, u32 cmt) {
    GLuint id = gl_shared.current_texture_ids[tile];
    // The game's own request is what the shader switches get below, while the GL filter is linear
    // only if the global filter mode is linear too.
    bool lin = linear && current_filter_mode == FILTER_LINEAR;
    if (tile == 0 || tile == 1) {
        gl_shared.current_textures_linear_filter[tile] = linear;
        gl_push_filter_switches();
    }
    // The parameter calls below act on the texture bound to the active unit, so this must come
    // before them.
    gl_bind_texture(tile, id);
    float aniso = gfx_opengl_anisotropy();
    GLint minf, magf;
    if (lin && aniso > 1.0f) {
        minf = GL_LINEAR_MIPMAP_LINEAR, magf = GL_LINEAR;
        // A texture uploaded while anisotropy was off has only level 0. With a mipmapping filter
        // it would be incomplete and sample as black, so the levels are built now.
        if (!gl_mips_of(id)) {
            gl.GenerateMipmap(GL_TEXTURE_2D);
            gl_mips_of(id) = 1;
        }
    } else if (lin) {
        minf = magf = GL_LINEAR;
    } else {
        minf = magf = GL_NEAREST;
    }
    // Anisotropy only where the driver can, and only on the mipmapped linear
    // filter: a driver may filter a nearest texture anisotropically, blurring
    // what the game asked to be sampled point by point. 1.0 resets a texture
    // that had more.
    float apply = lin && aniso > 1.0f ? aniso : (gl_max_anisotropy > 1.0f ? 1.0f : 0.0f);
    TexParams& p = gl_params_of(id);
    // -1 matches no GL constant and no real level, so the first use of a texture sends all of its
    // filters and wraps.
    if (!p.known) p = TexParams{-1, -1, -1, -1, -1.0f, true};
    // An apply of 0 means the parameter is not touched, because the driver lacks it or was never
    // asked about it. With a limit of 16 and a setting of 8, a linear texture gets 8 and a nearest
    // one gets 1.
    if (apply > 0.0f && p.aniso != apply) {
        gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, apply);
        p.aniso = apply;
    }
    GLint ws = wrapOf(cms), wt = wrapOf(cmt);
    if (p.min_filter != minf) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, p.min_filter = minf);
    if (p.mag_filter != magf) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, p.mag_filter = magf);
    if (p.wrap_s != ws) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, p.wrap_s = ws);
    if (p.wrap_t != wt) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, p.wrap_t = wt);
}

// GL may give the same name to a later texture, so everything stored under it is dropped. GL also
// unbinds a deleted texture, so a unit that held it becomes unknown; otherwise binding the reused
// name would be skipped.
void gfx_opengl_delete_texture(u32 id) {
    gl.DeleteTextures(1, &id);
    gl_mips_of(id) = 0;
    gl_params_of(id).known = false;
    for (long long& b : glc.bound)
        if (b == (long long)id) b = -1;
}

// Changes no texture by itself. The mode takes effect for each texture at its next
// gfx_opengl_set_sampler_parameters call.
void gfx_opengl_set_texture_filter(FilteringMode mode) { current_filter_mode = mode; }

void gfx_opengl_set_depth_mode(bool test, bool update, bool compare, bool source_prim, u16 zmode) {
    if (!dec_bias_read) {
        // The environment is read on the first call only. "-2,-6" sets both values, "-2" sets only
        // the factor, and text that is not a number keeps the defaults.
        dec_bias_read = true;
        if (const char* s = getenv("GMOR_DEC_ZBIAS")) {
            float f, u;
            int n = sscanf(s, "%f,%f", &f, &u);
            if (n >= 1) dec_bias_f = f;
            if (n >= 2) dec_bias_u = u;
        }
    }
    // With the depth test off GL writes no depth either, so the mask and function need no change.
    // current_depth_mask keeps its earlier value.
    if (!test) {
        gl_enable(GL_DEPTH_TEST, 0, &glc.depth_test);
        return;
    }
    gl_enable(GL_DEPTH_TEST, 1, &glc.depth_test);
    gl_depth_mask(update);
    current_depth_mask = update;
    // The test stays enabled with GL_ALWAYS because disabling it would also stop depth writes,
    // which update may still ask for.
    if (!compare) {
        gl_depth_func(GL_ALWAYS, false, 0.0f, 0.0f);
        return;
    }
    switch (zmode) {
    case 0x400: gl_depth_func(GL_LEQUAL, false, 0.0f, 0.0f); break;
    case 0xC00: gl_depth_func(GL_LEQUAL, true, dec_bias_f, dec_bias_u); break;
    // With GL_LESS a second surface at exactly the same depth loses. When the depth comes from the
    // primitive, equal depths are expected to pass, so GL_LEQUAL is used.
    default: gl_depth_func(source_prim ? GL_LEQUAL : GL_LESS, false, 0.0f, 0.0f); break;
    }
}

// ---------------------------------------------------------------------------
// Vertices.

void gfx_opengl_draw_triangles(float* buf, size_t len, size_t tris) {
    if (tris == 0) return;
    // len counts floats and the stride follows from the batch: 54 floats for 2 triangles are 216
    // bytes over 6 vertices, so 36 bytes each. It must agree with the layout of the loaded
    // program.
    size_t bytes = len * 4, verts = 3 * tris, stride = bytes / verts;
    // Fewer bytes than vertices gives a stride of 0, which would divide by zero below.
    if (stride == 0) return;
    gl.BindBuffer(GL_ARRAY_BUFFER, opengl_vbo);
    // A batch larger than the stream buffer gets a store of exactly its own size. That store is
    // not kStreamBytes long, so the offset is then set to full and the next draw allocates the
    // normal one again.
    if (bytes > kStreamBytes) {
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), buf, GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(verts));
        stream_vbo_off = kStreamBytes;
        return;
    }
    // Rounds the offset up to a whole vertex of this stride, since the previous batch may have had
    // another one. At offset 100 with a stride of 36, first is 3 and the data goes to byte 108.
    size_t first = (stream_vbo_off + stride - 1) / stride;
    if (first * stride + bytes > kStreamBytes) {
        // Orphan the store: the driver keeps the old one for draws in flight.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(kStreamBytes), nullptr, GL_STREAM_DRAW);
        first = 0;
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(first * stride), GLsizeiptr(bytes), buf);
    // The attribute pointers start at byte 0 with the program's stride, so a
    // draw from an aligned offset starts at a whole vertex.
    gl.DrawArrays(GL_TRIANGLES, GLint(first), GLsizei(verts));
    // Bytes before this offset may still be read by queued draws, so later batches are only added
    // after it until the store is replaced.
    stream_vbo_off = first * stride + bytes;
}

// Replaces the whole store with one block of vertices, from which gfx_opengl_draw_uploaded then
// draws ranges. A call to gfx_opengl_draw_triangles in between would replace the store again,
// because the offset is left at full.
void gfx_opengl_upload_vertices(const float* data, size_t floats) {
    gl.BindBuffer(GL_ARRAY_BUFFER, opengl_vbo);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(floats * 4), data, GL_STREAM_DRAW);
    stream_vbo_off = kStreamBytes;
}

// first is a vertex index in the stride of the loaded program, not a float or triangle index.
// Nothing is bound here: the buffer and attribute pointers must already be in place.
void gfx_opengl_draw_uploaded(size_t first, size_t tris) {
    if (tris) gl.DrawArrays(GL_TRIANGLES, GLint(first), GLsizei(3 * tris));
}

// ---------------------------------------------------------------------------
// Frames and framebuffers.

void gfx_opengl_start_frame(void) {
    gl_shared.frame_count++;
    // Code outside the backend may have touched GL between frames, so nothing from the last one is
    // assumed.
    gl_cache_forget();
}

void gfx_opengl_end_frame(void) { gl.Flush(); }

// Returns an index that stays valid, since entries are only ever added until the next start-up.
// With framebuffers disabled an entry is still made, with no GL objects, so callers get a usable
// id. The colour buffer has no storage until gfx_opengl_update_framebuffer_parameters gives it
// one.
int gfx_opengl_create_framebuffer(void) {
    GlFramebuffer fb{};
    if (gfx_framebuffers_enabled) {
        gl.GenRenderbuffers(1, &fb.clrbuf_msaa);
        gl.GenRenderbuffers(1, &fb.rbo);
        gl.BindRenderbuffer(GL_RENDERBUFFER, fb.rbo);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.GenFramebuffers(1, &fb.fbo);
    }
    framebuffers.push_back(fb);
    return int(framebuffers.size() - 1);
}

// Also undoes separate read and draw bindings, because GL_FRAMEBUFFER sets both.
void bindCurrent(void) { gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[current_framebuffer].fbo); }

// Gives a framebuffer storage that fits the request, and does little when nothing changed. The
// size, sample count and depth recorded at the end are what was really allocated, so they can be
// lower than asked. The framebuffer being drawn to is bound again on the way out.
void gfx_opengl_update_framebuffer_parameters(int id, u32 width, u32 height, u32 msaa, bool has_depth) {
    if (id < 0 || size_t(id) >= framebuffers.size()) return;
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    if (msaa == 0) msaa = 1;
    GlFramebuffer& fb = framebuffers[id];
    if (!gfx_framebuffers_enabled) {
        // The size is recorded even without framebuffer support, because the counter and the
        // screenshot read the window's size from entry 0.
        fb.width = width, fb.height = height, fb.msaa_level = msaa, fb.has_depth_buffer = false;
        return;
    }
    // The window's storage belongs to the window system, so only its description is updated.
    if (id == 0) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        fb.width = width, fb.height = height, fb.msaa_level = msaa, fb.has_depth_buffer = has_depth;
        bindCurrent();
        return;
    }
    // A side the driver cannot allocate would leave the framebuffer without
    // storage and every frame black: it is cut to the driver's largest.
    if (fb_side_cap == 0) {
        GLint side = 0, tex = 0;
        gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &side);
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
        // Framebuffers may be backed by renderbuffers or by textures, so the smaller limit holds:
        // 16384 and 8192 give 8192. If the driver answers neither query, no limit is applied.
        if (tex > 0 && (side <= 0 || tex < side)) side = tex;
        fb_side_cap = side > 0 ? side : INT32_MAX;
    }
    if (width > u32(fb_side_cap) || height > u32(fb_side_cap)) {
        if (!fb_side_warned)
            Port_Log("GL: a %ux%u framebuffer is beyond the driver's largest side, %d; cut to it", width, height,
                     fb_side_cap);
        fb_side_warned = true;
        if (width > u32(fb_side_cap)) width = u32(fb_side_cap);
        if (height > u32(fb_side_cap)) height = u32(fb_side_cap);
    }
    // Repeats only when the driver rejects a multisampled framebuffer. The first rejection of a
    // texture retries the same count with a renderbuffer, and each later one halves the count. At
    // 1 sample nothing is checked, so the loop ends.
    for (;;) {
        if (msaa > 1) {
            if (msaa_cap == 0) {
                GLint maxs = 1, maxt = 0;
                gl.GetIntegerv(GL_MAX_SAMPLES, &maxs);
                if (facts.multisample_textures) {
                    gl.GetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxt);
                    // The N64-style resolve needs the colour samples in a texture, whose limit may
                    // be below that of renderbuffers; the lower one is used for both.
                    if (maxt > 0 && maxt < maxs) maxs = maxt;
                }
                msaa_cap = maxs < 1 ? 1 : maxs;
                Port_Log("GL: up to %dx MSAA", msaa_cap);
            }
            const u32 asked = msaa;
            while (msaa > 1 && msaa > u32(msaa_cap)) msaa /= 2;
            // Halving keeps the usual powers of two: 8 asked with a cap of 6 becomes 4. A count is
            // logged when it differs from the last one lowered, so repeated calls with the same
            // setting stay quiet.
            if (msaa != asked && asked != msaa_lowered_from) {
                Port_Log("GL: %ux MSAA is beyond the driver's %dx; using %ux", asked, msaa_cap, msaa);
                msaa_lowered_from = asked;
            }
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
        bool changed = false;
        // A texture is used only when the N64-style resolve needs it: its shader reads single
        // samples, which a renderbuffer does not allow.
        bool want_texture = msaa > 1 && gfx_n64_aa && facts.multisample_textures && !msaa_texture_rejected;
        // A new framebuffer, or one just rejected, has width 0. The request is at least 1, so this
        // is then false and everything is allocated.
        bool same_size = fb.width == width && fb.height == height && fb.msaa_level == msaa;
        if (want_texture) {
            if (!fb.msaa_is_texture || !same_size) {
                if (!fb.clrtex_msaa) gl.GenTextures(1, &fb.clrtex_msaa);
                // The multisample target has its own binding on each unit, so the 2D bindings held
                // in glc stay true.
                gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, fb.clrtex_msaa);
                // The final GL_TRUE asks for fixed sample positions. GL requires that when a
                // multisampled texture shares a framebuffer with a renderbuffer, as it does here
                // with the depth buffer.
                gl.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(msaa), GL_RGB8, GLsizei(width),
                                         GLsizei(height), GL_TRUE);
                gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                                        fb.clrtex_msaa, 0);
                fb.msaa_is_texture = true;
                changed = true;
            }
        } else if (fb.msaa_is_texture || !same_size || fb.width == 0) {
            // Reached when the colour was a texture until now, or the size or sample count
            // changed.
            gl.BindRenderbuffer(GL_RENDERBUFFER, fb.clrbuf_msaa);
            if (msaa > 1)
                gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(msaa), GL_RGB8, GLsizei(width),
                                                  GLsizei(height));
            else gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, GLsizei(width), GLsizei(height));
            gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fb.clrbuf_msaa);
            // The renderbuffer has just taken over the attachment, so the texture is no longer in
            // use and its memory can go.
            if (fb.clrtex_msaa) {
                gl.DeleteTextures(1, &fb.clrtex_msaa);
                fb.clrtex_msaa = 0;
            }
            fb.msaa_is_texture = false;
            changed = true;
        }
        if (has_depth) {
            // Depth must have the same sample count as the colour, or the framebuffer is
            // incomplete. If only the kind of colour storage changed, the existing depth storage
            // still fits and is kept.
            if (!same_size || !fb.has_depth_buffer) {
                gl.BindRenderbuffer(GL_RENDERBUFFER, fb.rbo);
                if (msaa > 1)
                    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(msaa), GL_DEPTH24_STENCIL8,
                                                      GLsizei(width), GLsizei(height));
                else gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
                gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
                changed = true;
            }
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fb.rbo);
        } else if (fb.has_depth_buffer) {
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        fb.width = width, fb.height = height, fb.msaa_level = msaa, fb.has_depth_buffer = has_depth;
        if (msaa > 1 && changed) {
            GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
            if (status != GL_FRAMEBUFFER_COMPLETE) {
                // Force reallocation on the retry.
                fb.width = 0;
                fb.has_depth_buffer = false;
                if (fb.msaa_is_texture) {
                    Port_Log("GL: %ux MSAA texture framebuffer rejected (0x%x), N64 AA falls back to the plain resolve",
                             msaa, status);
                    // The retry then finds want_texture false and takes the renderbuffer path with
                    // the same sample count.
                    msaa_texture_rejected = true;
                    continue;
                }
                Port_Log("GL: %ux MSAA framebuffer rejected (0x%x), trying %ux", msaa, status, msaa / 2);
                // Lowering the cap makes other framebuffers, and later calls, start from the count
                // that is left instead of failing again.
                msaa_cap = int(msaa / 2) < 1 ? 1 : int(msaa / 2);
                msaa /= 2;
                continue;
            }
        }
        break;
    }
    bindCurrent();
}

// Returns false and leaves the binding alone when framebuffers are disabled or the id is out of
// range. The noise scale is stored as its reciprocal, so 2 becomes 0.5, and 0 keeps the previous
// value instead of dividing by zero.
bool gfx_opengl_start_draw_to_framebuffer(int id, float noise_scale) {
    if (!gfx_framebuffers_enabled || id < 0 || size_t(id) >= framebuffers.size()) return false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[id].fbo);
    current_framebuffer = id;
    if (noise_scale != 0.0f) gl_shared.current_noise_scale = 1.0f / noise_scale;
    return true;
}

void gfx_opengl_clear_framebuffer(bool color, bool depth) {
    // The scissor would limit the clear to the last rectangle.
    gl.Disable(GL_SCISSOR_TEST);
    GLbitfield bits = 0;
    if (color) {
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // glClear obeys the depth mask, so with writes off the depth buffer would keep its old
        // contents. The requested mask is put back after the clear.
        gl_depth_mask(true);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits) gl.Clear(bits);
    if (depth) gl_depth_mask(current_depth_mask);
    gl.Enable(GL_SCISSOR_TEST);
}

// A single-sampled RGB8 texture framebuffer of w x h, made on first use.
void intermediateOf(Intermediate& t, u32 w, u32 h) {
    if (!t.fbo) {
        gl.GenFramebuffers(1, &t.fbo);
        gl.GenTextures(1, &t.tex);
    }
    // Storage is made again only when the size changes. This leaves t.fbo bound and no 2D texture
    // on the active unit, so callers have to rebind the framebuffer and forget the cache.
    if (t.w != w || t.h != h) {
        gl.BindTexture(GL_TEXTURE_2D, t.tex);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, GLsizei(w), GLsizei(h), 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
        t.w = w, t.h = h;
    }
}

// Copies read_fbo's (0, 0, sw, sh) to (x0, 0, x1, y1) of dst_fbo.
void gl_blit_to(GLuint read_fbo, GLuint dst_fbo, u32 sw, u32 sh, int x0, int x1, int y1, GLenum filter) {
    if (window_samples < 0) {
        // Asked once: the window's sample buffers do not change while it lives.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLint samples = 0;
        gl.GetIntegerv(GL_SAMPLE_BUFFERS, &samples);
        window_samples = 0;
        if (samples > 0) {
            gl.GetIntegerv(GL_SAMPLES, &samples);
            window_samples = samples;
            Port_Log("GL: the window is multisampled (%d samples, a driver antialiasing override?); scaled frames "
                     "reach it through a plain texture",
                     samples);
        }
    }
    // GL refuses a blit that scales when either side is multisampled. A 640 x 480 source for a
    // 1440 x 1080 area of such a window is therefore scaled into window_tmp first and then copied
    // at equal size.
    bool scaled = u32(x1 - x0) != sw || u32(y1) != sh;
    if (dst_fbo == 0 && window_samples > 0 && scaled) {
        intermediateOf(window_tmp, u32(x1 - x0), u32(y1));
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, window_tmp.fbo);
        gl.BlitFramebuffer(0, 0, GLint(sw), GLint(sh), 0, 0, x1 - x0, y1, GL_COLOR_BUFFER_BIT, filter);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, window_tmp.fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Both rectangles have the same size here, so the copy only shifts the picture right by
        // x0, and the filter has no effect.
        gl.BlitFramebuffer(0, 0, x1 - x0, y1, x0, 0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return;
    }
    // Blits obey the scissor test of the draw framebuffer, so callers must have switched it off.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst_fbo);
    gl.BlitFramebuffer(0, 0, GLint(sw), GLint(sh), x0, 0, x1, y1, GL_COLOR_BUFFER_BIT, filter);
}

// Where a resolve lands in x: the present rectangle on the window, else the whole framebuffer.
void destSpan(int dst, const GlFramebuffer& d, int* x0, int* x1) {
    *x0 = 0, *x1 = int(d.width);
    // A present rectangle at x 240 with a width of 1440 gives the span 240 to 1680. Only x is
    // limited; the height always fills the destination.
    if (dst == 0 && g_GfxPresentW > 0) *x0 = g_GfxPresentX, *x1 = g_GfxPresentX + g_GfxPresentW;
}

// Copies the colour of src to dst, merging samples and scaling as needed. Invalid ids return
// before any state is changed. Depth is not copied.
void gfx_opengl_resolve_msaa_color_buffer(int dst, int src) {
    if (!gfx_framebuffers_enabled) return;
    if (dst < 0 || src < 0 || size_t(dst) >= framebuffers.size() || size_t(src) >= framebuffers.size()) return;
    gl.Disable(GL_SCISSOR_TEST);
    const GlFramebuffer& d = framebuffers[dst];
    const GlFramebuffer& s = framebuffers[src];
    int x0, x1;
    destSpan(dst, d, &x0, &x1);
    GLuint read = s.fbo;
    // A multisampled source goes straight across only to an offscreen framebuffer of the same
    // size. For the window it always passes through resolve_tmp, since the present rectangle may
    // scale or shift it.
    if (s.msaa_level > 1 && !(dst != 0 && d.width == s.width && d.height == s.height)) {
        // A multisampled source resolves only unscaled; go through a plain copy.
        intermediateOf(resolve_tmp, s.width, s.height);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_tmp.fbo);
        gl.BlitFramebuffer(0, 0, GLint(s.width), GLint(s.height), 0, 0, GLint(s.width), GLint(s.height),
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        read = resolve_tmp.fbo;
    }
    gl_blit_to(read, d.fbo, s.width, s.height, x0, x1, int(d.height), GL_NEAREST);
    // The blits left other framebuffers bound and the intermediate may have unbound a texture, so
    // binding, scissor test and cache are all put right before returning.
    bindCurrent();
    gl.Enable(GL_SCISSOR_TEST);
    gl_cache_forget();
}


// ---------------------------------------------------------------------------
// N64-style anti-aliasing: the console's video interface blended pixels on
// polygon edges with their neighbours and left solid interiors sharp. A
// coverage pass measures per pixel how far its samples disagree; a blend pass
// moves low-coverage pixels toward their 3 x 3 average.

struct ViResolve {
    GLuint prog[2];  // 0 coverage, 1 blend
    // Stays set until viReset, so an unsupported feature or a shader that does not compile is
    // tried and logged once, not on every frame.
    bool failed;
    // GL ignores a uniform set at location -1, so a name the shader compiler dropped does no harm.
    GLint u_src[2] = {-1, -1}, u_samples = -1, u_size = -1, u_strength = -1;
    GLuint vao, vbo;
    GLuint tex[2], fbo[2];
    u32 w, h;
    bool ready;
} vi;

// Forgets the names without deleting them. They belonged to the previous context, and the same
// numbers may now name other objects.
void viReset(void) { vi = ViResolve{}; }

// Compiles one shader; 0 (the error logged) when it fails.
GLuint viShader(GLenum kind, const std::string& text, bool fragment) {
    GLuint sh = gl.CreateShader(kind);
    const char* src = text.c_str();
    gl.ShaderSource(sh, 1, &src, nullptr);
    gl.CompileShader(sh);
    GLint ok = 0;
    gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok) return sh;
    char log[1024] = {0};
    gl.GetShaderInfoLog(sh, sizeof log, nullptr, log);
    if (fragment) Port_Log("N64 AA fragment shader: %s\n%s", log, src);
    else Port_Log("N64 AA vertex shader: %s", log);
    gl.DeleteShader(sh);
    return 0;
}

// Returns a linked program, or 0 after logging. If the fragment shader fails, the vertex shader
// already made is deleted here.
GLuint viCompile(const std::string& vs, const std::string& fs) {
    GLuint v = viShader(GL_VERTEX_SHADER, vs, false);
    if (!v) return 0;
    GLuint f = viShader(GL_FRAGMENT_SHADER, fs, true);
    if (!f) {
        gl.DeleteShader(v);
        return 0;
    }
    GLuint p = gl.CreateProgram();
    // The location must be bound before linking to have an effect. From GLSL 1.30 on this step is
    // left out.
    if (facts.glsl_version <= 129) gl.BindAttribLocation(p, 0, "aPos");
    char log[1024];
    if (gl_link_shaders(p, v, f, log)) return p;
    Port_Log("N64 AA link: %s", log);
    gl.DeleteProgram(p);
    return 0;
}

// The backend's own vertex array (core and ES) and buffer back in place.
void restoreVertexState(void) {
    // Must match the choice in gfx_opengl_init: the backend's own vertex array for core and ES,
    // the default one for compatibility contexts.
    if (facts.core_profile || facts.es) gl.BindVertexArray(opengl_vao);
    else gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, opengl_vbo);
}

// Builds everything on first use and returns whether the resolve can run. The texture storage is
// left to gfx_opengl_resolve_n64_aa, which knows the size.
bool viInit(void) {
    if (vi.ready) return true;
    if (vi.failed) return false;
    bool vaos = facts.major >= 3 || has_ext("GL_ARB_vertex_array_object");
    if (facts.es || !facts.multisample_textures || !vaos) {
        Port_Log("N64 AA: multisample textures / VAOs unavailable on this GL - plain MSAA resolve instead");
        vi.failed = true;
        return false;
    }
    char head[96];
    // The version line must come first in a GLSL source, so this head goes in front of all three
    // shader texts.
    snprintf(head, sizeof head, "#version %s\n#extension GL_ARB_texture_multisample : enable\n",
             facts.glsl_version_str);
    std::string vs = std::string(head) + vi_vert_glsl;
    vi.prog[0] = viCompile(vs, std::string(head) + vi_coverage_frag_glsl);
    vi.prog[1] = viCompile(vs, std::string(head) + vi_blend_frag_glsl);
    // Both programs are needed, so if one fails the other is deleted and the feature is given up.
    if (!vi.prog[0] || !vi.prog[1]) {
        for (GLuint& p : vi.prog)
            if (p) gl.DeleteProgram(p), p = 0;
        vi.failed = true;
        return false;
    }
    vi.u_src[0] = gl.GetUniformLocation(vi.prog[0], "uSrc");
    vi.u_samples = gl.GetUniformLocation(vi.prog[0], "uSamples");
    vi.u_src[1] = gl.GetUniformLocation(vi.prog[1], "uTex");
    vi.u_size = gl.GetUniformLocation(vi.prog[1], "uSize");
    vi.u_strength = gl.GetUniformLocation(vi.prog[1], "uStrength");

    // One triangle over the whole viewport.
    const float tri[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    gl.GenVertexArrays(1, &vi.vao);
    gl.BindVertexArray(vi.vao);
    gl.GenBuffers(1, &vi.vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vi.vbo);
    // The corners are (-1,-1), (3,-1) and (-1,3). The point (1,1) lies on the long edge, so the
    // whole -1 to 1 square is covered without a seam between two triangles.
    gl.BufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
    // The location is taken from the coverage program and used for both, which share one vertex
    // shader text.
    GLint loc = gl.GetAttribLocation(vi.prog[0], "aPos");
    GLuint at = loc < 0 ? 0 : GLuint(loc);
    gl.EnableVertexAttribArray(at);
    gl.VertexAttribPointer(at, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    restoreVertexState();

    gl.GenTextures(2, vi.tex);
    gl.GenFramebuffers(2, vi.fbo);
    for (int i = 0; i < 2; i++) {
        gl.BindTexture(GL_TEXTURE_2D, vi.tex[i]);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Reads beyond the border repeat the edge pixel instead of wrapping to the opposite side
        // of the picture.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // No source has size 0, so the first resolve allocates the textures.
    vi.w = vi.h = 0;
    vi.ready = true;
    Port_Log("N64 AA: VI resolve ready");
    return true;
}

void gfx_opengl_resolve_n64_aa(int dst, int src) {
    if (!gfx_framebuffers_enabled || src < 1 || dst < 0) return;
    if (size_t(dst) >= framebuffers.size() || size_t(src) >= framebuffers.size()) return;
    const GlFramebuffer& s = framebuffers[src];
    // viInit comes last in the test, so programs are built only once a source with a multisampled
    // texture exists. In all other cases the plain resolve does the job.
    if (!(s.msaa_level > 1 && s.msaa_is_texture && viInit())) {
        gfx_opengl_resolve_msaa_color_buffer(dst, src);
        return;
    }
    // The state put back afterwards is the backend's own record: the scissor
    // test is on outside clears and resolves, face culling never is.
    if (gl_live.depth_test) gl.Disable(GL_DEPTH_TEST);
    // These calls go to gl and not through the cached setters, which would overwrite gl_live and
    // lose the state to return to.
    if (gl_live.blend) gl.Disable(GL_BLEND);
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_FALSE);
    gl.ActiveTexture(GL_TEXTURE0);

    // Both textures follow the size of the source, not of the destination. Scaling is left to the
    // final blit.
    if (vi.w != s.width || vi.h != s.height) {
        for (int i = 0; i < 2; i++) {
            gl.BindTexture(GL_TEXTURE_2D, vi.tex[i]);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(s.width), GLsizei(s.height), 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, nullptr);
            gl.BindFramebuffer(GL_FRAMEBUFFER, vi.fbo[i]);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, vi.tex[i], 0);
        }
        vi.w = s.width, vi.h = s.height;
    }
    gl.Viewport(0, 0, GLsizei(s.width), GLsizei(s.height));

    gl.BindVertexArray(vi.vao);
    // The first pass reads the multisampled texture and writes tex[0]. The second reads tex[0] and
    // writes tex[1], because a texture must not be read while it is being drawn to.
    gl.BindFramebuffer(GL_FRAMEBUFFER, vi.fbo[0]);
    gl.UseProgram(vi.prog[0]);
    gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, s.clrtex_msaa);
    gl.Uniform1i(vi.u_src[0], 0);
    gl.Uniform1i(vi.u_samples, GLint(s.msaa_level));
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);

    gl.BindFramebuffer(GL_FRAMEBUFFER, vi.fbo[1]);
    gl.BindTexture(GL_TEXTURE_2D, vi.tex[0]);
    gl.UseProgram(vi.prog[1]);
    gl.Uniform1i(vi.u_src[1], 0);
    gl.Uniform2f(vi.u_size, float(s.width), float(s.height));
    gl.Uniform1f(vi.u_strength, gfx_vi_switches().strength);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);

    const GlFramebuffer& d = framebuffers[dst];
    int x0, x1;
    destSpan(dst, d, &x0, &x1);
    // The scissor test is still off here, as gl_blit_to requires.
    gl_blit_to(vi.fbo[1], d.fbo, s.width, s.height, x0, x1, int(d.height),
               gfx_vi_switches().soft ? GL_LINEAR : GL_NEAREST);

    bindCurrent();
    restoreVertexState();
    // Unit 0 is still active and is the only one used above, so only the texture of tile 0 has to
    // be bound again. After that the last selected unit becomes active.
    gl.BindTexture(GL_TEXTURE_2D, gl_shared.current_texture_ids[0]);
    gl.ActiveTexture(GL_TEXTURE0 + gl_shared.last_selected_tile);
    // Comes after restoreVertexState, so attribute state set from here on goes to the backend's
    // vertex array and not to vi.vao.
    if (gl_shared.current_prg) gl_load_shader(gl_shared.current_prg);
    gl.Viewport(gl_live.viewport[0], gl_live.viewport[1], gl_live.viewport[2], gl_live.viewport[3]);
    if (gl_live.depth_test) gl.Enable(GL_DEPTH_TEST);
    if (gl_live.blend) gl.Enable(GL_BLEND);
    gl.Enable(GL_SCISSOR_TEST);
    gl.DepthMask(current_depth_mask ? GL_TRUE : GL_FALSE);
    // What was restored bypassed the cache, so the setters start again from unknown.
    gl_cache_forget();
}

// Draws with scissored clears alone, so it needs no shader, texture or vertex buffer and leaves
// those untouched. The origin is at the bottom left, hence the positions counted down from h.
void gfx_opengl_draw_counter(int value) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Enable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    int h = int(framebuffers.empty() ? u32(glc.viewport[3]) : framebuffers[0].height);
    // The size of one digit cell in pixels: 1 below a height of 480, 2 at 480 and 4 at 1080.
    int s = h < 480 ? 1 : h / 240;
    char digits[16];
    int n = gfx_counter_digits(value, digits);
    // The black box leaves one cell around the digits. Each digit is 3 x 5 cells with a gap of
    // one, so two digits at height 1080 give a box of 36 x 28 pixels at (8, 1044).
    gl.Scissor(2 * s, h - 9 * s, (4 * n + 1) * s, 7 * s);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ClearColor(1.0f, 1.0f, 0.2f, 1.0f);
    for (int k = 0; k < n; k++) {
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++) {
                if (!gfx_counter_lit(digits[k], row, col)) continue;
                // Row 0 is the top of a digit, so y falls as row grows. At height 1080 the first
                // cell of the first digit is at (12, 1064).
                gl.Scissor(3 * s + 4 * s * k + col * s, h - 4 * s - row * s, s, s);
                gl.Clear(GL_COLOR_BUFFER_BIT);
            }
    }
    bindCurrent();
    // The scissor rectangle was changed directly, so the next gfx_opengl_set_scissor must not be
    // skipped.
    gl_cache_forget();
}

// Reads the window, not the framebuffer being drawn to. If no framebuffer entry exists yet, the
// cached viewport gives the size, and a size that is not positive writes no file.
void gfx_opengl_screenshot(const char* path) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    int w = framebuffers.empty() ? glc.viewport[2] : int(framebuffers[0].width);
    int h = framebuffers.empty() ? glc.viewport[3] : int(framebuffers[0].height);
    if (w > 0 && h > 0) {
        std::vector<u8> px(size_t(w) * h * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL returns the bottom row first, so the pixels are handed on upside down.
        gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        gfx_write_screenshot(path, px.data(), u32(w), u32(h), "GL: ");
    }
    bindCurrent();
}

}  // namespace

// Tries the plain name, then the ARB and EXT forms, and returns null if none is found. Some
// platforms return a pointer even for a function the driver lacks, so whether a feature may be
// used is decided by facts, not by this result.
void* gl_load_proc(const char* name) {
    void* p = SDL_GL_GetProcAddress(name);
    if (p) return p;
    std::string n = std::string(name) + "ARB";
    p = SDL_GL_GetProcAddress(n.c_str());
    if (p) return p;
    n = std::string(name) + "EXT";
    return SDL_GL_GetProcAddress(n.c_str());
}

// Returns the number and writes the text for the #version line. Core 3.2 gives "150 core" and core
// 4.6 gives "460 core"; ES is always "300 es" and compatibility always "130", even on GL 2.1.
int gl_glsl_version_for(int major, int minor, bool core, bool es, char out[16]) {
    int v;
    if (es) {
        v = 300;
        snprintf(out, 16, "%d es", v);
    } else if (core) {
        v = major == 3 && minor == 2 ? 150 : major * 100 + minor * 10;
        snprintf(out, 16, "%d core", v);
    } else {
        v = 130;
        snprintf(out, 16, "%d", v);
    }
    return v;
}

const GlFacts& gfx_opengl_facts(void) { return facts; }

// Returns null for an id out of range. The pointer is good only until the next
// gfx_opengl_create_framebuffer, which may move the vector's storage.
const GlFramebuffer* gfx_opengl_framebuffer(int id) {
    return id >= 0 && size_t(id) < framebuffers.size() ? &framebuffers[id] : nullptr;
}

// The functions are matched to the members of GfxRenderingAPI by position alone, so the order must
// follow that struct. Two neighbours with the same signature could be swapped without a compile
// error.
GfxRenderingAPI gfx_opengl_api = {
    gl_unload_shader,
    gl_load_shader,
    gl_create_and_load_new_shader,
    gl_lookup_shader,
    gfx_opengl_new_texture,
    gfx_opengl_select_texture,
    gfx_opengl_upload_texture,
    gfx_opengl_set_sampler_parameters,
    gfx_opengl_set_depth_mode,
    gfx_opengl_set_viewport,
    gfx_opengl_set_scissor,
    gfx_opengl_set_use_alpha,
    gfx_opengl_draw_triangles,
    gfx_opengl_init,
    gfx_opengl_start_frame,
    gfx_opengl_end_frame,
    gfx_opengl_create_framebuffer,
    gfx_opengl_update_framebuffer_parameters,
    gfx_opengl_start_draw_to_framebuffer,
    gfx_opengl_clear_framebuffer,
    gfx_opengl_resolve_msaa_color_buffer,
    gfx_opengl_delete_texture,
    gfx_opengl_set_texture_filter,
    gfx_opengl_resolve_n64_aa,
    gfx_opengl_upload_vertices,
    gfx_opengl_draw_uploaded,
    gfx_opengl_draw_counter,
    gfx_opengl_screenshot,
};
