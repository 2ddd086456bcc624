// The renderer's state: one record, g_gfx, holding the emulated RSP and RDP,
// the interpreter's bookkeeping, the batch, the combiner cache and the frame
// state; and the internal calls between the renderer's files. State persists
// across tasks and frames (only the frame start resets what the backend must
// be sent again); gfx_reset_state puts everything back as at program start.
#pragma once
#include <pthread.h>
#include <sys/mman.h>

#include <cmath>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "port/fast3d/gfx_api.h"
#include "port/fast3d/gfx_interp.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_tex.h"
#include "types.h"

struct RGBA {
    u8 r, g, b, a;
};

// N64 320 x 240 coordinates (y downwards) in the RDP; framebuffer pixels (y up)
// once adjusted for the backend.
struct XYWidthHeight {
    s16 x, y;
    u32 width, height;
    bool operator==(const XYWidthHeight&) const = default;
};

struct LoadedVertex {
    float x, y, z, w;  // clip space; z after the draw-distance remap
    float u, v;        // s10.5 units after scaling, before the tile offset
    RGBA color;        // alpha: vertex alpha, or the fog factor with fog on
    u8 clip_rej;       // 1 left, 2 right, 4 below, 8 above, 16 in front of near
    u8 wide;           // x squeezed for widescreen
    s16 slot;          // interpolation matrix slot, -1 none
    float ox, oy, oz;  // object-space position as read
    float zoff;        // viewport depth offset in effect
};

enum : u32 {
    G_ZBUFFER = 0x1,
    G_CULL_FRONT = 0x200,
    G_CULL_BACK = 0x400,
    G_FOG = 0x10000,
    G_LIGHTING = 0x20000,
    G_TEXTURE_GEN = 0x40000,
    G_TEXTURE_GEN_LINEAR = 0x80000,
};

enum { kMtxStackSize = 18, kDlStackSize = 18, kMaxVertices = 64 };

struct RSP {
    float modelview_matrix_stack[kMtxStackSize][4][4];
    u8 modelview_matrix_stack_size;  // 1..18; the top is entry size - 1
    float MP_matrix[4][4];           // modelview top x P_matrix, always
    float P_matrix[4][4];
    struct {
        u8 col[3];
        s8 dir[3];
    } lights[8];
    u8 num_lights;  // directional lights; entry num_lights is the ambient light
    float lights_coeffs[7][3];
    s8 lookat[2][3];
    float lookat_coeffs[2][3];
    bool lights_changed;
    u32 geometry_mode;
    s16 fog_mul, fog_offset;
    struct {
        u16 s, t;
    } texture_scaling_factor;
    u8 texture_tile;
    LoadedVertex loaded_vertices[kMaxVertices];
    float obj_a, obj_d, obj_x, obj_y, obj_base_x, obj_base_y;  // S2DEX2 2D matrix
};

struct TextureTile {
    u8 fmt, siz, cms, cmt, shifts, shiftt;
    u16 uls, ult, lrs, lrt;  // 10.2 fixed point
    u16 tmem;                // TMEM word address
    u32 line_size_bytes;
    u8 palette;
};

struct LoadedTexture {
    const u8* addr;
    u32 size_bytes, full_line_size_bytes, line_size_bytes;
};

struct RDP {
    u16 palette[256];
    u32 palette_sum;
    struct {
        const u8* addr;
        u8 fmt, siz;
        u32 width;
    } texture_to_load;
    TextureTile texture_tile[8];
    LoadedTexture loaded_texture[512];  // by TMEM word address
    bool textures_changed[2];
    u32 other_mode_l, other_mode_h;
    u64 combine_mode;
    RGBA env_color, prim_color, fog_color, fill_color, blend_color;
    u8 prim_lod_fraction;
    u16 prim_depth;
    XYWidthHeight viewport, scissor;
    bool viewport_or_scissor_changed;
    const u8* z_buf_address;
    const u8* color_image_address;
    u32 rdphalf_1;
};

// What was last sent to the backend.
struct RenderingState {
    bool depth_test, depth_update, depth_compare, depth_source_prim;
    u16 zmode;
    bool alpha_blend;
    XYWidthHeight viewport, scissor;
    ShaderProgram* shader_program;
    u32 textures[2];
    bool linear[2];
    u8 cms[2], cmt[2];
    u32 bound_w[2], bound_h[2];  // decoded size of the bound texture, 0 none
};

