// The renderer's life around the interpreter: start-up, a frame per graphics
// task, the triangle batch and why it is sent, the sizes of the window and of
// the offscreen game framebuffer, and the present with its diagnostics.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "port/fast3d/gfx_state.h"
#include "port/src/log.h"
#include "port/src/os.h"

// These starting values are repeated in gfx_reset_state, so a changed default must be changed in
// both places.
u32 gfx_draw_distance = 1;
u32 gfx_seamless_sky = 1;
u32 gfx_anisotropy = 1;
bool gfx_framebuffers_enabled = true;
u32 gfx_msaa_level = 1;
bool gfx_show_fps = false;
u32 gfx_edge_fill = 0;
u32 gfx_aspect_mode = 0;
u32 gfx_internal_height = 0;
u32 gfx_n64_aa = 0;
u32 gfx_interp_mode = 0;
std::atomic<u32> gfx_scene_hidden{0};
std::atomic<u32> gfx_scene_4x3{0};
std::atomic<u32> gfx_presents{0};
// Nonzero only while presentToWindow resolves the game image into the window.
int g_GfxPresentW = 0, g_GfxPresentX = 0;

GfxState g_gfx;

// Indexed by FlushReason, so the order must follow the enum.
const char* const gfx_flush_reason_names[FLUSH_REASON_COUNT] = {
    "other", "viewport", "scissor", "depth", "blend", "shader", "texture", "sampler",
    "full",  "sky",      "rect full", "fill", "ucode", "colour image", "end",
};

static void initThreadAndExit() {
    g_gfx.main_thread = pthread_self();
    g_gfx.exit_fn = exit;
}

// Static initialisation: the program's first thread is the renderer's until gfx_init says otherwise.
static const bool sInitDone = (initThreadAndExit(), true);

void gfx_reset_state(void) {
    (void)sInitDone;
    // Rebuilding in place keeps the address, so references into g_gfx, such as the interpolator's,
    // still refer to the new object.
    g_gfx.~GfxState();
    new (&g_gfx) GfxState();
    // The rebuild wiped the thread and exit function; the caller's thread becomes the renderer's.
    initThreadAndExit();
    gfx_draw_distance = 1;
    gfx_seamless_sky = 1;
    gfx_anisotropy = 1;
    gfx_framebuffers_enabled = true;
    gfx_msaa_level = 1;
    gfx_show_fps = false;
    gfx_edge_fill = 0;
    gfx_aspect_mode = 0;
    gfx_internal_height = 0;
    gfx_n64_aa = 0;
    gfx_interp_mode = 0;
    gfx_scene_hidden = 0;
    gfx_scene_4x3 = 0;
    gfx_presents = 0;
    g_GfxPresentW = g_GfxPresentX = 0;
}

void gfx_assert_main_thread(const char* entry) {
    if (!pthread_equal(pthread_self(), g_gfx.main_thread))
        Port_Fatal("gfx: %s called off the host main thread", entry);
}

// A whole decimal number (surrounding blanks allowed); false for anything else.
static bool parseDecimal(const char* s, u32* out) {
    // strtoul skips leading blanks itself, so " 12 " gives 12, while "12a" and an empty string
    // fail. On failure *out is left untouched.
    char* end;
    errno = 0;
    unsigned long v = strtoul(s, &end, 10);
    if (end == s || errno) return false;
    while (*end == ' ' || *end == '\t') end++;
    // strtoul accepts "-1" and wraps it to a huge value, hence the search for a minus sign. The
    // range check matters where unsigned long has 64 bits.
    if (*end || v > 0xFFFFFFFFul || strchr(s, '-')) return false;
    *out = u32(v);
    return true;
}

