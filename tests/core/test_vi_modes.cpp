// Video modes. The video-interface calls are wrapped at link time for this
// test (the host's own do nothing visible), so each call is recorded.
#include <gtest/gtest.h>

#include <string>

#include "game/core/gfxtask.h"
#include "game/core/video.h"
#include "src/mem/mem.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"

namespace {
std::string sVi;
}

// The wrapped symbols are the C++ names of the calls (see tests/CMakeLists.txt);
// the host's own versions have no effect a test could see, so none is called.
extern "C" {
void __wrap__Z11osViSetModePv(void* mode) { sVi += "mode:" + std::to_string(Port_Rd32(mode)) + " "; }
void __wrap__Z9osViBlackh(u8 active) { sVi += "black:" + std::to_string(active) + " "; }
void __wrap__Z22osViSetSpecialFeaturesj(u32 f) { sVi += "feat:" + std::to_string(f) + " "; }
void __wrap__Z13osViSetXScalef(f32 s) { sVi += "x:" + std::to_string(s).substr(0, 3) + " "; }
void __wrap__Z13osViSetYScalef(f32 s) { sVi += "y:" + std::to_string(s).substr(0, 3) + " "; }
}

namespace {
constexpr u32 kConfigs = 0x80350000u;  // ViConfig records, 128 bytes apart
ViConfig* Cfg(u32 i) { return static_cast<ViConfig*>(At(kConfigs + 128 * i)); }

class VideoTest : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        PlantVideoAndTimerTables();
        sVi.clear();
    }
};
}  // namespace

TEST_F(VideoTest, ApplyingTheSameConfigurationTwiceMakesOneSetOfCalls) {
    RunOnGameStack([] {
        Video_SetMode(Cfg(0), 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f, 1.0f);
        Vi_InitConfig(Cfg(1), 1);
        Vi_ApplyConfig(Cfg(0));
        Vi_ApplyConfig(Cfg(0));
    });
    // Visible: un-blank before the mode; features gamma off, dither off, divot on.
    EXPECT_EQ(sVi, "black:0 mode:2 feat:26 x:1.0 y:1.0 ");
    sVi.clear();
    RunOnGameStack([] {
        Vi_ApplyConfig(Cfg(1));
        Vi_ApplyConfig(Cfg(1));
        Vi_ApplyConfig(Cfg(0));
    });
    // Blank: the mode first, then black.
    EXPECT_EQ(sVi, "mode:14 black:1 black:0 mode:2 feat:26 x:1.0 y:1.0 ");
    EXPECT_EQ(Rd32(GameAddr::gViCurrentConfig), kConfigs);
}

TEST_F(VideoTest, ModeEntryComesFromThePlantedTableByItsIndexing) {
    struct Case { s32 standard, res, aa, field, c32; u32 entry; } cases[] = {
        {0, 0, 1, 0, 0, 2}, {1, 0, 0, 0, 0, 14}, {1, 1, 0, 1, 1, 27}, {2, 0, 1, 0, 0, 30}, {2, 1, 1, 1, 0, 39},
    };
    for (const Case& c : cases) {
        RunOnGameStack([&] { Video_SetMode(Cfg(0), c.standard, c.res, c.aa, c.field, c.c32, 0, 0, 0, 0, 1.0f, 1.0f); });
        EXPECT_EQ(Port_Rd32(Cfg(0)), c.entry) << "standard " << c.standard << " resolution " << c.res;
    }
}

TEST_F(VideoTest, SizesFollowResolutionColourAndScale) {
    struct Case { s32 res, c32; f32 sx, sy; s32 w, h, bpr; u32 fb, zb; } cases[] = {
        {0, 0, 1.0f, 1.0f, 320, 240, 640, 153600, 153600},
        {0, 1, 1.0f, 1.0f, 320, 240, 1280, 307200, 153600},
        {0, 0, 1.0f, 0.5f, 320, 120, 640, 76800, 76800},   // height by sy / sx
        {0, 0, 2.0f, 2.0f, 640, 240, 1280, 307200, 307200},  // width by sx only
        {1, 0, 1.0f, 1.0f, 640, 480, 1280, 614400, 614400},
    };
    for (const Case& c : cases) {
        RunOnGameStack([&] { Video_SetMode(Cfg(0), 0, c.res, 0, 0, c.c32, 0, 0, 0, 0, c.sx, c.sy); });
        EXPECT_EQ(s32(Port_Rd32(&Cfg(0)->width)), c.w);
        EXPECT_EQ(s32(Port_Rd32(&Cfg(0)->height)), c.h);
        EXPECT_EQ(s32(Port_Rd32(&Cfg(0)->bytesPerRow)), c.bpr);
        EXPECT_EQ(Port_Rd32(&Cfg(0)->fbSize), c.fb);
        EXPECT_EQ(Port_Rd32(&Cfg(0)->zbSize), c.zb);
        EXPECT_EQ(Port_Rd8(&Cfg(0)->blank), 0);
    }
    // High resolution overrides the width, x-scale and first origin registers.
    EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(Cfg(0)) + 8), 640u);
    EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(Cfg(0)) + 32), 1024u);
    EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(Cfg(0)) + 40), 1280u);
}

TEST_F(VideoTest, FeatureBitsPerOption) {
    struct Case { s32 gamma, gdither, divot, dfilter; u32 features; } cases[] = {
        {0, 0, 0, 0, 0x2A}, {1, 0, 0, 0, 0x29}, {0, 1, 0, 0, 0x26}, {0, 0, 1, 0, 0x1A}, {1, 1, 1, 1, 0x55},
    };
    for (const Case& c : cases) {
        RunOnGameStack([&] { Video_SetMode(Cfg(0), 0, 0, 0, 0, 0, c.gamma, c.gdither, c.divot, c.dfilter, 1.0f, 1.0f); });
        EXPECT_EQ(Port_Rd32(&Cfg(0)->features), c.features);
    }
}

TEST_F(VideoTest, HangScreenFramebufferIsAllocatedOnceAndNeverInTheLiveHeap) {
    Task* ctx = static_cast<Task*>(At(0x80358000u));
    u32 first = 0, second = 0;
    s32 allocs = 0;
    RunOnGameStack([&] {
        Fb_ForgetHangFramebuffer();
        Heap_Init(&gMainHeap, At(0x80137170), 0x80800000 - 0x80137170);
        Fb_CreateContext(ctx);
        first = ctx->framebuffer.addr;
        Fb_CreateContext(ctx);
        second = ctx->framebuffer.addr;
        allocs = gMainHeap.numAllocs;
    });
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first % 64, 0u);
    EXPECT_EQ(second, first);
    EXPECT_EQ(allocs, 1) << "the hang screen allocated again";
    EXPECT_EQ(Rd32(GameAddr::gLastFramebuffer), first);
    // A full heap and no framebuffer known: no screen at all, never a guess.
    Task* none = nullptr;
    RunOnGameStack([&] {
        Fb_ForgetHangFramebuffer();
        Heap_Init(&gMainHeap, At(0x80137170), 1024);
        gLastFramebuffer = nullptr;
        none = Fb_CreateContext(ctx);
    });
    EXPECT_EQ(none, nullptr);
}
