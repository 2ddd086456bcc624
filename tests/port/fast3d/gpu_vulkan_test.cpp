// The GPU layer on a real Vulkan device (lavapipe on the test command's X
// display, with the validation layer when GMOR_DEBUG_GPU is set): copies in
// and out, blits, mipmaps, cycled transfer buffers and deferred releases.
// Skipped only without a display; a missing device or any validation message
// fails.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/fast3d/gfx_sdlgpu.h"
#include "port/fast3d/gpu.h"

namespace {

// DISPLAY is tested first, so SDL is not started without one. A true answer leaves SDL's video
// subsystem running, which creating a window needs.
bool needDisplay(void) {
    const char* d = getenv("DISPLAY");
    return d && *d && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Four bytes in the order of an R8G8B8A8 texel, so pixel vectors go to and from mapped memory with
// a plain memcpy.
struct Rgba {
    u8 r, g, b, a;
};

// A device per test suite, with helpers that stage, copy and read back.
class GpuLayer : public ::testing::Test {
protected:
    // One device is shared by the whole suite. Nothing is reported from here: dev_ stays null, and
    // SetUp then tells an unset display, which skips, from a missing device, which fails.
    static void SetUpTestSuite() {
        if (!needDisplay()) return;
        dev_ = gpu_create_device(getenv("GMOR_DEBUG_GPU") != nullptr);
    }
    static void TearDownTestSuite() {
        if (dev_) gpu_destroy_device(dev_);
        dev_ = nullptr;
    }
    void SetUp() override {
        const char* d = getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display (DISPLAY unset): run under xvfb-run";
        ASSERT_NE(dev_, nullptr) << "no Vulkan device: " << gpu_error();
        // The device outlives a single test, so leaks and validation messages are measured against
        // the counts at the test's start.
        baseline_ = gpu_live_objects(dev_);
        messages_ = gpu_validation_messages();
    }
    void TearDown() override {
        // googletest runs TearDown after a skipped or failed SetUp too, when there may be no
        // device.
        if (!dev_) return;
        // Objects used by submitted work are freed late; counting them before the device is idle
        // would report them as leaks.
        gpu_wait_idle(dev_);
        EXPECT_EQ(gpu_live_objects(dev_), baseline_) << "objects left alive";
        EXPECT_EQ(gpu_validation_messages(), messages_) << "the validation layer complained";
    }

    GpuTexture* texture(u32 w, u32 h, u32 levels = 1, u32 samples = 1) {
        // Both usages are requested because the tests blit out of these textures as well as into
        // them.
        GpuTextureDesc d{GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER | GPU_TEXTUREUSAGE_COLOR_TARGET,
                         w, h, levels, samples};
        GpuTexture* t = gpu_create_texture(dev_, &d);
        EXPECT_NE(t, nullptr) << gpu_error();
        return t;
    }
    // Stages pixels through a cycled map and records their upload.
    void upload(GpuCommandBuffer* cmd, GpuTransferBuffer* tb, GpuTexture* t, const std::vector<Rgba>& px,
                u32 w, u32 h) {
        // Cycling lets the map take a fresh store while recorded work still refers to the old one.
        // A failed ASSERT leaves only this helper; the calling test goes on.
        void* p = gpu_map_transfer_buffer(dev_, tb, true);
        ASSERT_NE(p, nullptr) << gpu_error();
        memcpy(p, px.data(), px.size() * 4);
        gpu_unmap_transfer_buffer(dev_, tb);
        // The copy is only recorded and reads the store after cmd is submitted, so the contents
        // must stay untouched until then.
        gpu_upload_to_texture(cmd, tb, 0, t, 0, 0, w, h);
    }
    // Level 0 of t, rows top first; submits and waits.
    std::vector<Rgba> download(GpuTexture* t, u32 w, u32 h, GpuCommandBuffer* cmd = nullptr) {
        // A cmd passed in is used up: the readback is added behind the caller's commands and
        // everything is submitted together, so the caller must not submit or reuse it.
        if (!cmd) cmd = gpu_acquire_command_buffer(dev_);
        GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, w * h * 4, true);
        gpu_download_from_texture(cmd, t, 0, 0, w, h, tb, 0);
        // The wait is needed because the pixels are read right below. That map does not cycle,
        // since a fresh store would not hold them.
        EXPECT_TRUE(gpu_submit(cmd, true)) << gpu_error();
        std::vector<Rgba> out(w * h);
        memcpy(out.data(), gpu_map_transfer_buffer(dev_, tb, false), w * h * 4);
        gpu_unmap_transfer_buffer(dev_, tb);
        gpu_release_transfer_buffer(dev_, tb);
        return out;
    }

    static GpuDevice* dev_;
    u32 baseline_ = 0, messages_ = 0;
};
GpuDevice* GpuLayer::dev_ = nullptr;

// Two steps of tolerance allow for rounding: the mean of 255 and 0 is 127.5 and may be stored as
// 127 or 128.
void expectNear(Rgba got, Rgba want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 2) << what;
    EXPECT_NEAR(got.g, want.g, 2) << what;
    EXPECT_NEAR(got.b, want.b, 2) << what;
    EXPECT_NEAR(got.a, want.a, 2) << what;
}

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