// Reads the environment once and caches it in g_gfx, so later changes go unseen until
// gfx_reset_state.
const GfxEnv& gfx_env(void) {
    GfxEnv& e = g_gfx.env;
    if (e.read) return e;
    e.read = true;
    u32 v;
    const char* s = getenv("GMOR_DLDUMP");
    e.dldump = s && parseDecimal(s, &v) && v <= 0x7FFFFFFF ? int(v) : -1;
    // Presence alone switches this on, even with the value 0.
    e.gfxlog = getenv("GMOR_GFXLOG") != nullptr;
    e.texdump = getenv("GMOR_TEXDUMP") != nullptr;
    s = getenv("GMOR_SHOT");
    // Commas at both ends let a present be found as a whole number: "3,12" becomes ",3,12,", which
    // holds ",12," but not ",2,". Blanks inside the list prevent a match.
    e.shot = s ? std::string(",") + s + "," : std::string();
    s = getenv("GMOR_EXIT_AFTER");
    e.exit_after_set = false;
    if (s) {
        if (parseDecimal(s, &v)) {
            e.exit_after_set = true;
            e.exit_after = v;
        } else {
            Port_Log("gfx: GMOR_EXIT_AFTER=\"%s\" is not a number; ignored", s);
        }
    }
    return e;
}

void update_framebuffer_sizes(void) {
    u32 w = 0, h = 0;
    gfx_wapi->get_dimensions(&w, &h, nullptr, nullptr);
    // A window may report no size, and the divisions below need nonzero values.
    if (w == 0 || h == 0) w = 640, h = 480;
    g_gfx.window_width = w;
    g_gfx.window_height = h;
    u32 fbh = gfx_internal_height ? gfx_internal_height : h;
    u32 fbw = fbh * 4 / 3;
    // Cross-multiplying tests for wider than 4:3 without rounding. A 1920x1080 window gives 4320 <
    // 5760, so the width is 1920, or 1280 with an internal height of 720.
    if (gfx_aspect_mode != 0 && 4 * u64(h) < 3 * u64(w))
        fbw = gfx_internal_height ? u32(u64(fbh) * w / h) : w;
    g_gfx.fb_width = fbw;
    g_gfx.fb_height = fbh;
    // Squeezes x so a 4:3 scene keeps its shape in a wider buffer: 1440 / 1920 = 0.75 at
    // 1920x1080, and exactly 1 when the buffer is 4:3.
    g_gfx.wide_k = float(fbh * 4 / 3) / float(fbw);
    gfx_rapi->update_framebuffer_parameters(0, w, h, 1, true);
    gfx_rapi->update_framebuffer_parameters(g_gfx.game_fb, fbw, fbh, gfx_msaa_level, true);
}

// The calling thread becomes the one gfx_assert_main_thread accepts. The window is set up before
// the backend, and the game framebuffer must exist before update_framebuffer_sizes sizes it.
void gfx_init(const GfxInitSettings* settings) {
    g_gfx.main_thread = pthread_self();
    gfx_wapi = settings->wapi;
    gfx_rapi = settings->rapi;
    gfx_wapi->init(&settings->window_settings);
    gfx_rapi->init();
    g_gfx.tex_upload_buffer.allocate(kTexUploadBytes);
    g_gfx.game_fb = gfx_rapi->create_framebuffer();
    // The current modelview is read at size - 1, so the stack must never be empty.
    rsp.modelview_matrix_stack_size = 1;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float id = i == j ? 1.0f : 0.0f;
            rsp.modelview_matrix_stack[0][i][j] = rsp.P_matrix[i][j] = rsp.MP_matrix[i][j] = id;
        }
    for (auto& s : g_gfx.segment_base) s = nullptr;
    rdp.viewport = rdp.scissor = XYWidthHeight{0, 0, 320, 240};
    rdp.viewport_or_scissor_changed = true;
    update_framebuffer_sizes();
}

void gfx_frame_open(void) {
    GfxRenderingAPI* api = gfx_rapi;
    update_framebuffer_sizes();
    api->start_frame();
    api->start_draw_to_framebuffer(g_gfx.game_fb, 1.0f);
    // Set before the state calls below so that they are recorded too; interp_frame_start must
    // first empty the frame they go into.
    g_gfx.recording = gfx_interp_mode != 0;
    if (g_gfx.recording) interp_frame_start();
    // Forgets what the last frame sent. The depth and blend calls below bring the backend to the
    // matching all-off state, and the changed flags force the rest to be sent again.
    g_gfx.rendering_state = RenderingState{};
    api->set_depth_mode(false, false, false, false, 0);
    api->set_use_alpha(false, false);
    rdp.viewport_or_scissor_changed = true;
    rdp.textures_changed[0] = rdp.textures_changed[1] = true;
    g_gfx.frame_started = true;
    g_gfx.frame_color_cleared = false;
}

