/*
 * Gives tests a real OpenGL window, readers for its pixels and for BMP files, and a temporary
 * folder for screenshots. GlTestOpen and the API from GlWindowApi share one window that is opened
 * once, and its context must exist before the pixel functions are used. The size told to the
 * renderer is kept apart from the window's real size, so each test can declare its own.
 */
#include "tests/port/fast3d/kit/gl_kit.h"

#include <unistd.h>
#include <limits.h>
#include <ftw.h>
#include <cstdio>
#include <cstdlib>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/src/video.h"
#include "tests/port/src/temp_folder.h"

namespace {

void openWindowOnce(const GfxWindowInitSettings* = nullptr) {
    // Only the first call opens anything; the settings passed in are ignored, and the window keeps
    // its full size.
    static bool open;
    if (open) return;
    open = true;
    GfxWindowInitSettings set{"gl test", u32(kGlWindowW), u32(kGlWindowH), false, false, true};
    gfx_sdl.init(&set);
}

u32 sDeclaredW, sDeclaredH;
void declaredDimensions(u32* w, u32* h, s32* x, s32* y) {
    *w = sDeclaredW, *h = sDeclaredH;
    if (x) *x = 0;
    if (y) *y = 0;
}

}  // namespace

GfxWindowManagerAPI* GlWindowApi(u32 w, u32 h) {
    static GfxWindowManagerAPI wapi;
    // The copy must come before the two overrides, or it would wipe them. The object is static, so
    // a later call also changes the size seen through an earlier pointer.
    wapi = gfx_sdl;
    wapi.init = openWindowOnce;
    wapi.get_dimensions = declaredDimensions;
    sDeclaredW = w, sDeclaredH = h;
    return &wapi;
}

void GlTestOpen(u32 w, u32 h) {
    openWindowOnce();
    gfx_opengl_api.init();
    gfx_opengl_api.update_framebuffer_parameters(0, w, h, 1, true);
}

Px GlPixelFromBottom(int x, int y) {
    u8 p[4] = {};
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

Px GlWindowPixel(int x, int y, int h) {
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // OpenGL counts rows from the bottom: with h = 240, y = 0 reads row 239. h must be the
    // declared height, not the real one.
    return GlPixelFromBottom(x, h - 1 - y);
}

void GlClearWindow(float r, float g, float b) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The scissor limits glClear too, so it is off for the clear. It is left on afterwards,
    // whatever it was before.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(r, g, b, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_SCISSOR_TEST);
}

bool LoadBmp(const std::string& path, Bmp* out) {
    SDL_Surface* s = SDL_LoadBMP(path.c_str());
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    out->w = c->w;
    out->h = c->h;
    out->rgba.resize(size_t(c->w) * c->h * 4);
    // Copied row by row because a surface's pitch may be larger than its width times 4.
    for (int y = 0; y < c->h; y++)
        memcpy(&out->rgba[size_t(y) * c->w * 4], static_cast<u8*>(c->pixels) + size_t(y) * c->pitch, size_t(c->w) * 4);
    SDL_FreeSurface(c);
    return true;
}

bool Near(const Px& a, const Px& b, int tol) {
    return abs(a.r - b.r) <= tol && abs(a.g - b.g) <= tol && abs(a.b - b.b) <= tol;
}

std::string Str(const Px& p) {
    char buf[48];
    snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", p.r, p.g, p.b, p.a);
    return buf;
}

ShotFolder::ShotFolder() {
    char cwd[PATH_MAX];
    // Taken before chdir, as both keep and the destructor need the way back.
    if (getcwd(cwd, sizeof cwd)) prev_ = cwd;
    std::string d = MakeTempFolder("gmor_shots_");
    if (!d.empty()) {
        dir_ = d;
        if (chdir(d.c_str()) != 0) dir_.clear();
    }
}

bool ShotFolder::keep(const char* shot, const std::string& artefact) const {
    // A relative name is joined to the old folder, since the working folder is now the temporary
    // one.
    std::string to = artefact.empty() || artefact[0] == '/' ? artefact : prev_ + "/" + artefact;
    return rename((dir_ + "/" + shot).c_str(), to.c_str()) == 0;
}

ShotFolder::~ShotFolder() {
    if (!prev_.empty() && chdir(prev_.c_str()) != 0) perror("chdir");
    // Runs after leaving the folder. FTW_DEPTH visits contents before their folder, which remove()
    // can delete only when empty; FTW_PHYS keeps the walk from following links.
    if (!dir_.empty())
        nftw(dir_.c_str(), [](const char* f, const struct stat*, int, FTW*) { return remove(f); }, 16,
             FTW_DEPTH | FTW_PHYS);
}

bool ShootTheSecondOfTwoFrames(const OSTask* task, const std::string& name) {
    // Must exist before the first frame, so that the screenshots land in its folder. Its
    // destructor runs after keep has moved the file out.
    ShotFolder shots;
    for (int k = 0; k < 2; k++) {
        Port_VideoRunTask(task);
        gfx_present(false);
    }
    unsetenv("GMOR_SHOT");
    return shots.keep("shot_2.bmp", name);
}
