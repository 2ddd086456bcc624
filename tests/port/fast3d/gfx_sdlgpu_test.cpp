// The SDL GPU backend's start-up decisions: the specialisation constants
// found in the combiner SPIR-V the build made, and the present mode chosen
// for each swap interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "port/fast3d/gfx_sdlgpu.h"

namespace {

std::vector<u32> builtFragment(void) {
    return std::vector<u32>(combiner_frag_spv, combiner_frag_spv + combiner_frag_spv_words);
}

// The index just past the last OpSpecConstant of the words.
size_t endOfLastSpecConstant(const std::vector<u32>& w) {
    size_t end = 0;
    for (size_t i = 5; i < w.size() && (w[i] >> 16);) {
        if ((w[i] & 0xFFFF) == 50) end = i + (w[i] >> 16);
        i += w[i] >> 16;
    }
    return end;
}

TEST(SdlgpuSpecConstants, TheBuiltShaderCarriesAll23WithTheirDefaultWords) {
    std::vector<u32> w = builtFragment();
    ASSERT_GT(w.size(), 5u);
    EXPECT_EQ(w[0], 0x07230203u) << "not SPIR-V";
    u32 spec[GFX_SDLGPU_SPEC_CONSTANTS];
    for (u32& s : spec) s = ~0u;
    ASSERT_EQ(gfx_sdlgpu_scan_spec_constants(w.data(), w.size(), spec), 23);
    for (int i = 0; i < GFX_SDLGPU_SPEC_CONSTANTS; i++) {
        ASSERT_LT(spec[i], w.size()) << i;
        // Every constant defaults to 0 and sits in an OpSpecConstant of 4 words.
        EXPECT_EQ(w[spec[i]], 0u) << i;
        EXPECT_EQ(w[spec[i] - 3], (4u << 16) | 50u) << i;
        for (int j = 0; j < i; j++) EXPECT_NE(spec[i], spec[j]) << i << " and " << j;
    }
}

TEST(SdlgpuSpecConstants, AStrippedOrCutCopyLacksThem) {
    std::vector<u32> w = builtFragment();
    u32 spec[GFX_SDLGPU_SPEC_CONSTANTS] = {};
    // The scan stops at the real word count: cut one word short of the last
    // constant and only 22 remain.
    size_t end = endOfLastSpecConstant(w);
    ASSERT_GT(end, 0u);
    EXPECT_EQ(gfx_sdlgpu_scan_spec_constants(w.data(), end, spec), 23);
    EXPECT_EQ(gfx_sdlgpu_scan_spec_constants(w.data(), end - 1, spec), 22);
    // Without the SpecId decorations (each turned into four OpNop) no word is a constant's.
    for (size_t i = 5; i < w.size() && (w[i] >> 16);) {
        size_t len = w[i] >> 16;
        if ((w[i] & 0xFFFF) == 71 && len == 4 && w[i + 2] == 1)
            for (size_t k = 0; k < 4; k++) w[i + k] = 1u << 16;
        i += len;
    }
    EXPECT_EQ(gfx_sdlgpu_scan_spec_constants(w.data(), w.size(), spec), 0);
    // A zero word count ends the walk.
    std::vector<u32> z = builtFragment();
    z[5] = 0;
    EXPECT_EQ(gfx_sdlgpu_scan_spec_constants(z.data(), z.size(), spec), 0);
}

TEST(SdlgpuPresentMode, EachIntervalPicksAModeTheWindowHas) {
    struct Case {
        int interval;
        bool immediate, mailbox;
        GpuPresentMode mode;
        u32 in_flight;
    } cases[] = {
        {0, true, true, GPU_PRESENTMODE_IMMEDIATE, 2}, {0, false, true, GPU_PRESENTMODE_MAILBOX, 2},
        {0, false, false, GPU_PRESENTMODE_VSYNC, 2},   {1, true, true, GPU_PRESENTMODE_VSYNC, 2},
        {-1, true, true, GPU_PRESENTMODE_VSYNC, 2},    {2, true, true, GPU_PRESENTMODE_VSYNC, 1},
    };
    for (const Case& c : cases) {
        GfxSdlgpuPresent p = gfx_sdlgpu_present_for(c.interval, c.immediate, c.mailbox);
        EXPECT_EQ(p.mode, c.mode) << c.interval << c.immediate << c.mailbox;
        EXPECT_EQ(p.in_flight, c.in_flight) << c.interval;
    }
}

}  // namespace

namespace {

// A device whose support answers and refusals the test sets.
struct FakeDevice {
    u32 colour, depth;  // bit n: n samples supported
    u32 refuse;         // bit n: making n samples fails
    std::vector<u32> made;
    static bool supports(void* ctx, bool depth, u32 n) {
        auto* f = static_cast<FakeDevice*>(ctx);
        return ((depth ? f->depth : f->colour) & n) != 0;
    }
    static bool make(void* ctx, u32 n, char* err) {
        auto* f = static_cast<FakeDevice*>(ctx);
        f->made.push_back(n);
        if (f->refuse & n) {
            snprintf(err, 256, "%u samples are not supported", n);
            return false;
        }
        return true;
    }
};

TEST(SdlgpuMsaa, TheCapIsTheLargestCountBothTargetsSupport) {
    struct Case {
        u32 colour, depth, cap;
    } cases[] = {
        {1 | 8, 1 | 4, 1},          // no count both have
        {1 | 4 | 8, 1 | 4, 4},      // RGBA8 8x, depth 4x
        {1 | 2 | 4 | 8, 1 | 2 | 4 | 8, 8},
        {1 | 4, 1 | 4, 4},          // lavapipe: 1 and 4 only
        {1 | 2, 1 | 2 | 4, 2},
    };
    for (const Case& c : cases) {
        FakeDevice f{c.colour, c.depth, 0, {}};
        EXPECT_EQ(gfx_sdlgpu_msaa_cap(FakeDevice::supports, &f), c.cap) << c.colour << "/" << c.depth;
    }
}

TEST(SdlgpuMsaa, ARefusedCountFallsBackOnceAndLeavesTheCapAlone) {
    // Lavapipe's answers: 2x unsupported but inside the 4x cap.
    FakeDevice f{1 | 4, 1 | 4, 2, {}};
    GfxSdlgpuMsaa m{};
    struct Step {
        int fb;
        u32 wanted, got;
    } steps[] = {{1, 2, 1}, {1, 2, 1}, {1, 4, 4}, {1, 8, 4}, {1, 16, 4}, {0, 4, 1}, {1, 1, 1}, {1, 0, 1}};
    for (const Step& s : steps)
        EXPECT_EQ(gfx_sdlgpu_msaa_choose(&m, s.fb, s.wanted, FakeDevice::supports, FakeDevice::make, &f), s.got)
            << "fb " << s.fb << " msaa " << s.wanted;
    EXPECT_EQ(m.cap, 4u);
    EXPECT_EQ(m.refused, 2u);
    // 2x is tried once only: the second request goes straight to 1x.
    EXPECT_EQ(std::count(f.made.begin(), f.made.end(), 2u), 1);
}

}  // namespace

namespace {

TEST(SdlgpuTextureSide, CutToTheDeviceLimitWithOneWarning) {
    bool warned = false;
    struct Case {
        u32 side, got;
        bool warned;
    } cases[] = {{4095, 4095, false}, {4096, 4096, false}, {4097, 4096, true}, {8192, 4096, true}, {1, 1, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_sdlgpu_fit_side(c.side, 4096, &warned), c.got) << c.side;
        EXPECT_EQ(warned, c.warned) << c.side;
    }
}

}  // namespace