void gfx_start_frame(void) {
    gfx_assert_main_thread("gfx_start_frame");
    if (!g_gfx.frame_started) gfx_frame_open();
}

// While recording, flush batched triangles before this call: once recording is off, recDraw draws
// them directly and the frame lacks them.
void gfx_end_frame(void) {
    gfx_assert_main_thread("gfx_end_frame");
    g_gfx.frame_started = false;
    if (g_gfx.recording) interp_frame_end();
    g_gfx.recording = false;
}

// Names the cause of the next flush that has triangles. An empty flush returns early and leaves
// the reason standing.
void gfx_set_flush_reason(FlushReason why) { g_gfx.flush_why = why; }

void gfx_flush(void) {
    if (g_gfx.buf_vbo_len == 0) return;
    for (u32 i = 0; i < kFlushSlots; i++) {
        // Slots are claimed in the order reasons first appear. With depth and blend stored, shader
        // fails at 0 and 1, claims slot 2 and is counted there. When the table is full a new
        // reason goes uncounted, but the draw still happens.
        if (i == g_gfx.flush_used) {
            g_gfx.flush_whys[i] = g_gfx.flush_why;
            g_gfx.flush_used++;
        }
        if (g_gfx.flush_whys[i] == g_gfx.flush_why) {
            g_gfx.flush_counts[i]++;
            break;
        }
    }
    g_gfx.flush_why = FLUSH_OTHER;
    gfx_rapi->draw_triangles(g_gfx.buf_vbo, g_gfx.buf_vbo_len, g_gfx.buf_vbo_num_tris);
    g_gfx.buf_vbo_len = 0;
    g_gfx.buf_vbo_num_tris = 0;
}

void flush_log_frame(void) {
    if (!gfx_env().gfxlog) return;
    // Averages over 300 calls: 4500 shader flushes print as 15.
    if (++g_gfx.flush_frames < 300) return;
    std::string line;
    char item[64];
    for (u32 i = 0; i < g_gfx.flush_used; i++) {
        snprintf(item, sizeof item, " %s %.0f,", gfx_flush_reason_names[g_gfx.flush_whys[i]],
                 double(g_gfx.flush_counts[i]) / g_gfx.flush_frames);
        line += item;
    }
    Port_Log("gfx: draws a frame by what ended them:%s", line.c_str());
    // Only the counts restart; claimed slots stay, so a reason that no longer occurs prints as 0.
    for (u32& c : g_gfx.flush_counts) c = 0;
    g_gfx.flush_frames = 0;
}

void apply_viewport_and_scissor(void) {
    if (!rdp.viewport_or_scissor_changed) return;
    RenderingState& rs = g_gfx.rendering_state;
    // Copies, because gfx_adjust_rect changes its argument in place and the game's own rectangles
    // must stay unscaled for the next call.
    XYWidthHeight vp = rdp.viewport, sc = rdp.scissor;
    gfx_adjust_rect(vp);
    gfx_adjust_rect(sc);
    if (!(vp == rs.viewport)) {
        gfx_set_flush_reason(FLUSH_VIEWPORT);
        gfx_flush();
        gfx_rapi->set_viewport(vp.x, vp.y, int(vp.width), int(vp.height));
        rs.viewport = vp;
    }
    if (!(sc == rs.scissor)) {
        gfx_set_flush_reason(FLUSH_SCISSOR);
        gfx_flush();
        gfx_rapi->set_scissor(sc.x, sc.y, int(sc.width), int(sc.height));
        rs.scissor = sc;
    }
    rdp.viewport_or_scissor_changed = false;
}

