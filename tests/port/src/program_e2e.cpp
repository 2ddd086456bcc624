// A test build of the program: the host layer as the player gets it, with the
// game's boot replaced by a feeder that plays the game's graphics road. It
// writes a display list into the memory image and, every 20 ms, hands its task
// to the RCP queue and swaps the framebuffer (tests/port/src/program_feeder.h).
#include "port/src/shadow.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/src/program_feeder.h"

namespace {

constexpr u32 kDl = 0x80200000, kMtx = 0x80201000, kVtx = 0x80202000;

// Left half red, right half green.
void buildScene(void) {
    const float ortho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutShadedQuads(kDl, kMtx, kVtx, ortho,
                      {{-100, -100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, -100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, 100, 0, 0, 0, {255, 0, 0, 255}},
                       {-100, 100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, -100, 0, 0, 0, {0, 255, 0, 255}},
                       {100, -100, 0, 0, 0, {0, 255, 0, 255}},
                       {100, 100, 0, 0, 0, {0, 255, 0, 255}},
                       {0, 100, 0, 0, 0, {0, 255, 0, 255}}});
}

void feederBoot(void) {
    buildScene();
    feeder::Start(kDl, {nullptr, 20000});
}

}  // namespace

int main(int, char**) { return Port_RunProgram(feederBoot); }
