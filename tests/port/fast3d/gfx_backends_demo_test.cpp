// Both backends on a frame of the demo cart's race: the game's own display
// list (the road and the scenery seen obliquely from the chase camera, the
// cars, the HUD), drawn by OpenGL and by Vulkan (lavapipe on the test
// command's X display) at the player's defaults with anisotropic filtering
// at 16, give one picture and one screenshot file. Skipped only without a
// display; a missing device fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ultra64.h"
#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdlgpu.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/video.h"
#include "tests/kit/demo_race.h"
#include "tests/kit/fake_pads.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/fast3d/kit/vk_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {

// Five seconds into the race: past the countdown, the field on the move.
constexpr s32 kRaceFrame = 300;
constexpr u32 kW = 640, kH = 480;

struct Shot {
    Bmp bmp;
    std::string file;  // the file's bytes
};

// A fresh renderer on rapi at the player's defaults (4 samples, the game at
// the window's 480 lines, bilinear filtering, no counter) with the given
// anisotropy draws the task twice, as the program draws one frame after
// another: the list clears the depth buffer before it names it, so only a
// renderer that drew a frame before knows the clear for one. The second
// screenshot is kept as `name`.
bool DrawTask(GfxRenderingAPI* rapi, const OSTask* task, u32 anisotropy, const char* name, Shot* out) {
    gfx_reset_state();
    g_gfx.exit_fn = [](int) {};
    setenv("GMOR_SHOT", "2", 1);
    gfx_msaa_level = 4;
    gfx_anisotropy = anisotropy;
    GfxWindowManagerAPI* wapi = rapi == &gfx_sdlgpu_api ? VkWindowApi(kW, kH) : GlWindowApi(kW, kH);
    GfxInitSettings set{wapi, rapi, {"demo frame", kW, kH, false, false, true}};
    gfx_init(&set);
    if (rapi == &gfx_sdlgpu_api && !gfx_sdlgpu_device()) return false;
    gfx_set_texture_filter(FILTER_LINEAR);
    const bool kept = ShootTheSecondOfTwoFrames(task, name);
    if (rapi == &gfx_sdlgpu_api) gfx_sdlgpu_reset();
    out->file = ReadFile(name);
    return kept && LoadBmp(name, &out->bmp) && out->bmp.w == int(kW) && out->bmp.h == int(kH);
}

// Pixels of a and b (the same size) apart by more than tol in any of the
// four channels.
int PixelsApart(const Bmp& a, const Bmp& b, int tol) {
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (size_t c = 0; c < 4; c++)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tol) {
                n++;
                break;
            }
    return n;
}

// The bytes of a BMP file before its pixels (headers and masks).
std::string Header(const std::string& file) {
    if (file.size() < 14) return file;
    const u32 at = u32(u8(file[10])) | u32(u8(file[11])) << 8 | u32(u8(file[12])) << 16 | u32(u8(file[13])) << 24;
    return file.substr(0, at);
}

TEST(BackendsOnTheDemoCart, ARaceFrameWithAnisotropy16IsOnePictureAndOneFileInBoth) {
    if (const std::string why = VkDisplayMissing(); !why.empty()) GTEST_SKIP() << why;
    const std::string error = DemoRace_Run(
        kDemoRaceField,
        [](s32 f) {
            FakePads_Set(0, DemoRace_Pad(f));
            DemoRace_Frame();
            return f < kRaceFrame;
        },
        DemoRacePace::kUnpaced);
    ASSERT_EQ(error, "");
    const OSTask* task = DemoRace_LastGraphicsTask();
    ASSERT_NE(task, nullptr);

    Shot gl, vk, vkPlain;
    ASSERT_TRUE(DrawTask(&gfx_opengl_api, task, 16, "demo_frame_gl_aniso16.bmp", &gl));
    ASSERT_TRUE(DrawTask(&gfx_sdlgpu_api, task, 16, "demo_frame_vk_aniso16.bmp", &vk));
    ASSERT_TRUE(DrawTask(&gfx_sdlgpu_api, task, 1, "demo_frame_vk_aniso1.bmp", &vkPlain));

    // The frame is the race's: the road seen obliquely, whose texels
    // anisotropic filtering changes, fills much of it.
    const int filtered = PixelsApart(vk.bmp, vkPlain.bmp, 0);
    EXPECT_GT(filtered, 500) << "pixels anisotropy 16 changes in Vulkan's picture";
    const int apart = PixelsApart(vk.bmp, gl.bmp, 1), touched = PixelsApart(vk.bmp, gl.bmp, 0);
    EXPECT_EQ(apart, 0) << "pixels apart by more than 1 in a channel (" << touched << " apart at all)";
    printf("demo frame: %d pixels apart by more than 1, %d at all; anisotropy 16 changes %d\n", apart, touched,
           filtered);
    EXPECT_EQ(Header(vk.file), Header(gl.file)) << "the files' headers";
    EXPECT_EQ(vk.file.size(), gl.file.size());
}

}  // namespace
