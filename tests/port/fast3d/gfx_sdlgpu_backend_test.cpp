// The Vulkan backend's slots on a real device (lavapipe, validation layer
// on), with the GPU layer's table counted where the contract is about how
// often the layer is asked: shared uniform blocks and pipelines, deferred
// releases, the counter texture, multisample fallbacks, the direct
// presentation. Skipped only without an X display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdlgpu.h"
#include "port/fast3d/gfx_sdlgpu_backend.h"
#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/combiner_cases.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/fast3d/kit/vk_kit.h"
#include "tests/kit/log_capture.h"

namespace {

struct Counts {
    int push_uniforms, create_pipeline, create_texture, release_texture, create_shader, draws;
    std::vector<GpuTexture*> released;
} counts;

void countSlots(void) {
    counts = Counts{};
    gpu.push_uniforms = [](GpuRenderPass* p, const void* d, u32 s) {
        counts.push_uniforms++;
        kGpuLayer.push_uniforms(p, d, s);
    };
    gpu.create_pipeline = [](GpuDevice* d, const GpuPipelineDesc* p) {
        counts.create_pipeline++;
        return kGpuLayer.create_pipeline(d, p);
    };
    gpu.create_texture = [](GpuDevice* d, const GpuTextureDesc* t) {
        counts.create_texture++;
        return kGpuLayer.create_texture(d, t);
    };
    gpu.release_texture = [](GpuDevice* d, GpuTexture* t) {
        counts.release_texture++;
        counts.released.push_back(t);
        kGpuLayer.release_texture(d, t);
    };
    gpu.create_shader = [](GpuDevice* d, GpuShaderStage s, const u32* w, size_t n) {
        counts.create_shader++;
        return kGpuLayer.create_shader(d, s, w, n);
    };
    gpu.draw = [](GpuRenderPass* p, u32 v) {
        counts.draws++;
        kGpuLayer.draw(p, v);
    };
}

// Shade only: colour and alpha are input 1 (the vertex colour), 3 floats.
constexpr u64 kShadeId0 = (u64(SHADER_INPUT_1) << 12) | (u64(SHADER_INPUT_1) << 28);
// Texel 0 times shade.
constexpr u64 kTexShadeId0 = (u64(SHADER_TEXEL0) << 0) | (u64(SHADER_INPUT_1) << 8) | (u64(SHADER_TEXEL0) << 16) |
                             (u64(SHADER_INPUT_1) << 24);

class VkBackend : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = VkDisplayMissing(); !why.empty()) GTEST_SKIP() << why;
        messages_ = gpu_validation_messages();
        gfx_msaa_level = 1;
    }
    void TearDown() override {
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
        EXPECT_EQ(gpu_validation_messages(), messages_) << "the validation layer complained";
        unsetenv("GMOR_UBERSHADER");
        unsetenv("GMOR_NO_DIRECT");
        gfx_n64_aa = 0;
        gfx_anisotropy = 1;
    }
    // The backend started on the Vulkan window, entry 0 w x h, and one game
    // framebuffer of gw x gh with msaa samples.
    void start(u32 w = 64, u32 h = 48, u32 msaa = 1, u32 gw = 64, u32 gh = 48) {
        VkWindowApi(w, h)->init(nullptr);
        gfx_sdlgpu_api.init();
        gfx_sdlgpu_api.update_framebuffer_parameters(0, w, h, 1, true);
        game_ = gfx_sdlgpu_api.create_framebuffer();
        gfx_sdlgpu_api.update_framebuffer_parameters(game_, gw, gh, msaa, true);
        countSlots();
    }
    // A quad over the current target's NDC rectangle in one colour, at depth z.
    void quad(float x0, float y0, float x1, float y1, float r, float g, float b, bool uploaded = false,
              float z = 0.0f) {
        float v[6][7];
        const float xy[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 6; i++) {
            float row[7] = {xy[i][0], xy[i][1], z, 1.0f, r, g, b};
            memcpy(v[i], row, sizeof row);
        }
        if (uploaded) {
            gfx_sdlgpu_api.upload_vertices(&v[0][0], 42);
            gfx_sdlgpu_api.draw_uploaded(0, 2);
        } else {
            gfx_sdlgpu_api.draw_triangles(&v[0][0], 42, 2);
        }
    }
    void target(int fb, u32 w, u32 h) {
        gfx_sdlgpu_api.start_draw_to_framebuffer(fb, 1.0f);
        gfx_sdlgpu_api.set_viewport(0, 0, int(w), int(h));
        gfx_sdlgpu_api.set_scissor(0, 0, int(w), int(h));
        gfx_sdlgpu_api.set_depth_mode(false, false, false, false, 0);
        gfx_sdlgpu_api.set_use_alpha(false, false);
    }
    Bmp shot(const char* name) {
        Bmp bmp;
        gfx_sdlgpu_api.screenshot(name);
        EXPECT_TRUE(LoadBmp(name, &bmp)) << name;
        return bmp;
    }
    // The game framebuffer resolved into the just-cleared 64 x 48 window, shot.
    Bmp shown(const char* name) {
        target(0, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        gfx_sdlgpu_api.resolve_msaa_color_buffer(0, game_);
        return shot(name);
    }
    u32 messages_ = 0;
    int game_ = 0;
};