TEST_F(GpuLayer, UploadFlippedBlitDownload) {
    GpuTexture* a = texture(2, 2);
    GpuTexture* b = texture(2, 2);
    GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, 16, false);
    GpuCommandBuffer* cmd = gpu_acquire_command_buffer(dev_);
    upload(cmd, tb, a, {kRed, kGreen, kBlue, kWhite}, 2, 2);
    // Source and target are each a texture, level, x, y, width and height; then come the load
    // operation, clear colour, flip and filter. The old contents of b need not be kept since the
    // blit covers it fully.
    GpuBlitInfo bi{{a, 0, 0, 0, 2, 2}, {b, 0, 0, 0, 2, 2}, GPU_LOADOP_DONT_CARE, {}, true, GPU_FILTER_NEAREST};
    gpu_blit(cmd, &bi);
    std::vector<Rgba> got = download(b, 2, 2, cmd);
    // Flipped: the bottom row lands on top, columns unchanged.
    expectNear(got[0], kBlue, "top left");
    expectNear(got[1], kWhite, "top right");
    expectNear(got[2], kRed, "bottom left");
    expectNear(got[3], kGreen, "bottom right");
    gpu_release_transfer_buffer(dev_, tb);
    gpu_release_texture(dev_, a);
    gpu_release_texture(dev_, b);
}

TEST_F(GpuLayer, BlitClearsOnlyWhereAsked) {
    GpuTexture* a = texture(1, 1);
    GpuTexture* b = texture(4, 1);
    GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, 16, false);
    GpuCommandBuffer* cmd = gpu_acquire_command_buffer(dev_);
    upload(cmd, tb, a, {kGreen}, 1, 1);
    // A centred column over a cleared target: the edges are the clear colour.
    GpuBlitInfo bi{{a, 0, 0, 0, 1, 1}, {b, 0, 1, 0, 2, 1}, GPU_LOADOP_CLEAR, {0, 0, 0, 1}, false,
                   GPU_FILTER_NEAREST};
    gpu_blit(cmd, &bi);
    std::vector<Rgba> got = download(b, 4, 1, cmd);
    expectNear(got[0], kBlack, "left bar");
    expectNear(got[1], kGreen, "picture");
    expectNear(got[2], kGreen, "picture");
    expectNear(got[3], kBlack, "right bar");
    gpu_release_transfer_buffer(dev_, tb);
    gpu_release_texture(dev_, a);
    gpu_release_texture(dev_, b);
}

TEST_F(GpuLayer, MipmapsAverageEachLevel) {
    // Top half red, bottom half blue: level 1 keeps the halves, level 2 mixes them.
    std::vector<Rgba> px(16);
    for (u32 i = 0; i < 16; i++) px[i] = i < 8 ? kRed : kBlue;
    // Three levels: 4x4, 2x2 and 1x1. A level 1 texel averages a 2x2 block of one colour; level 2
    // averages two red and two blue texels.
    GpuTexture* t = texture(4, 4, 3);
    GpuTexture* l1 = texture(2, 2);
    GpuTexture* l2 = texture(1, 1);
    GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, 64, false);
    GpuCommandBuffer* cmd = gpu_acquire_command_buffer(dev_);
    upload(cmd, tb, t, px, 4, 4);
    gpu_generate_mipmaps(cmd, t);
    // download reads level 0 only, so the smaller levels are first copied into textures of their
    // own.
    GpuBlitInfo b1{{t, 1, 0, 0, 2, 2}, {l1, 0, 0, 0, 2, 2}, GPU_LOADOP_DONT_CARE, {}, false, GPU_FILTER_NEAREST};
    GpuBlitInfo b2{{t, 2, 0, 0, 1, 1}, {l2, 0, 0, 0, 1, 1}, GPU_LOADOP_DONT_CARE, {}, false, GPU_FILTER_NEAREST};
    gpu_blit(cmd, &b1);
    gpu_blit(cmd, &b2);
    ASSERT_TRUE(gpu_submit(cmd, false));
    std::vector<Rgba> g1 = download(l1, 2, 2);
    std::vector<Rgba> g2 = download(l2, 1, 1);
    expectNear(g1[0], kRed, "level 1 top");
    expectNear(g1[3], kBlue, "level 1 bottom");
    expectNear(g2[0], Rgba{128, 0, 128, 255}, "level 2");
    gpu_release_transfer_buffer(dev_, tb);
    gpu_release_texture(dev_, t);
    gpu_release_texture(dev_, l1);
    gpu_release_texture(dev_, l2);
}