struct ColorCombiner {
    u64 shader_id0;
    u32 shader_id1;
    bool used_textures[2];
    ShaderProgram* prg;
    // Per channel (0 colour, 1 alpha) the N64 source of inputs 1..7: 3 prim,
    // 4 shade, 5 env, 10 prim alpha, 11 shade alpha, 12 env alpha, 13 LOD
    // fraction, 14 prim LOD fraction; 0 none.
    u8 shader_input_mapping[2][7];
    // Inputs the vertex carries: the longer of the two channels' mappings.
    u8 num_inputs;
};

struct FarRemap {
    float fog, da, db;
};

// Why a batch was sent; counted per reason for the GMOR_GFXLOG lines.
enum FlushReason : u8 {
    FLUSH_OTHER,
    FLUSH_VIEWPORT,
    FLUSH_SCISSOR,
    FLUSH_DEPTH,
    FLUSH_BLEND,
    FLUSH_SHADER,
    FLUSH_TEXTURE,
    FLUSH_SAMPLER,
    FLUSH_FULL,
    FLUSH_SKY,
    FLUSH_RECT_FULL,
    FLUSH_FILL,
    FLUSH_UCODE,
    FLUSH_COLOUR_IMAGE,
    FLUSH_END,
    FLUSH_REASON_COUNT,
};
extern const char* const gfx_flush_reason_names[FLUSH_REASON_COUNT];

struct GfxStats {
    u32 tris, fills, texrects, s2, dls, tasks, cmds;
};

// Environment switches, read once (on first use after a reset).
struct GfxEnv {
    bool read;
    int dldump;            // present number whose lists are dumped; -1 none
    bool gfxlog;           // GMOR_GFXLOG set
    bool texdump;          // GMOR_TEXDUMP set
    std::string shot;      // ",3,10," for GMOR_SHOT=3,10; empty when unset
    bool exit_after_set;   // GMOR_EXIT_AFTER set to a number
    u32 exit_after;
};

enum { kVboFloats = 24576, kMaxBatchTris = 256, kFlushSlots = 24 };
// A task ends after this many commands: a list that loops (a G_DL or
// G_BRANCH_Z cycle) must not hang the host main thread.
enum : u32 { kTaskCommandBudget = 4000000 };

// A zeroed byte buffer of its own anonymous mapping, whose pages the system
// supplies as they are first written: nothing is touched up front. The
// texture decoder writes only what each texture needs; filling all 16 MB at
// start cost a tenth of a second of page faults on a virtual machine.
class ZeroedBytes {
public:
    ZeroedBytes() = default;
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;
    ~ZeroedBytes() { release(); }
    // n zero bytes in place of what was held.
    void allocate(size_t n) {
        void* p = n ? mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : nullptr;
        if (p == MAP_FAILED) throw std::bad_alloc();
        release();
        p_ = static_cast<u8*>(p);
        n_ = n;
    }
    u8* data() { return p_; }
    size_t size() const { return n_; }

private:
    void release() {
        if (p_) munmap(p_, n_);
        p_ = nullptr;
        n_ = 0;
    }
    u8* p_ = nullptr;
    size_t n_ = 0;
};

struct GfxState {
    RSP rsp;
    RDP rdp;
    const u8* segment_base[16];  // null = unset
    bool s2dex;
    bool unknown_reported[256];   // shared by both command sets
    bool bad_address_reported[256];
    bool budget_reported;
    bool rect_unscaled;
    bool dl_dumping;
    int dl_depth;  // return-stack depth of the running task (for the dump)
    int dl_dumped_vtx;
    GfxStats stats;
    float vp_z_offset;
    bool vp_mirror_x = false;  // the viewport's x scale is negative: x is negated after projection
    FarRemap far;

    // Frame and backend. Every backend call goes through rapi: the
    // interpolation recorder replaces it while a frame is recorded.
    GfxRenderingAPI* rapi;
    GfxWindowManagerAPI* wapi;
    int game_fb;
    u32 window_width, window_height, fb_width, fb_height;
    float wide_k = 1.0f;
    bool vp_wide;
    bool frame_started, frame_color_cleared;
    RenderingState rendering_state;
    FilteringMode texture_filter_mode = FILTER_LINEAR;
    ZeroedBytes tex_upload_buffer;
    GfxTexState tex;  // texture cache and sky maps

    // Batch.
    float buf_vbo[kVboFloats];
    size_t buf_vbo_len, buf_vbo_num_tris;
    float emit_zprim = NAN;  // primitive depth while emitting, NaN otherwise
    bool emitting_rect;

    FlushReason flush_why = FLUSH_OTHER;
    FlushReason flush_whys[kFlushSlots];
    u32 flush_used;  // slots of flush_whys in use, in order of first use
    u32 flush_counts[kFlushSlots];
    u32 flush_frames;