TEST_F(VkBackend, EqualConsecutiveDrawsShareOneUniformBlock) {
    start();
    target(game_, 64, 48);
    gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
    quad(-1, -1, 0, 1, 1, 0, 0);
    quad(0, -1, 1, 1, 0, 1, 0);
    gfx_sdlgpu_api.end_frame();
    EXPECT_EQ(counts.draws, 2);
    EXPECT_EQ(counts.push_uniforms, 1);
    // A changed noise scale is a different block.
    gfx_sdlgpu_api.start_draw_to_framebuffer(game_, 2.0f);
    quad(-1, -1, 0, 1, 1, 0, 0);
    gfx_sdlgpu_api.start_draw_to_framebuffer(game_, 4.0f);
    quad(0, -1, 1, 1, 0, 1, 0);
    gfx_sdlgpu_api.end_frame();
    EXPECT_EQ(counts.push_uniforms, 3);
}

TEST_F(VkBackend, ScissorsOutsideTheFramebufferDropTheDraw) {
    start();
    target(game_, 64, 48);
    gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
    struct Case {
        int x, y, w, h;
        size_t draws;
    } cases[] = {
        {-10, 0, 10, 48, 0},  // x + w = 0: entirely left
        {-10, 0, 11, 48, 1},  // one column inside
        {64, 0, 10, 48, 0},   // starts past the right edge
        {63, 0, 10, 48, 1},
        {0, 48, 64, 5, 0},
        {0, 47, 64, 5, 1},
    };
    for (const Case& c : cases) {
        gfx_sdlgpu_api.set_scissor(c.x, c.y, c.w, c.h);
        quad(-1, -1, 1, 1, 1, 1, 1);
        EXPECT_EQ(sg.pass_draws.size(), c.draws) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        if (!sg.pass_draws.empty()) {
            const SgDraw& d = sg.pass_draws.back();
            EXPECT_GE(d.sc[0], 0);
            EXPECT_LE(d.sc[0] + d.sc[2], 64);
            EXPECT_LE(d.sc[1] + d.sc[3], 48);
        }
        gfx_sdlgpu_api.end_frame();
    }
    // An empty viewport drops it too.
    gfx_sdlgpu_api.set_scissor(0, 0, 64, 48);
    gfx_sdlgpu_api.set_viewport(0, 0, 0, 48);
    quad(-1, -1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(sg.pass_draws.empty());
}

TEST_F(VkBackend, TextureIdsAreReusedAndAMissingTextureIsWhite) {
    start();
    u32 a = gfx_sdlgpu_api.new_texture(), b = gfx_sdlgpu_api.new_texture();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    gfx_sdlgpu_api.delete_texture(a);
    EXPECT_EQ(gfx_sdlgpu_api.new_texture(), a);
    EXPECT_EQ(gfx_sdlgpu_api.new_texture(), b + 1);

    // Texture 0 on a layout that reads texel 0: the white 1 x 1 stands in,
    // so texel times shade is the shade.
    target(game_, 64, 48);
    gfx_sdlgpu_api.create_and_load_new_shader(kTexShadeId0, 0);
    gfx_sdlgpu_api.select_texture(0, 0, false);
    float v[6][9];
    const float xy[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 6; i++) {
        float row[9] = {xy[i][0], xy[i][1], 0, 1, 0, 0, 0.25f, 0.5f, 0.75f};
        memcpy(v[i], row, sizeof row);
    }
    gfx_sdlgpu_api.draw_triangles(&v[0][0], 54, 2);
    ASSERT_EQ(sg.pass_draws.size(), 1u);
    EXPECT_EQ(sg.pass_draws[0].tex[0], sg.dummy_texture);
    target(0, 64, 48);
    gfx_sdlgpu_api.clear_framebuffer(true, true);
    gfx_sdlgpu_api.resolve_msaa_color_buffer(0, game_);
    Bmp bmp = shot("vk_white_dummy.bmp");
    EXPECT_TRUE(Near(bmp.at(10, 10), {64, 128, 191, 255})) << Str(bmp.at(10, 10));
}

TEST_F(VkBackend, AReplacedTextureLivesUntilTheEndOfTheNextRenderPass) {
    start();
    u32 id = gfx_sdlgpu_api.new_texture();
    gfx_sdlgpu_api.select_texture(0, id, false);
    const u8 red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    gfx_sdlgpu_api.upload_texture(red, 1, 1);
    GpuTexture* first = sg.textures[id].tex;
    gfx_sdlgpu_api.upload_texture(green, 1, 1);
    EXPECT_NE(sg.textures[id].tex, first);
    EXPECT_EQ(counts.release_texture, 0) << "released before the pass";
    target(game_, 64, 48);
    gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
    quad(-1, -1, 1, 1, 1, 1, 1);
    gfx_sdlgpu_api.end_frame();
    ASSERT_EQ(counts.release_texture, 1);
    EXPECT_EQ(counts.released[0], first);
}

TEST_F(VkBackend, OneShaderForEveryCombinerSharesPipelinesBetweenEqualLayouts) {
    struct Case {
        const char* uber;
        int pipelines, shaders;
    } cases[] = {{"1", 1, 0}, {"0", 2, 2}};
    for (const Case& c : cases) {
        setenv("GMOR_UBERSHADER", c.uber, 1);
        start();
        EXPECT_EQ(gfx_sdlgpu_uber_only(), c.uber[0] == '1');
        target(game_, 64, 48);
        // Two combiners with one layout (one input, no textures): shade, and
        // shade times shade.
        gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
        quad(-1, -1, 0, 1, 1, 0, 0);
        const u64 squared = (u64(SHADER_INPUT_1) << 0) | (u64(SHADER_INPUT_1) << 8) | (u64(SHADER_INPUT_1) << 16) |
                            (u64(SHADER_INPUT_1) << 24);
        gfx_sdlgpu_api.create_and_load_new_shader(squared, 0);
        quad(0, -1, 1, 1, 1, 0, 0);
        gfx_sdlgpu_api.end_frame();
        EXPECT_EQ(counts.create_pipeline, c.pipelines) << "GMOR_UBERSHADER=" << c.uber;
        EXPECT_EQ(counts.create_shader, c.shaders) << "GMOR_UBERSHADER=" << c.uber;
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}

TEST_F(VkBackend, PipelineKeysCarryTheStateThatFixesAPipeline) {
    start();
    target(game_, 64, 48);
    GpuProgram p{};
    p.layout = 0x4B;  // texture 0, texture 1, 1 input, alpha
    p.index = 5;
    struct Case {
        bool test, mask, compare, prim;
        u16 zmode;
        bool alpha, modulate;
        u32 msaa;
        u32 key;
    } cases[] = {
        {false, true, true, false, 0, false, false, 1, 0x4B | 5u << 16},
        {true, true, true, false, 0x000, false, false, 1, 0x4B | 0x80 | 0x100 | 1u << 9 | 5u << 16},
        {true, false, true, true, 0x000, false, false, 1, 0x4B | 0x80 | 5u << 16},
        {true, true, false, false, 0x000, false, false, 1, 0x4B | 0x80 | 0x100 | 2u << 9 | 5u << 16},
        {true, true, true, false, 0xC00, false, false, 1, 0x4B | 0x80 | 0x100 | 0x800 | 5u << 16},
        {true, true, true, false, 0x400, false, false, 1, 0x4B | 0x80 | 0x100 | 5u << 16},
        {false, false, false, false, 0, true, false, 1, 0x4B | 0x1000 | 5u << 16},
        {false, false, false, false, 0, true, true, 1, 0x4B | 0x2000 | 5u << 16},
        {false, false, false, false, 0, false, false, 4, 0x4B | 2u << 14 | 5u << 16},
    };
    for (const Case& c : cases) {
        gfx_sdlgpu_api.set_depth_mode(c.test, c.mask, c.compare, c.prim, c.zmode);
        gfx_sdlgpu_api.set_use_alpha(c.alpha, c.modulate);
        sg.framebuffers[game_].msaa = c.msaa;
        EXPECT_EQ(sg_pipeline_key(&p), c.key) << std::hex << c.key;
    }
}

TEST_F(VkBackend, MultisampleCountsFallBackPerCountAndEntryZeroStaysSingle) {
    start();
    // Lavapipe supports 1 and 4 samples: 2 is refused by the layer itself.
    struct Step {
        u32 wanted, got;
    } steps[] = {{2, 1}, {4, 4}, {8, 4}, {16, 4}, {2, 1}, {1, 1}};
    for (const Step& s : steps) {
        gfx_sdlgpu_api.update_framebuffer_parameters(game_, 64, 48, s.wanted, true);
        EXPECT_EQ(sg.framebuffers[game_].msaa, s.got) << s.wanted;
    }
    gfx_sdlgpu_api.update_framebuffer_parameters(0, 64, 48, 4, true);
    EXPECT_EQ(sg.framebuffers[0].msaa, 1u);
    EXPECT_EQ(sg.msaa.cap, 4u);
}

TEST_F(VkBackend, InjectedSupportCapsAtWhatColourAndDepthBothTake) {
    // RGBA8 up to 8 samples, depth up to 4.
    gpu.supports_sample_count = [](GpuDevice*, GpuTextureFormat f, u32 n) {
        return f == GPU_FORMAT_R8G8B8A8_UNORM ? n <= 8 : n <= 4;
    };
    start();
    gfx_sdlgpu_api.update_framebuffer_parameters(game_, 64, 48, 8, true);
    EXPECT_EQ(sg.msaa.cap, 4u);
    EXPECT_EQ(sg.framebuffers[game_].msaa, 4u);
}

TEST_F(VkBackend, WithoutN64AaAMultisampledFrameIsNotSampledAndResolvesPlainly) {
    for (u32 aa : {0u, 1u}) {
        gfx_n64_aa = aa;
        start(64, 48, 4);
        EXPECT_EQ(sg.framebuffers[game_].msaa, 4u);
        EXPECT_EQ(sg.framebuffers[game_].msaa_sampled, aa == 1);
        target(0, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        gfx_sdlgpu_api.resolve_n64_aa(0, game_);
        EXPECT_EQ(sg.vi.ready, aa == 1);
        gfx_sdlgpu_api.end_frame();
        gfx_sdlgpu_swap();
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}

TEST_F(VkBackend, TheCounterTextureIsRemadeOnlyWhenItsWidthChanges) {
    start();
    struct Step {
        int value;
        u32 width;
        int made;
    } steps[] = {{7, 5, 1}, {7, 5, 1}, {9, 5, 1}, {10, 9, 2}, {99, 9, 2}, {100, 13, 3}, {-4, 5, 4}};
    for (const Step& s : steps) {
        gfx_sdlgpu_api.draw_counter(s.value);
        EXPECT_EQ(sg.counter_w, s.width) << s.value;
        EXPECT_EQ(counts.create_texture, s.made) << s.value;
    }
}

// The game framebuffer cleared and made the target, with the shade combiner.
void drawToGame(int game, u32 gw, u32 gh) {
    gfx_sdlgpu_api.start_draw_to_framebuffer(game, 1.0f);
    gfx_sdlgpu_api.set_viewport(0, 0, int(gw), int(gh));
    gfx_sdlgpu_api.set_scissor(0, 0, int(gw), int(gh));
    gfx_sdlgpu_api.clear_framebuffer(true, true);
    gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
}

TEST_F(VkBackend, ADrawAfterTheResolveLandsOnTopAndAShotSeesThePendingFrame) {
    for (bool menu : {false, true}) {
        start(64, 48, 1, 32, 24);
        drawToGame(game_, 32, 24);
        quad(-1, -1, 0, 1, 1, 0, 0);
        quad(0, -1, 1, 1, 0, 1, 0);
        target(0, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        gfx_sdlgpu_api.resolve_msaa_color_buffer(0, game_);
        EXPECT_TRUE(sg.direct.on);
        if (menu) quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, 0, 1);  // the options menu over the frame
        EXPECT_FALSE(menu && sg.direct.on) << "the first draw into the window commits the frame";
        Bmp bmp = shot(menu ? "vk_direct_menu.bmp" : "vk_direct_shot.bmp");
        EXPECT_TRUE(Near(bmp.at(5, 24), {255, 0, 0, 255})) << Str(bmp.at(5, 24));
        EXPECT_TRUE(Near(bmp.at(60, 24), {0, 255, 0, 255})) << Str(bmp.at(60, 24));
        Px centre = menu ? Px{0, 0, 255, 255} : Px{0, 255, 0, 255};
        EXPECT_TRUE(Near(bmp.at(40, 24), centre)) << menu << ": " << Str(bmp.at(40, 24));
        gfx_sdlgpu_api.end_frame();
        gfx_sdlgpu_swap();
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}

TEST_F(VkBackend, UploadedVerticesDrawAsStreamedOnes) {
    std::vector<Bmp> pictures;
    for (bool uploaded : {false, true}) {
        start();
        target(game_, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
        quad(-0.5f, -1, 1, 0.5f, 0.2f, 0.6f, 1.0f, uploaded);
        target(0, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        gfx_sdlgpu_api.resolve_msaa_color_buffer(0, game_);
        pictures.push_back(shot(uploaded ? "vk_uploaded.bmp" : "vk_streamed.bmp"));
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
    EXPECT_TRUE(Near(pictures[0].at(40, 30), {51, 153, 255, 255})) << Str(pictures[0].at(40, 30));
    EXPECT_TRUE(Near(pictures[0].at(5, 5), {0, 0, 0, 255})) << Str(pictures[0].at(5, 5));
    EXPECT_EQ(pictures[0].rgba, pictures[1].rgba);
}

// The OpenGL combiner test's table through this backend, with a shader per
// combiner and with the one shader: the pixel the combiner gives, as OpenGL
// draws it (both within 2 of the hand-computed value).
TEST_F(VkBackend, BothShaderModesDrawWhatTheCombinerComputes) {
    for (const char* uber : {"0", "1"}) {
        setenv("GMOR_UBERSHADER", uber, 1);
        // Each case in a 16 x 16 cell of its own, one screenshot for all.
        const u32 w = u32(16 * kCcCaseCount);
        start(w, 16);
        gfx_sdlgpu_api.start_frame();
        target(0, w, 16);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        std::vector<u32> textures;
        for (size_t i = 0; i < kCcCaseCount; i++) {
            const CcCase& k = kCcCases[i];
            gfx_sdlgpu_api.set_viewport(int(16 * i), 0, 16, 16);
            gfx_sdlgpu_api.set_scissor(int(16 * i), 0, 16, 16);
            gfx_sdlgpu_api.set_use_alpha(false, false);
            gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
            quad(-1, -1, 1, 1, kCcBackground[0], kCcBackground[1], kCcBackground[2]);
            for (int t = 0; t < 2; t++) {
                u32 id = gfx_sdlgpu_api.new_texture();
                textures.push_back(id);
                gfx_sdlgpu_api.select_texture(t, id, false);
                const float* c = t ? k.tex1 : k.tex0;
                u8 px[4];
                for (int j = 0; j < 4; j++) px[j] = u8(std::lround(c[j] * 255.0f));
                gfx_sdlgpu_api.upload_texture(px, 1, 1);
                gfx_sdlgpu_api.set_sampler_parameters(t, false, 0, 0);
            }
            gfx_sdlgpu_api.set_use_alpha(k.blend, false);
            u64 id0 = CcKeyOf(k.c);
            CCFeatures f;
            gfx_cc_get_features(id0, k.opt, &f);
            gfx_sdlgpu_api.create_and_load_new_shader(id0, k.opt);
            std::vector<float> v;
            const float c[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
            for (auto& q : c) CcPutVertex(v, k, f, q[0], q[1], q[2], q[3]);
            gfx_sdlgpu_api.draw_triangles(v.data(), v.size(), 2);
        }
        Bmp bmp = shot("vk_combiner_cases.bmp");
        for (size_t i = 0; i < kCcCaseCount; i++) {
            const CcCase& k = kCcCases[i];
            Px want = CcExpectedPixel(k), got = bmp.at(int(16 * i + 8), 8);
            EXPECT_TRUE(Near(got, want)) << k.what << " (GMOR_UBERSHADER=" << uber << "): " << Str(got) << " want "
                                         << Str(want);
        }
        for (u32 t : textures) gfx_sdlgpu_api.delete_texture(t);
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}

// Texel 0 alone, and texel 1 alone: the colour is the texel's.
constexpr u64 kTex0Id0 = (u64(SHADER_TEXEL0) << 12) | (u64(SHADER_TEXEL0) << 28);
constexpr u64 kTex1Id0 = (u64(SHADER_TEXEL1) << 12) | (u64(SHADER_TEXEL1) << 28);

// Mirror-and-clamp (3) is the shader's mirror once about 0 and the sampler's
// clamp, per axis and per texture: on a 2 x 2 texture (red, green over blue,
// white) drawn with s from -1 to 1 and t from 0 to 2, a mirrored axis finds
// the far column or row where a repeated one wraps and a clamped one stops.
TEST_F(VkBackend, MirrorAndClampFollowEachAxisOfEachTexture) {
    struct Case {
        int tile;
        u32 cms, cmt;
        Px at_s, at_t;  // at s = -0.75, t = 0.25 and at s = 0.25, t = 1.25
    } cases[] = {
        {0, 3, 0, {0, 255, 0, 255}, {255, 0, 0, 255}},    // s mirrored to 0.75; t repeats to 0.25
        {0, 0, 3, {255, 0, 0, 255}, {0, 0, 255, 255}},    // s repeats to 0.25; t clamps to the last row
        {1, 3, 0, {0, 255, 0, 255}, {255, 0, 0, 255}},
        {1, 0, 3, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {1, 3, 3, {0, 255, 0, 255}, {0, 0, 255, 255}},
    };
    const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    for (const Case& c : cases) {
        start();
        target(game_, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        // The other tile holds a texture that clamps plainly, so that bits
        // landing on the wrong texture show.
        u32 other = gfx_sdlgpu_api.new_texture(), id = gfx_sdlgpu_api.new_texture();
        gfx_sdlgpu_api.select_texture(1 - c.tile, other, false);
        gfx_sdlgpu_api.upload_texture(texels, 2, 2);
        gfx_sdlgpu_api.set_sampler_parameters(1 - c.tile, false, 2, 2);
        gfx_sdlgpu_api.select_texture(c.tile, id, false);
        gfx_sdlgpu_api.upload_texture(texels, 2, 2);
        gfx_sdlgpu_api.set_sampler_parameters(c.tile, false, c.cms, c.cmt);
        gfx_sdlgpu_api.create_and_load_new_shader(c.tile == 0 ? kTex0Id0 : kTex1Id0, 0);
        // x -1..1 carries s -1..1, y -1..1 (bottom to top) carries t 0..2.
        float v[6][6];
        const float xy[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 6; i++) {
            float row[6] = {xy[i][0], xy[i][1], 0, 1, xy[i][0], xy[i][1] + 1.0f};
            memcpy(v[i], row, sizeof row);
        }
        gfx_sdlgpu_api.draw_triangles(&v[0][0], 36, 2);
        Bmp bmp = shown("vk_mirror_clamp.bmp");
        // s = -0.75 at x 8; t = 0.25 at 0.125 of the height from the bottom
        // (row 42 of 48 from the top); s = 0.25 at x 40, t = 1.25 at row 18.
        const char* what = c.tile ? "texture 1" : "texture 0";
        EXPECT_TRUE(Near(bmp.at(8, 42), c.at_s, 8)) << what << " cms " << c.cms << " cmt " << c.cmt << ": "
                                                    << Str(bmp.at(8, 42));
        EXPECT_TRUE(Near(bmp.at(40, 18), c.at_t, 8)) << what << " cms " << c.cms << " cmt " << c.cmt << ": "
                                                     << Str(bmp.at(40, 18));
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}

// Depth is clamped to just under the cleared 1.0: a quad on the far plane,
// or past it, still passes a less-than test against a cleared depth buffer,
// as the OpenGL backend's depth range keeps it.
TEST_F(VkBackend, GeometryOnOrPastTheFarPlaneStaysInFrontOfTheClearedDepth) {
    for (float z : {1.0f, 1.5f}) {
        start();
        target(game_, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        gfx_sdlgpu_api.set_depth_mode(true, true, true, false, 0);  // less than
        gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
        quad(-1, -1, 1, 1, 1.0f, 0.5f, 0.0f, false, z);
        Bmp bmp = shown("vk_far_plane.bmp");
        EXPECT_TRUE(Near(bmp.at(32, 24), {255, 128, 0, 255})) << "z = " << z << " w: " << Str(bmp.at(32, 24));
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}

// A clear with no draw after it still reaches its framebuffer: the pass
// that carries it has nothing else to do.
TEST_F(VkBackend, AClearWithoutDrawsClearsItsFramebuffer) {
    start();
    target(game_, 64, 48);
    gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
    quad(-1, -1, 1, 1, 1, 0, 0);
    gfx_sdlgpu_api.end_frame();
    gfx_sdlgpu_api.clear_framebuffer(true, true);
    gfx_sdlgpu_api.end_frame();
    EXPECT_FALSE(sg.pending_clear_color) << "the frame's end carried the clear";
    Bmp bmp = shown("vk_clear_alone.bmp");
    EXPECT_TRUE(Near(bmp.at(32, 24), {0, 0, 0, 255})) << "the red quad was cleared: " << Str(bmp.at(32, 24));
}

// Draws from the uploaded vertices start at their own first vertex, also
// several in one pass from the one buffer.
TEST_F(VkBackend, UploadedDrawsStartAtTheirFirstVertex) {
    struct Case {
        bool left;  // also the first quad, from vertex 0
        Px at_left;
    } cases[] = {{false, {0, 0, 0, 255}}, {true, {255, 0, 0, 255}}};
    for (const Case& c : cases) {
        start();
        target(game_, 64, 48);
        gfx_sdlgpu_api.clear_framebuffer(true, true);
        gfx_sdlgpu_api.create_and_load_new_shader(kShadeId0, 0);
        // Vertices 0-5: a red quad on the left half; 6-11: a green one on the right.
        float v[12][7];
        for (int q = 0; q < 2; q++) {
            const float x0 = q ? 0.0f : -1.0f, x1 = q ? 1.0f : 0.0f;
            const float xy[6][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, -1}, {x1, 1}, {x0, 1}};
            for (int i = 0; i < 6; i++) {
                float row[7] = {xy[i][0], xy[i][1], 0, 1, q ? 0.0f : 1.0f, q ? 1.0f : 0.0f, 0};
                memcpy(v[6 * q + i], row, sizeof row);
            }
        }
        gfx_sdlgpu_api.upload_vertices(&v[0][0], 84);
        if (c.left) gfx_sdlgpu_api.draw_uploaded(0, 2);
        gfx_sdlgpu_api.draw_uploaded(6, 2);
        Bmp bmp = shown("vk_first_vertex.bmp");
        EXPECT_TRUE(Near(bmp.at(16, 24), c.at_left)) << c.left << ": " << Str(bmp.at(16, 24));
        EXPECT_TRUE(Near(bmp.at(48, 24), {0, 255, 0, 255})) << c.left << ": " << Str(bmp.at(48, 24));
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}

// The counter's "47" as it must read, from its box's top-left corner (2, 2)
// of a window under 480 lines: one pixel per glyph pixel, a black border.
const char* const k47[7] = {
    ".........",
    ".#.#.###.",
    ".#.#...#.",
    ".###...#.",
    "...#...#.",
    "...#...#.",
    ".........",
};

// Pixels of the counter's box at (2, 2) that are not as k47 shows them.
int CounterMismatches(const char* what, Px (*at)(const void*, int, int), const void* img) {
    int bad = 0;
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 9; x++) {
            Px want = k47[y][x] == '#' ? Px{255, 255, 51, 255} : Px{0, 0, 0, 255};
            Px got = at(img, 2 + x, 2 + y);
            if (!Near(got, want) && bad++ < 3)
                ADD_FAILURE() << what << " at " << 2 + x << "," << 2 + y << ": " << Str(got) << " want " << Str(want);
        }
    return bad;
}

// The digits read the right way up both where the counter is drawn into the
// window framebuffer (the screenshot shows it) and where it goes straight
// onto the swapchain image with a direct presentation (the X window shows
// it).
TEST_F(VkBackend, TheCounterReadsTheRightWayUp) {
    start(64, 48, 1, 32, 24);
    target(0, 64, 48);
    gfx_sdlgpu_api.clear_framebuffer(true, true);
    gfx_sdlgpu_api.draw_counter(47);
    Bmp bmp = shot("vk_counter_47.bmp");
    EXPECT_EQ(CounterMismatches("the screenshot", [](const void* b, int x, int y) {
        return static_cast<const Bmp*>(b)->at(x, y); }, &bmp), 0);
    gfx_sdlgpu_api.end_frame();
    gfx_sdlgpu_swap();

    drawToGame(game_, 32, 24);
    target(0, 64, 48);
    gfx_sdlgpu_api.clear_framebuffer(true, true);
    gfx_sdlgpu_api.resolve_msaa_color_buffer(0, game_);
    ASSERT_TRUE(sg.direct.on);
    gfx_sdlgpu_api.draw_counter(47);
    EXPECT_TRUE(sg.direct.on) << "the counter waits for the swap";
    gfx_sdlgpu_api.end_frame();
    gfx_sdlgpu_swap();
    gpu_wait_idle(gfx_sdlgpu_device());
    // The presentation engine may still be putting the image up: give the X
    // server up to a second to show it.
    struct Win {
        std::vector<Px> px;
        int w = 0, h = 0;
    } win;
    auto winAt = [](const void* p, int x, int y) {
        const Win& w = *static_cast<const Win*>(p);
        return w.px[size_t(y) * size_t(w.w) + size_t(x)];
    };
    auto shown = [&] {
        if (win.w != 64 || win.h != 48) return false;
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 9; x++)
                if (!Near(winAt(&win, 2 + x, 2 + y), k47[y][x] == '#' ? Px{255, 255, 51, 255} : Px{0, 0, 0, 255}))
                    return false;
        return true;
    };
    for (int tries = 0; tries < 50; tries++) {
        win.px = VkWindowPixels(&win.w, &win.h);
        if (shown()) break;
        SDL_Delay(20);
    }
    ASSERT_EQ(win.w, 64);
    ASSERT_EQ(win.h, 48);
    EXPECT_EQ(CounterMismatches("the X window", winAt, &win), 0);
}

// A device without anisotropic filtering: the log says so once, and the
// mipmapped linear samplers are made without it; a device with less than
// the setting gives its most, as OpenGL's driver limit does.
TEST_F(VkBackend, AnisotropyIsCappedByTheDeviceAndItsAbsenceSaidOnce) {
    static std::vector<u32> asked;
    struct Case {
        float device;
        u32 sampler;
        size_t lines;
    } cases[] = {{1.0f, 1, 1}, {8.0f, 8, 0}, {16.0f, 16, 0}};
    for (const Case& c : cases) {
        static float device;
        device = c.device;
        gfx_anisotropy = 16;
        gpu.max_anisotropy = [](GpuDevice*) { return device; };
        start();
        gpu.max_anisotropy = [](GpuDevice*) { return device; };
        asked.clear();
        gpu.create_sampler = [](GpuDevice* d, const GpuSamplerDesc* s) {
            asked.push_back(s->anisotropy);
            return kGpuLayer.create_sampler(d, s);
        };
        LogCapture log;
        const u8 px[16] = {};
        for (int k = 0; k < 3; k++) {
            u32 id = gfx_sdlgpu_api.new_texture();
            gfx_sdlgpu_api.select_texture(0, id, true);
            gfx_sdlgpu_api.upload_texture(px, 2, 2);
            gfx_sdlgpu_api.set_sampler_parameters(0, true, u32(k), 0);
        }
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, "SDL_gpu: the device has no anisotropic filtering; anisotropy = 16 is not applied"),
                  c.lines)
            << c.device << "\n" << text;
        ASSERT_EQ(asked.size(), 3u) << c.device;
        for (u32 a : asked) EXPECT_EQ(a, c.sampler) << c.device;
        gpu = kGpuLayer;
        gfx_sdlgpu_reset();
    }
}


}  // namespace