TEST_F(GpuLayer, TwoCycledMapsBeforeOneSubmitKeepBothContents) {
    GpuTexture* a = texture(1, 1);
    GpuTexture* b = texture(1, 1);
    // Room for one pixel, so both uploads use offset 0 of the same buffer. The copies run after
    // the submit: had the second map reused the store, both textures would come out blue.
    GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, 4, false);
    GpuCommandBuffer* cmd = gpu_acquire_command_buffer(dev_);
    upload(cmd, tb, a, {kRed}, 1, 1);
    // The first store is referenced by the recorded copy: the second map must
    // not write over it.
    upload(cmd, tb, b, {kBlue}, 1, 1);
    ASSERT_TRUE(gpu_submit(cmd, false));
    expectNear(download(a, 1, 1)[0], kRed, "first upload");
    expectNear(download(b, 1, 1)[0], kBlue, "second upload");
    gpu_release_transfer_buffer(dev_, tb);
    gpu_release_texture(dev_, a);
    gpu_release_texture(dev_, b);
}

TEST_F(GpuLayer, TextureReleasedWhileRecordedWorkUsesIt) {
    GpuTexture* a = texture(1, 1);
    GpuTexture* b = texture(1, 1);
    GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, 4, false);
    GpuCommandBuffer* cmd = gpu_acquire_command_buffer(dev_);
    upload(cmd, tb, a, {kGreen}, 1, 1);
    GpuBlitInfo bi{{a, 0, 0, 0, 1, 1}, {b, 0, 0, 0, 1, 1}, GPU_LOADOP_DONT_CARE, {}, false, GPU_FILTER_NEAREST};
    gpu_blit(cmd, &bi);
    u32 live = gpu_live_objects(dev_);
    gpu_release_texture(dev_, a);
    gpu_release_transfer_buffer(dev_, tb);
    // Still referenced by the unsubmitted commands: kept until they finish.
    EXPECT_EQ(gpu_live_objects(dev_), live);
    expectNear(download(b, 1, 1, cmd)[0], kGreen, "copy of the released texture");
    gpu_wait_idle(dev_);
    // Exactly the texture and the transfer buffer are gone. The buffer that download creates is
    // also released by it, so it does not change the sum.
    EXPECT_EQ(gpu_live_objects(dev_), live - 2);
    gpu_release_texture(dev_, b);
}

