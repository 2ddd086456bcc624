// The display-list interpreter over an arbitrary command list: the input is
// placed at the end of RAM (its own data: vertices, matrices, textures) and
// run as one graphics task into a recording backend, which checks what it is
// given. A frame is closed after every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_state.h"
#include "tests/fuzz/fuzz_image.h"

namespace {
// The N64 address of the 2D microcode's text, which gfx_run recognises.
constexpr u32 kFuzzS2dexText = 0x8007D050u;

struct Program {
    u64 id0;
    u32 id1;
};
std::deque<Program> sPrograms;  // the renderer keeps the pointers
u32 sTextures;
u64 sTris;

void check(bool ok) {
    if (!ok) abort();
}

void rUnload(ShaderProgram*) {}
ShaderProgram* rLookup(u64 id0, u32 id1) {
    for (Program& p : sPrograms)
        if (p.id0 == id0 && p.id1 == id1) return reinterpret_cast<ShaderProgram*>(&p);
    return nullptr;
}
void rLoad(ShaderProgram*) {}
ShaderProgram* rCreate(u64 id0, u32 id1) {
    check(!rLookup(id0, id1));  // a program is made once per key
    sPrograms.push_back({id0, id1});
    return reinterpret_cast<ShaderProgram*>(&sPrograms.back());
}
u32 rNewTexture() { return ++sTextures; }
void rSelectTexture(int tile, u32, bool) { check(tile == 0 || tile == 1); }
// Every texel of an upload is read: a short buffer shows as a sanitizer report
// or a wrong size as a check.
void rUploadTexture(const u8* texels, u32 w, u32 h) {
    check(w > 0 && h > 0 && u64(w) * h * 4 <= 16777216u);  // the upload buffer's room
    volatile u8 sum = 0;
    for (u64 i = 0; i < u64(w) * h * 4; i += 61) sum = u8(sum + texels[i]);
    (void)sum;
}
void rSampler(int tile, bool, u32, u32) { check(tile == 0 || tile == 1); }
void rDepth(bool, bool, bool, bool, u16) {}
void rViewport(int, int, int w, int h) { check(w >= 0 && h >= 0); }
void rScissor(int, int, int w, int h) { check(w >= 0 && h >= 0); }
void rUseAlpha(bool, bool) {}
void rDraw(float* buf, size_t len, size_t tris) {
    check(tris > 0 && len % (3 * tris) == 0);
    volatile float sum = 0;
    for (size_t i = 0; i < len; i += 7) sum = sum + buf[i];
    sTris += tris;
}
void rNothing() {}
int rCreateFb() { return 1; }
void rUpdateFb(int, u32, u32, u32, bool) {}
bool rStartDraw(int, float) { return true; }
void rClear(bool, bool) {}
void rResolve(int, int) {}
void rDeleteTexture(u32) {}
void rFilter(FilteringMode) {}
void rUpload(const float*, size_t) {}
void rDrawUploaded(size_t, size_t) {}
void rCounter(int) {}
void rShot(const char*) {}

void wInit(const GfxWindowInitSettings*) {}
s32 wFullscreen() { return 0; }
void wSetFullscreen(bool) {}
void wDims(u32* w, u32* h, s32* x, s32* y) {
    *w = 640, *h = 480;
    if (x) *x = 0;
    if (y) *y = 0;
}
bool wInterval(int) { return true; }

GfxRenderingAPI sRapi{rUnload,    rLoad,     rCreate,   rLookup,     rNewTexture,    rSelectTexture, rUploadTexture,
                      rSampler,   rDepth,    rViewport, rScissor,    rUseAlpha,      rDraw,          rNothing,
                      rNothing,   rNothing,  rCreateFb, rUpdateFb,   rStartDraw,     rClear,         rResolve,
                      rDeleteTexture, rFilter, rResolve, rUpload,    rDrawUploaded,  rCounter,       rShot};
GfxWindowManagerAPI sWapi{wInit, wFullscreen, wSetFullscreen, wDims, rNothing, rNothing, wInterval};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        FuzzImage();
        gfx_reset_state();
        GfxInitSettings set{&sWapi, &sRapi, GfxWindowInitSettings{"fuzz", 640, 480, false, false, true}};
        gfx_init(&set);
        ready = true;
    }
    if (size < 8) return 0;
    // The first byte picks the settings a player may have: widescreen, filter,
    // draw distance, seamless sky, edge fill; bit 0 of the second the
    // microcode the task starts in (F3DEX2, or S2DEX2 for the sprites and
    // backgrounds, whose address no mutation would find); the rest is the list.
    u8 opt = data[0];
    gfx_aspect_mode = opt & 3 ? (opt & 3) - 1 : 0;
    gfx_draw_distance = (opt & 4) ? 4 : 1;
    gfx_seamless_sky = (opt >> 3) & 1;
    gfx_edge_fill = (opt >> 4) & 1;
    gfx_set_texture_filter(FilteringMode((opt >> 5) % 3));
    u32 ucode = (data[1] & 1) ? kFuzzS2dexText : 0;
    u32 at = FuzzPlaceInput(data + 8, size - 8);
    // Segment 1 is the list's own start, so an input names its records
    // (vertices, sprites, textures) by their offset in it, whatever its size.
    g_gfx.segment_base[1] = reinterpret_cast<const u8*>(uintptr_t(at));
    gfx_run(reinterpret_cast<const void*>(uintptr_t(at)), ucode);
    gfx_end_frame();
    FuzzClearInput();
    return 0;
}