    // Combiners.
    std::map<ColorCombinerKey, ColorCombiner> color_combiner_pool;
    ColorCombinerKey last_cc_key;
    ColorCombiner* last_cc;
    bool cc_input7_reported;

    // Frames per second.
    u32 fps_frames;
    u64 fps_since;
    bool fps_started;
    u32 fps_shown;

    // Interpolation recording of the current frame (the recorder reads it).
    bool recording;
    GfxInterpState interp;  // recorded frames and the presenter's working data

    GfxEnv env;
    pthread_t main_thread;
    // How GMOR_EXIT_AFTER ends the program; tests replace it.
    void (*exit_fn)(int status);
};

extern GfxState g_gfx;
inline RSP& rsp = g_gfx.rsp;
inline RDP& rdp = g_gfx.rdp;
inline GfxRenderingAPI*& gfx_rapi = g_gfx.rapi;
inline GfxWindowManagerAPI*& gfx_wapi = g_gfx.wapi;

// Everything back as at program start, the calling thread as the renderer's
// thread, the environment to be read again; the backend tables are dropped.
void gfx_reset_state(void);
// Stops the program when called off the renderer's thread.
void gfx_assert_main_thread(const char* entry);
const GfxEnv& gfx_env(void);

// Interpreter (gfx_dl.cpp).
const u8* seg_addr(u32 w1);
// seg_addr of a command's target that must hold `size` readable bytes; null
// (and a warning once per opcode) when it lies outside the memory image.
const u8* gfx_target(u32 w1, u32 size, u8 opcode);
// True when [p, p + n) lies in RAM or in this program's own image.
bool gfx_readable(const void* p, size_t n);

// Matrices, vertices, lighting, fog (gfx_xform.cpp).
void gfx_matrix_mul(float res[4][4], const float a[4][4], const float b[4][4]);
void calculate_normal_dir(const s8* dir, const float mv[4][4], float* coeffs);
FarRemap far_remap(const float p[4][4]);
void gfx_sp_matrix(u8 params, const u8* mtx);
void gfx_sp_pop_matrix(u32 count);
void gfx_sp_vertex(size_t n_vertices, size_t dest_index, const u8* vtx);

// Draw state and combiner (gfx_draw_state.cpp).
u64 gfx_pack_combine_mode(u32 w0, u32 w1);
ColorCombiner* gfx_lookup_or_create_color_combiner(const ColorCombinerKey& key);
ColorCombiner* prepare_draw(bool use_fog_ok, bool* use_alpha_out, bool* use_fog_out,
                            bool* texture_edge_out);

// Frame lifecycle and batch (gfx_frame.cpp).
void gfx_set_flush_reason(FlushReason why);
void gfx_flush(void);
void flush_log_frame(void);
void apply_viewport_and_scissor(void);
void update_framebuffer_sizes(void);
void gfx_frame_open(void);

// Triangles and vertex emission (gfx_tri.cpp).
void gfx_sp_tri1(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx);
void emit_vertex(const LoadedVertex* v, ColorCombiner* comb, bool use_alpha, bool use_fog,
                 float* tex_w, float* tex_h, bool linear);

// Textures (gfx_tex.cpp).
void gfx_dp_load_tlut(u8 tile, u32 high_index);
void gfx_dp_load_block(u32 w0, u32 w1);
void gfx_dp_load_tile(u32 w0, u32 w1);
void gfx_dp_set_tile(u32 w0, u32 w1);
void gfx_prepare_textures(ColorCombiner* comb);
void gfx_texture_cache_clear(void);

// Interpolation recording (gfx_interp.cpp), called only while g_gfx.recording.
void interp_frame_start(void);
void interp_frame_end(void);
// The current matrix slot ends; projection_load: a G_MTX loaded or changed P.
void interp_slot_end(bool projection_load);
// The matrix slot of a vertex read from vtx, -1 for none.
s16 interp_vertex_slot(const u8* vtx);
// The window resolve, counter, screenshot, end_frame and swap of a present.
void gfx_present_to_window(bool black);

// Rectangles and S2DEX2 objects (gfx_rect.cpp).
void gfx_adjust_rect(XYWidthHeight& r);
void gfx_draw_rectangle(float ulx, float uly, float lrx, float lry, float s0, float t0, float s1,
                        float t1, bool flip, bool textured);
void s2_load_txtr(const u8* p);
void s2_obj_sprite(const u8* p);
void s2_obj_rectangle(const u8* p);
void s2_obj_rectangle_r(const u8* p);
void s2_bg(const u8* p, bool one_cycle);
