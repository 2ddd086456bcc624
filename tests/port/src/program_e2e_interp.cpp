// A test build of the program whose feeder moves a red quad over a black
// field: 10 units right each game frame (60 a second, counted in presents),
// and every 8 frames a
// jump to the start of the other of two rows 80 units apart. Presents between
// game frames show where interpolation put the quad.
#include <unistd.h>

#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/shadow.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/src/program_feeder.h"

namespace {

constexpr u32 kDl = 0x80200000, kProj = 0x80201000, kIdent = 0x80201040, kMv = 0x80201080;
constexpr u32 kField = 0x80202000, kQuad = 0x80202100;

const float kOrtho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};

// Where the quad's centre is in game frame i.
void quadAt(u32 i, float* x, float* y) {
    *x = -70.0f + 10.0f * float(i % 8);
    *y = (i / 8) % 2 ? -40.0f : 40.0f;
}

void putModelview(u32 i) {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    quadAt(i, &m[3][0], &m[3][1]);
    GfxPutMatrix(kMv, m, Marks::BigEndian);
}

void buildScene(void) {
    const float ident[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    GfxPutMatrix(kProj, kOrtho, Marks::BigEndian);
    GfxPutMatrix(kIdent, ident, Marks::BigEndian);
    putModelview(0);
    std::vector<TestVtx> field = {{-100, -100, 0, 0, 0, {0, 0, 0, 255}},
                                  {100, -100, 0, 0, 0, {0, 0, 0, 255}},
                                  {100, 100, 0, 0, 0, {0, 0, 0, 255}},
                                  {-100, 100, 0, 0, 0, {0, 0, 0, 255}}};
    std::vector<TestVtx> quad = {{-10, -10, 0, 0, 0, {255, 0, 0, 255}},
                                 {10, -10, 0, 0, 0, {255, 0, 0, 255}},
                                 {10, 10, 0, 0, 0, {255, 0, 0, 255}},
                                 {-10, 10, 0, 0, 0, {255, 0, 0, 255}}};
    GfxPutVertices(kField, field, Marks::BigEndian);
    GfxPutVertices(kQuad, quad, Marks::BigEndian);
    u32 w0, w1;
    GfxShadeCombineWords(&w0, &w1);
    DlBuilder b(kDl);
    b.mtx(kProj, 2 | 4).mtx(kIdent, 2).geometry(0xFFFFFFFF, 0).combine(w0, w1);
    b.vtx(4, 0, kField).tri2(0, 1, 2, 0, 2, 3);
    b.mtx(kMv, 2).vtx(4, 0, kQuad).tri2(0, 1, 2, 0, 2, 3);
    b.end();
}

// Time counts in presents, 144 to the second (the rate the settings cap the
// presents at): the interpolation's clock reads the count, and game frame i
// is handed over once 144 / 60 * i presents are out. What each present shows
// then follows from how many presents came before it, not from how busy the
// machine was: between two game frames there are always two presents or
// more, and the blend between them is measured in presents too.
constexpr u64 kPresentRate = 144, kGameRate = 60;
u64 presentClock(void) { return u64(gfx_presents.load()) * 1000000000ull / kPresentRate; }

// Waits for frame i's present (on the feeder's thread), then writes its
// matrix; the feeder writes it only once the last task was drawn.
void paceByPresents(u32 i) {
    const u32 due = u32(u64(i) * kPresentRate / kGameRate);
    while (gfx_presents.load() < due && !__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED)) usleep(500);
    putModelview(i);
}

// Runs on the host main thread before the main loop, which alone reads the clock.
void feederBoot(void) {
    buildScene();
    g_gfx.interp.clock = presentClock;
    feeder::Start(kDl, {paceByPresents, 0});
}

}  // namespace

int main(int, char**) { return Port_RunProgram(feederBoot); }
