// The OpenGL test kit: one real window with an OpenGL context per process (on
// Mesa's software renderer), a fresh backend on it, and readers of what it drew.
#pragma once
#include <string>
#include <vector>

#include "port/fast3d/gfx_opengl.h"
#include "types.h"

// The window every GL test draws into: larger than any size a test declares
// to the backend, so a test may call the window any size up to this.
constexpr int kGlWindowW = 1440, kGlWindowH = 1080;

// Opens the window on first use, then (every call) starts the backend afresh
// with the environment as it is now, the window declared w x h.
void GlTestOpen(u32 w = 320, u32 h = 240);

// The window API of a whole renderer on that window: its init opens the
// window on first use, and the window declares itself w x h (until the next
// call).
GfxWindowManagerAPI* GlWindowApi(u32 w, u32 h);

struct Px {
    int r, g, b, a;
};
// The window's pixel at x, y counted from the top of a declared window of height h.
Px GlWindowPixel(int x, int y, int h);
// The pixel of the framebuffer bound for drawing now at x, y from the bottom.
Px GlPixelFromBottom(int x, int y);
// Clears the window (framebuffer 0) to a colour, outside the backend's caches.
void GlClearWindow(float r, float g, float b);

// A BMP file read back, top row first, RGBA.
struct Bmp {
    int w = 0, h = 0;
    std::vector<u8> rgba;
    Px at(int x, int y) const {
        const u8* p = &rgba[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};
bool LoadBmp(const std::string& path, Bmp* out);

// True when red, green and blue of a are each within tol of b's (the
// window may keep no alpha).
bool Near(const Px& a, const Px& b, int tol = 2);
std::string Str(const Px& p);

// GMOR_SHOT writes shot_N.bmp into the working folder, which all GL tests
// share while ctest runs them in parallel. A ShotFolder gives one test's
// screenshots a folder of its own for as long as it lives: made and entered
// on construction, left (with whatever is still in it removed) on
// destruction. `keep` moves one of its files to a name in the folder the
// test was in (the artefacts folder); false when the file is not there.
class ShotFolder {
public:
    ShotFolder();
    ~ShotFolder();
    ShotFolder(const ShotFolder&) = delete;
    ShotFolder& operator=(const ShotFolder&) = delete;
    bool keep(const char* shot, const std::string& artefact) const;

private:
    std::string dir_;
    std::string prev_;
};

struct OSTask;
// Draws the graphics task as two frames, one after the other, as the program
// draws its frames (a list that clears the depth buffer before it names it
// is known only to a renderer that drew a frame before), with GMOR_SHOT=2
// set before gfx_init; keeps the second frame's screenshot as `name` (false
// when none was written) and unsets GMOR_SHOT.
bool ShootTheSecondOfTwoFrames(const OSTask* task, const std::string& name);