static void presentToWindow(bool black) {
    GfxRenderingAPI* api = gfx_rapi;
    api->start_draw_to_framebuffer(0, 1.0f);
    // Clears the whole window, including the side bars the image will not cover; for a black
    // present this is all that is shown.
    api->clear_framebuffer(true, true);
    if (!black) {
        int x = 0, w = int(g_gfx.window_width);
        if (gfx_aspect_mode == 0) {
            // Centres a 4:3 image: 1920x1080 gives c = 1440 and x = 240. A window narrower than
            // 4:3 is filled across its width.
            int c = int(g_gfx.window_height * 4 / 3);
            if (w >= c) x = (w - c) / 2, w = c;
        }
        g_GfxPresentW = w;
        g_GfxPresentX = x;
        // The N64 resolve is an optional backend entry, so its pointer is tested before use.
        if (gfx_n64_aa && gfx_msaa_level > 1 && api->resolve_n64_aa) api->resolve_n64_aa(0, g_gfx.game_fb);
        else api->resolve_msaa_color_buffer(0, g_gfx.game_fb);
        g_GfxPresentW = g_GfxPresentX = 0;
    }

    u64 now = Port_NowNs();
    if (!g_gfx.fps_started) {
        g_gfx.fps_started = true;
        g_gfx.fps_since = now;
    }
    g_gfx.fps_frames++;
    u64 elapsed = now - g_gfx.fps_since;
    if (elapsed >= 1000000000ull) {
        // Rounds to the nearest frame using the true elapsed time: 60 frames in 1.001 s give 60.
        // The 64-bit product avoids overflow.
        g_gfx.fps_shown = u32((u64(g_gfx.fps_frames) * 1000000000ull + elapsed / 2) / elapsed);
        g_gfx.fps_frames = 0;
        g_gfx.fps_since = now;
    }
    if (gfx_show_fps) api->draw_counter(int(g_gfx.fps_shown));

    // fetch_add returns the old count, so presents are numbered from 1.
    u32 n = gfx_presents.fetch_add(1, std::memory_order_relaxed) + 1;
    const GfxEnv& env = gfx_env();
    if (!env.shot.empty()) {
        char key[16], path[32];
        snprintf(key, sizeof key, ",%u,", n);
        if (env.shot.find(key) != std::string::npos) {
            snprintf(path, sizeof path, "shot_%u.bmp", n);
            api->screenshot(path);
        }
    }
    if (env.gfxlog && n % 60 == 0) {
        const GfxStats& s = g_gfx.stats;
        Port_Log("gfx: present %u black %d: %u tasks %u cmds %u tris %u fills %u texrects %u s2dex", n, int(black),
                 s.tasks, s.cmds, s.tris, s.fills, s.texrects, s.s2);
    }
    g_gfx.stats = GfxStats{};
    // Comes after the screenshot so a shot asked for on the last present is still written. A limit
    // of 0 ends at the first present.
    if (env.exit_after_set && n >= env.exit_after) g_gfx.exit_fn(0);

    api->end_frame();
    gfx_wapi->swap_buffers_begin();
    gfx_wapi->swap_buffers_end();
    g_gfx.frame_started = false;
}

// For gfx_interp_present, which has already checked the thread, set the sizes and replayed its
// frame.
void gfx_present_to_window(bool black) { presentToWindow(black); }

void gfx_present(bool black) {
    gfx_assert_main_thread("gfx_present");
    // Must precede the switch to the window's framebuffer, or leftover triangles would land there.
    gfx_flush();
    // An open frame got its sizes in gfx_frame_open; without one the window may have changed
    // since.
    if (!g_gfx.frame_started) update_framebuffer_sizes();
    presentToWindow(black);
}

void gfx_set_vsync(int interval) {
    gfx_assert_main_thread("gfx_set_vsync");
    gfx_wapi->set_swap_interval(interval);
}

void gfx_set_texture_filter(FilteringMode mode) {
    gfx_assert_main_thread("gfx_set_texture_filter");
    // With no backend yet, the mode is only stored.
    if (mode != g_gfx.texture_filter_mode && gfx_rapi) gfx_texture_cache_clear();
    g_gfx.texture_filter_mode = mode;
    if (gfx_rapi) gfx_rapi->set_texture_filter(mode);
}
