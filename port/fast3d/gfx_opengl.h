// The OpenGL backend: its table, the GL entry points it calls, and the state
// the backend's two files (drawing and combiner programs) share. Everything
// here lives on the host main thread with the window's context current.
#pragma once
#include <GL/glcorearb.h>

#include <map>
#include <utility>

#include "port/fast3d/gfx_api.h"
#include "types.h"

extern GfxRenderingAPI gfx_opengl_api;

// Every GL entry point the backend uses, loaded once by gfx_opengl_init
// through gl_load_proc. All GL calls of the backend go through this table, so
// a test may put a counting function in a slot.
struct GlApi {
    PFNGLGETSTRINGPROC GetString;
    PFNGLGETSTRINGIPROC GetStringi;
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLGETFLOATVPROC GetFloatv;
    PFNGLGETERRORPROC GetError;
    PFNGLENABLEPROC Enable;
    PFNGLISENABLEDPROC IsEnabled;
    PFNGLDISABLEPROC Disable;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLSCISSORPROC Scissor;
    PFNGLBLENDFUNCPROC BlendFunc;
    PFNGLDEPTHFUNCPROC DepthFunc;
    PFNGLDEPTHMASKPROC DepthMask;
    PFNGLDEPTHRANGEPROC DepthRange;
    PFNGLDEPTHRANGEFPROC DepthRangef;
    PFNGLPOLYGONOFFSETPROC PolygonOffset;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCLEARPROC Clear;
    PFNGLCOLORMASKPROC ColorMask;
    PFNGLFLUSHPROC Flush;
    PFNGLFINISHPROC Finish;
    PFNGLREADPIXELSPROC ReadPixels;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLTEXPARAMETERFPROC TexParameterf;
    PFNGLGENERATEMIPMAPPROC GenerateMipmap;
    PFNGLTEXIMAGE2DMULTISAMPLEPROC TexImage2DMultisample;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLBUFFERSUBDATAPROC BufferSubData;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLDETACHSHADERPROC DetachShader;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETATTRIBLOCATIONPROC GetAttribLocation;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM1FPROC Uniform1f;
    PFNGLUNIFORM2FPROC Uniform2f;
    PFNGLUNIFORM4IPROC Uniform4i;
    PFNGLUNIFORM4IVPROC Uniform4iv;
    PFNGLUNIFORM4FPROC Uniform4f;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLDEBUGMESSAGECONTROLPROC DebugMessageControl;
    PFNGLDEBUGMESSAGECALLBACKPROC DebugMessageCallback;
};
extern GlApi gl;

// The driver's entry point for a GL function: the name itself, else the name
// with "ARB", else with "EXT"; null when none resolves.
void* gl_load_proc(const char* name);

// What gfx_opengl_init found out about the context. Every "the driver has it"
// decision comes from the version and the extension strings, never from a
// resolved pointer (some loaders answer any name).
struct GlFacts {
    int major, minor;
    bool core_profile, es;
    bool depth_clamp;
    bool mirror_clamp_ext;      // ARB_ or EXT_texture_mirror_clamp_to_edge offered
    GLenum mirror_clamp;        // wrap mode for mirror-and-clamp
    bool framebuffer_object;    // ARB_framebuffer_object or its core equivalent
    bool multisample_textures;
    bool depth_range_f;
    bool khr_debug;
    int glsl_version;
    char glsl_version_str[16];
    bool uber;                  // the single combiner program is in use
};
const GlFacts& gfx_opengl_facts(void);

// GLSL version of a context: ES 300 ("300 es"); core major * 100 + minor * 10
// ("%d core"), 3.2 being 150; compatibility 130 ("130").
int gl_glsl_version_for(int major, int minor, bool core, bool es, char out[16]);

// The window entry (index 0) and the off-screen framebuffers.
struct GlFramebuffer {
    u32 width, height;
    bool has_depth_buffer;
    u32 msaa_level;  // samples; 1 single-sampled
    GLuint fbo, clrbuf_msaa, rbo, clrtex_msaa;
    bool msaa_is_texture;
};
// The framebuffer entry of an id (null when there is none), for tests.
const GlFramebuffer* gfx_opengl_framebuffer(int fb_id);

// A combiner program (generated or a record of the single program).
struct ShaderProgram {
    GLuint opengl_program_id;
    u8 num_floats;
    int attrib_locations[16];
    u8 attrib_sizes[16];
    u8 num_attribs;
    int frame_count_location, noise_scale_location;
    int three_point_filter_locations[2];
    bool uber;
    int cc[4][4];
    int form[4];
    int opt[2];
    // Last three-point switches pushed, so unchanged ones are not pushed again.
    int pushed_filter[2];
    int pushed_opt_y;
    u64 shader_id0;
    u32 shader_id1;
};

// Shared between the backend's files.
struct GlShared {
    u32 frame_count;
    float current_noise_scale = 1.0f;
    u32 current_texture_ids[2];
    bool current_textures_linear_filter[2];
    int last_selected_tile;
    ShaderProgram* current_prg;
    GLuint vbo;  // the one vertex buffer the attribute pointers refer to
};
extern GlShared gl_shared;

// The combiner programs (gfx_opengl_shaders.cpp).
void gl_shaders_reset(void);
void gl_unload_shader(ShaderProgram* prg);
void gl_load_shader(ShaderProgram* prg);
ShaderProgram* gl_create_and_load_new_shader(u64 shader_id0, u32 shader_id1);
ShaderProgram* gl_lookup_shader(u64 shader_id0, u32 shader_id1);
// Pushes the three-point switches of the current program when they changed.
void gl_push_filter_switches(void);
// Links the two shaders into prog (attribute bindings already made) and
// frees them; false, with the driver's log, when the link fails.
bool gl_link_shaders(GLuint prog, GLuint v, GLuint fr, char (&log)[1024]);
// The embedded GLSL of the single program (made by the build from one file).
extern const char combiner_vert_glsl[];
extern const char combiner_frag_glsl[];