TEST_F(GpuLayer, SampleCountsAnsweredPerCount) {
    // Lavapipe renders with 1 and 4 samples only; 2 and 8 are refused by the
    // layer, never by making an invalid image.
    struct Case {
        u32 samples;
        bool ok;
    } cases[] = {{1, true}, {2, false}, {3, false}, {4, true}, {8, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(gpu_supports_sample_count(dev_, GPU_FORMAT_R8G8B8A8_UNORM, c.samples), c.ok) << c.samples;
        GpuTextureDesc d{GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_COLOR_TARGET, 8, 8, 1, c.samples};
        GpuTexture* t = gpu_create_texture(dev_, &d);
        EXPECT_EQ(t != nullptr, c.ok) << c.samples;
        if (!t) {
            EXPECT_NE(strstr(gpu_error(), "samples"), nullptr) << gpu_error();
        }
        // Reached with null for the refused counts, so the release has to accept null.
        gpu_release_texture(dev_, t);
    }
    EXPECT_TRUE(gpu_supports_format(dev_, GPU_FORMAT_D32_FLOAT, GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET));
}

TEST_F(GpuLayer, TextureSideUpToTheDeviceLimit) {
    u32 max = gpu_max_texture_side(dev_);
    // Vulkan requires 2D images of at least 4096 texels a side from a device.
    ASSERT_GE(max, 4096u);
    struct Case {
        u32 w, h;
        bool ok;
    } cases[] = {{max, 1, true}, {max + 1, 1, false}, {1, max, true}, {1, max + 1, false}, {0, 1, false}};
    // The limit must hold exactly on both axes, and a zero side is refused as well. One texel on
    // the other axis keeps the memory small: 16384 x 1 takes 64 KiB.
    for (const Case& c : cases) {
        GpuTextureDesc d{GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER, c.w, c.h, 1, 1};
        GpuTexture* t = gpu_create_texture(dev_, &d);
        EXPECT_EQ(t != nullptr, c.ok) << c.w << "x" << c.h;
        gpu_release_texture(dev_, t);
    }
}

TEST_F(GpuLayer, SwapchainPresentsAndFollowsTheWindowSize) {
    SDL_Window* w = SDL_CreateWindow("gpu test", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    ASSERT_TRUE(gpu_claim_window(dev_, w)) << gpu_error();
    const char* fmt = gpu_swapchain_format_name(dev_);
    EXPECT_TRUE(!strcmp(fmt, "B8G8R8A8_UNORM") || !strcmp(fmt, "R8G8B8A8_UNORM")) << fmt;
    EXPECT_TRUE(gpu_window_supports_present_mode(dev_, GPU_PRESENTMODE_VSYNC));
    // Frames in flight: 1 to 3.
    for (u32 n : {0u, 1u, 3u, 4u}) EXPECT_EQ(gpu_set_swapchain_parameters(dev_, GPU_PRESENTMODE_VSYNC, n), n >= 1 && n <= 3) << n;
    // The loop above left the last accepted value, 3, in force. With 2, the five frames below are
    // more than can be in flight, so per-frame resources have to be reused.
    ASSERT_TRUE(gpu_set_swapchain_parameters(dev_, GPU_PRESENTMODE_VSYNC, 2));

    GpuTexture* green = texture(1, 1);
    GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, 4, false);
    struct Step {
        int w, h;
    } steps[] = {{320, 240}, {320, 240}, {320, 240}, {400, 300}, {400, 300}};
    for (const Step& st : steps) {
        if (st.w != 320) {
            SDL_SetWindowSize(w, st.w, st.h);
            // The window system applies a new size some time after the request, so it is polled
            // for up to 50 x 10 ms. If it does not arrive, the size checks below fail.
            for (int i = 0; i < 50; i++) {
                SDL_PumpEvents();
                int cw = 0, ch = 0;
                SDL_Vulkan_GetDrawableSize(w, &cw, &ch);
                if (cw == st.w && ch == st.h) break;
                SDL_Delay(10);
            }
        }
        GpuCommandBuffer* cmd = gpu_acquire_command_buffer(dev_);
        upload(cmd, tb, green, {kGreen}, 1, 1);
        u32 sw = 0, sh = 0;
        GpuTexture* img = gpu_acquire_swapchain_texture(cmd, &sw, &sh);
        ASSERT_NE(img, nullptr) << gpu_error();
        EXPECT_EQ(sw, u32(st.w));
        EXPECT_EQ(sh, u32(st.h));
        // The target is the acquired image at its reported size. One green texel covers all of it,
        // so the old contents do not matter.
        GpuBlitInfo bi{{green, 0, 0, 0, 1, 1}, {img, 0, 0, 0, sw, sh}, GPU_LOADOP_DONT_CARE, {}, true,
                       GPU_FILTER_NEAREST};
        gpu_blit(cmd, &bi);
        ASSERT_TRUE(gpu_submit(cmd, false)) << gpu_error();
    }
    gpu_release_transfer_buffer(dev_, tb);
    gpu_release_texture(dev_, green);
    // The swapchain belongs to the window, so it is given up before SDL destroys the window.
    gpu_release_window(dev_);
    SDL_DestroyWindow(w);
}

TEST_F(GpuLayer, TheCombinerSpirvMakesModulesAndGarbageDoesNot) {
    GpuShader* vs = gpu_create_shader(dev_, GPU_SHADERSTAGE_VERTEX, combiner_vert_spv, combiner_vert_spv_words);
    GpuShader* fs = gpu_create_shader(dev_, GPU_SHADERSTAGE_FRAGMENT, combiner_frag_spv, combiner_frag_spv_words);
    EXPECT_NE(vs, nullptr) << gpu_error();
    EXPECT_NE(fs, nullptr) << gpu_error();
    // A SPIR-V module starts with the magic number 0x07230203, and the first word here is 1. The
    // length is given in words, not bytes.
    const u32 junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(gpu_create_shader(dev_, GPU_SHADERSTAGE_FRAGMENT, junk, 8), nullptr);
    gpu_release_shader(dev_, vs);
    gpu_release_shader(dev_, fs);
}

// The combiner's uniform block as the fragment shader declares it (std140).
struct CombinerBlock {
    s32 cc[4][4];
    s32 form[4];
    s32 opt[4];
    float noise[4];
};
static_assert(sizeof(CombinerBlock) == 112);

// Left half red, right half green, drawn with the combiner's "d = input 1"
// (form 1) for colour and alpha, from its uniforms or from its constants,
// single-sampled or at 4 samples resolved.
TEST_F(GpuLayer, CombinerDrawsTwoColoursAndResolvesThem) {
    struct Case {
        bool specialised;
        u32 samples;
    } cases[] = {{false, 1}, {false, 4}, {true, 1}, {true, 4}};
    GpuShader* vs = gpu_create_shader(dev_, GPU_SHADERSTAGE_VERTEX, combiner_vert_spv, combiner_vert_spv_words);
    ASSERT_NE(vs, nullptr) << gpu_error();
    GpuTexture* white = texture(1, 1);
    GpuSamplerDesc sd{false, false, 1, GPU_ADDRESS_REPEAT, GPU_ADDRESS_REPEAT};
    GpuSampler* nearest = gpu_create_sampler(dev_, &sd);
    ASSERT_NE(nearest, nullptr) << gpu_error();
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    std::vector<float> v;
    auto vertex = [&](float x, float y, const float* c) {
        v.insert(v.end(), {x, y, 0.5f, 1.0f, c[0], c[1], c[2], c[3]});
    };
    // Two triangles per half, 12 vertices in all: red from x -1 to 0, green from 0 to 1. On a
    // target 8 pixels wide the seam falls on the edge between pixels 3 and 4, so no pixel mixes
    // colours, even with 4 samples.
    for (int half = 0; half < 2; half++) {
        float x0 = half ? 0.0f : -1.0f, x1 = x0 + 1.0f;
        const float* c = half ? green : red;
        vertex(x0, -1, c), vertex(x1, -1, c), vertex(x1, 1, c);
        vertex(x0, -1, c), vertex(x1, 1, c), vertex(x0, 1, c);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.specialised ? "specialised" : "uniforms") << ", " << k.samples << " samples");
        // A private copy, because the specialised cases overwrite constants inside the shader
        // words.
        std::vector<u32> frag(combiner_frag_spv, combiner_frag_spv + combiner_frag_spv_words);
        CombinerBlock ub{};
        for (int e = 0; e < 2; e++) {
            ub.cc[e][3] = 1;  // d = input 1
            ub.form[e] = 1;
        }
        if (k.specialised) {
            u32 spec[GFX_SDLGPU_SPEC_CONSTANTS];
            // The scan fills spec with the word index in frag of each constant's value, and 23
            // must be found. Entries 1 + 4 * e + 3, that is 4 and 8, match cc[e][3]; 17 and 18
            // match form[e].
            ASSERT_EQ(gfx_sdlgpu_scan_spec_constants(frag.data(), frag.size(), spec), 23);
            frag[spec[0]] = 1;
            for (int e = 0; e < 2; e++) {
                frag[spec[1 + 4 * e + 3]] = 1;
                frag[spec[17 + e]] = 1;
            }
            ub = CombinerBlock{};  // the uniforms must not matter now
        }
        GpuShader* fs = gpu_create_shader(dev_, GPU_SHADERSTAGE_FRAGMENT, frag.data(), frag.size());
        ASSERT_NE(fs, nullptr) << gpu_error();
        GpuPipelineDesc pd{};
        pd.vs = vs;
        pd.fs = fs;
        pd.stride = 32;
        pd.num_attributes = 11;
        // Each entry is a component count and a byte offset. Attribute 4 reads the colour, 16
        // bytes into the 32-byte vertex; the other ten read from offset 0, so the whole set is
        // backed by the one buffer.
        for (u32 i = 0; i < 11; i++) pd.attributes[i] = {i == 1 || i == 2 ? 2u : 4u, i == 4 ? 16u : 0u};
        // Vulkan needs the pipeline's sample count to equal that of the target it draws into.
        pd.samples = k.samples;
        GpuPipeline* pl = gpu_create_pipeline(dev_, &pd);
        ASSERT_NE(pl, nullptr) << gpu_error();
        GpuTexture* target = texture(8, 4, 1, k.samples);
        GpuTexture* resolved = k.samples > 1 ? texture(8, 4) : nullptr;
        GpuBuffer* vb = gpu_create_buffer(dev_, u32(v.size() * 4));
        // Sized for the vertices but first used for the white pixel. The second map cycles, so the
        // vertex data does not overwrite the pixel, whose copy is still only recorded.
        GpuTransferBuffer* tb = gpu_create_transfer_buffer(dev_, u32(v.size() * 4), false);
        GpuCommandBuffer* cmd = gpu_acquire_command_buffer(dev_);
        upload(cmd, tb, white, {kWhite}, 1, 1);
        memcpy(gpu_map_transfer_buffer(dev_, tb, true), v.data(), v.size() * 4);
        gpu_unmap_transfer_buffer(dev_, tb);
        // Both uploads are recorded before the render pass begins, as Vulkan allows no copies
        // inside one.
        gpu_upload_to_buffer(cmd, tb, 0, vb, 0, u32(v.size() * 4));
        // Clearing to black makes a missing triangle show up as a wrong colour.
        GpuRenderPassDesc rd{target, GPU_LOADOP_CLEAR, {0, 0, 0, 1}, resolved, nullptr, GPU_LOADOP_DONT_CARE, 1.0f};
        GpuRenderPass* rp = gpu_begin_render_pass(cmd, &rd);
        gpu_bind_pipeline(rp, pl);
        gpu_set_viewport(rp, 0, 0, 8, 4, 0, 1);
        gpu_set_scissor(rp, 0, 0, 8, 4);
        gpu_push_uniforms(rp, &ub, sizeof ub);
        GpuTexture* tex[2] = {white, white};
        GpuSampler* samp[2] = {nearest, nearest};
        gpu_bind_samplers(rp, tex, samp);
        gpu_bind_vertex_buffer(rp, vb, 0);
        gpu_draw(rp, 12);
        // Released while the pass that uses them is still being recorded.
        gpu_release_buffer(dev_, vb);
        gpu_release_pipeline(dev_, pl);
        gpu_end_render_pass(rp);
        // Vulkan cannot copy a multisampled image to a buffer, so with 4 samples the resolved
        // texture is read. This also submits cmd and waits for the draw.
        std::vector<Rgba> got = download(resolved ? resolved : target, 8, 4, cmd);
        for (u32 y = 0; y < 4; y++)
            for (u32 x = 0; x < 8; x++) expectNear(got[y * 8 + x], x < 4 ? kRed : kGreen, x < 4 ? "left" : "right");
        gpu_release_transfer_buffer(dev_, tb);
        gpu_release_texture(dev_, target);
        gpu_release_texture(dev_, resolved);
        gpu_release_shader(dev_, fs);
    }
    gpu_release_sampler(dev_, nearest);
    gpu_release_texture(dev_, white);
    gpu_release_shader(dev_, vs);
}

TEST(GpuProbe, FindsTheDeviceOrSaysWhyNot) {
    if (!needDisplay()) GTEST_SKIP() << "no X display (DISPLAY unset): run under xvfb-run";
    char why[256] = "";
    EXPECT_TRUE(gpu_probe(why, sizeof why)) << why;
    // A driver list naming no file leaves the loader without a device: the
    // reason is what the player's log shows.
    const char* icd = getenv("VK_ICD_FILENAMES");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = icd ? icd : "";
    setenv("VK_ICD_FILENAMES", "/nonexistent/no_icd.json", 1);
    // Emptied so that the check below sees only text written by the failing probe.
    why[0] = 0;
    EXPECT_FALSE(gpu_probe(why, sizeof why));
    EXPECT_NE(why[0], 0);
    // The rest of the process shares the environment, so a variable that was unset is removed
    // again and not left empty.
    if (icd) setenv("VK_ICD_FILENAMES", saved.c_str(), 1);
    else unsetenv("VK_ICD_FILENAMES");
    // A failed probe must leave nothing behind that stops a later one from finding the device.
    EXPECT_TRUE(gpu_probe(why, sizeof why)) << why;
}

}  // namespace
