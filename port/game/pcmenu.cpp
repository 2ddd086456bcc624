// The PC options menu: its input, navigation and drawing. The page model
// lives in port/src/options; this file turns controller 1 into steps and the
// pages into display-list commands in the game's 320x240 screen space.
//
// The commands go to two buffers of the menu's own (alternating per frame,
// so the renderer never reads a list being rewritten), each ended by
// G_ENDDL; the frame's list gets one call of the buffer. A page of long
// bindings costs thousands of commands, more than the frame's list has room
// for beside the game's own.
#include "port/game/pcmenu.h"

#include <string.h>

#include "game/core/game.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "port/fast3d/gfx_pc.h"
#include "port/game/hooks.h"
#include "port/src/log.h"
#include "port/src/options.h"
#include "port/src/ram.h"

namespace {

enum : u16 {
    kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000,
    kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100,
    kL = 0x0020, kR = 0x0010, kDpad = 0x0F00,
};
enum : s16 { kModeMainMenu = 19, kModeOptions = 32, kModeRecords = 39 };
enum : s32 { kSoundClose = 5, kSoundOpen = 6, kSoundMove = 7 };
constexpr int kVisibleRows = 7;
constexpr u32 kBufWords = 128 * 1024 / 4;

constexpr u32 kYellow = 0xFFE628FF, kGreen = 0x2EB043FF, kWhite = 0xF0F0F0FF, kGreyBlue = 0x9AA6B0FF,
              kHintYellow = 0xFFEE00FF, kShadow = 0x000000C0;

int sPage, sSel, sTop;
u16 sPrev, sHeld;
int sHeldFrames;
bool sWaitRelease;

// Static host memory below 4 GB: a 32-bit display-list address names it.
u32 sBuf[2][kBufWords];
int sBufIndex;
const Gfx* sLastList;
bool sFullLogged;

// Appends commands to the current buffer, keeping room for its G_ENDDL.
struct Writer {
    u32* w;
    u32 n;
    bool full;
    // Room for `commands` more, or null (the buffer is full from then on).
    Gfx* room(u32 commands) {
        if (full) return nullptr;
        if (n + 2 * commands > kBufWords - 2) {
            full = true;
            if (!sFullLogged) {
                sFullLogged = true;
                Port_Log("pcmenu: the menu's display list is full; the rest of the frame is not drawn");
            }
            return nullptr;
        }
        return reinterpret_cast<Gfx*>(w + n);
    }
    void took(const Gfx* end) { n = u32(reinterpret_cast<const u32*>(end) - w); }
    void put(u32 w0, u32 w1) {
        if (!room(1)) return;
        w[n++] = w0;
        w[n++] = w1;
    }
};

// A usable font: 16- or 32-bit texels and every part of it in game memory.
bool fontUsable(const FontData* f) {
    uintptr_t a = reinterpret_cast<uintptr_t>(f);
    if (!a || !Port_InRam(a, sizeof(FontData))) return false;
    if (f->siz != 2 && f->siz != 3) return false;
    size_t n = f->numChars ? f->numChars : 1;
    return Port_InRam(uintptr_t(f->widths.addr), n) && Port_InRam(uintptr_t(f->map.addr), n) &&
           Port_InRam(uintptr_t(f->tex.addr), 1);
}

const FontData* findFont() {
    Ui* ui = gUi;
    if (!ui) return nullptr;
    int count = ui->textCount;
    if (count > kUiTexts) count = kUiTexts;
    for (int i = 0; i < count; i++) {
        const FontData* f = ui->texts[i].font;
        if (f && fontUsable(f)) return f;
    }
    return nullptr;
}

// The glyph of a character, or -1 (letters match their capital).
int glyphOf(const FontData* f, char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const u8* map = f->map;
    for (int i = 0; i < f->numChars; i++)
        if (map[i] == u8(c)) return i;
    return -1;
}

int textWidth(const FontData* f, const char* s) {
    if (f->perRow == 0) return 0;
    int w = 0;
    const u8* widths = f->widths;
    for (; *s; s++) {
        int g = glyphOf(f, *s);
        w += g < 0 ? 4 : widths[g];
    }
    return w;
}

void rect(Writer& o, int x0, int y0, int x1, int y1, u32 rgba) {
    o.put(0xE7000000, 0);
    o.put(0xE3000A01, 0);
    o.put(0xE200001C, 0x0F0A4000);
    o.put(0xFCFFFFFF, 0xFFFDF6FB);
    o.put(0xFA000000, rgba);
    o.put(0xF6000000 | (u32(x1 * 4) & 0xFFF) << 12 | (u32(y1 * 4) & 0xFFF),
          (u32(x0 * 4) & 0xFFF) << 12 | (u32(y0 * 4) & 0xFFF));
}

void textOnce(Writer& o, const FontData* f, const char* s, int x, int y, u32 rgba) {
    o.put(0xE7000000, 0);
    o.put(0xE3000A01, 0);
    o.put(0xE3001001, 0);
    o.put(0xE3001201, 0);
    o.put(0xE3000C00, 0);
    o.put(0xE200001C, 0x0F0A4000);
    o.put(0xFC119623, 0xFF2FFFFF);
    o.put(0xFA000000, rgba);
    if (f->perRow == 0) return;
    const u8* widths = f->widths;
    for (; *s; s++) {
        int g = glyphOf(f, *s);
        if (g < 0) {
            x += 4;
            continue;
        }
        // The UI engine's own glyph commands, so both draw a font alike.
        Gfx* at = o.room(kFontGlyphCommands);
        if (!at) return;
        o.took(Font_PutGlyph(at, f, g, x, y));
        x += int(widths[g]);
    }
}

void text(Writer& o, const FontData* f, const char* s, int x, int y, u32 rgba) {
    textOnce(o, f, s, x + 1, y + 1, kShadow);
    textOnce(o, f, s, x, y, rgba);
}

// The newly pressed buttons of controller 1, the stick standing in for the
// D-pad, with the D-pad's auto-repeat.
u16 pressed() {
    u16 b;
    s8 x, y;
    Port_OptMenuPad(&b, &x, &y);
    if (y > 50) b |= kUp;
    if (y < -50) b |= kDown;
    if (x < -50) b |= kLeft;
    if (x > 50) b |= kRight;
    u16 fresh = u16(b & ~sPrev);
    sPrev = b;
    u16 dpad = b & kDpad;
    if (dpad && dpad == sHeld) {
        sHeldFrames++;
        if (sHeldFrames >= 18 && (sHeldFrames - 18) % 4 == 0) fresh |= dpad;
    } else {
        sHeld = dpad;
        sHeldFrames = 0;
    }
    return fresh;
}

bool released() {
    u16 b;
    s8 x, y;
    Port_OptMenuPad(&b, &x, &y);
    return b == 0 && x >= -29 && x <= 29 && y >= -29 && y <= 29;
}

void navigate(u16 p) {
    int pages = Port_OptPages();
    int rows = Port_OptCount(sPage);
    if (p & (kZ | kL | kR)) {
        sPage = p & kL ? (sPage + pages - 1) % pages : (sPage + 1) % pages;
        sSel = sTop = 0;
        PlayerInput_PlayMenuSound(kSoundMove);
    } else if (p & kUp) {
        sSel = (sSel + rows - 1) % rows;
        PlayerInput_PlayMenuSound(kSoundMove);
    } else if (p & kDown) {
        sSel = (sSel + 1) % rows;
        PlayerInput_PlayMenuSound(kSoundMove);
    } else if (p & (kA | kLeft | kRight)) {
        Port_OptChange(sPage, sSel, p & kLeft ? -1 : +1);
        PlayerInput_PlayMenuSound(kSoundMove);
    }
    if (sSel < sTop) sTop = sSel;
    if (sSel >= sTop + kVisibleRows) sTop = sSel - (kVisibleRows - 1);
}

// The value text fitted into the room right of its label.
void fitValue(const FontData* f, const char* value, int room, char* out, size_t cap) {
    size_t n = strlen(value);
    if (n >= cap) n = cap - 1;
    memcpy(out, value, n);
    out[n] = 0;
    if (n <= 3) return;
    while (n > 3 && textWidth(f, out) > room) {
        out[--n] = 0;
        out[n - 1] = '.';
    }
}

void drawMenu(Writer& o, const FontData* f) {
    for (int k = 0; k < 3; k++) rect(o, 22, 82, 298, 230, 0x060C20C0);

    int pages = Port_OptPages();
    int total = 0;
    for (int p = 0; p < pages; p++) total += textWidth(f, Port_OptPageName(p));
    int gap = 3;
    if (pages > 1) {
        gap = (256 - total) / (pages - 1);
        if (gap > 12) gap = 12;
        if (gap < 3) gap = 3;
    }
    int x = 32 + (256 - total - (pages - 1) * gap) / 2;
    for (int p = 0; p < pages; p++) {
        const char* name = Port_OptPageName(p);
        text(o, f, name, x, 86, p == sPage ? kYellow : kGreen);
        x += textWidth(f, name) + gap;
    }

    rect(o, 28, 101, 292, 102, 0x2EB04380);

    int rows = Port_OptCount(sPage);
    for (int k = 0; k < kVisibleRows && sTop + k < rows; k++) {
        int i = sTop + k;
        int y = 106 + 13 * k;
        bool sel = i == sSel;
        const char* label = Port_OptLabel(sPage, i);
        text(o, f, label, 34, y, sel ? kYellow : kGreen);
        char value[64];
        fitValue(f, Port_OptValue(sPage, i), 244 - textWidth(f, label), value, sizeof value);
        text(o, f, value, 286 - textWidth(f, value), y, sel ? kYellow : kWhite);
    }

    for (int r = 0; r < 4; r++) {
        if (sTop > 0) rect(o, 154 - r, 200 + r, 155 + r, 201 + r, kGreyBlue);
        if (sTop + kVisibleRows < rows) rect(o, 166 - (3 - r), 200 + r, 167 + (3 - r), 201 + r, kGreyBlue);
    }

    const char* footer = Port_OptCapturing()              ? "esc to cancel"
                         : Port_OptIsBindPage(sPage)      ? "a set   left default   b back"
                         : Port_OptNeedsRestart(sPage, sSel) ? "takes effect when the game restarts"
                                                            : "l/z page   b back";
    text(o, f, footer, 160 - textWidth(f, footer) / 2, 216, kGreyBlue);
}

// Ends the buffer and calls it from the frame's list.
Gfx* finish(Writer& o, Gfx* g) {
    o.w[o.n++] = 0xDF000000;
    o.w[o.n++] = 0;
    sLastList = reinterpret_cast<const Gfx*>(o.w);
    sBufIndex ^= 1;
    g->w0 = 0xDE000000;
    g->w1 = u32(reinterpret_cast<uintptr_t>(o.w));
    return g + 1;
}

}  // namespace

Gfx* Port_PcMenuDraw(Gfx* g) {
    Game* game = gGame;
    s16 mode = game ? game->mode : -1;
    gfx_scene_4x3 = Port_GameDrawsWorld() ? 0 : 1;
    gfx_scene_hidden = game && (mode == kModeOptions || mode == kModeRecords) ? 1 : 0;
    sLastList = nullptr;
    if (!game || (mode != kModeMainMenu && mode != kModeOptions)) {
        if (Port_OptIsOpen()) Port_OptSetOpen(0);
        pressed();
        return g;
    }
    const FontData* f = findFont();
    if (!f) {
        // Closed, or the game's input would stay held with no way out.
        if (Port_OptIsOpen()) Port_OptSetOpen(0);
        return g;
    }
    Writer o{sBuf[sBufIndex], 0, false};
    if (!Port_OptIsOpen()) {
        if (!(pressed() & kR)) {
            static const char kHint[] = "press r-button for pc options";
            text(o, f, kHint, 160 - textWidth(f, kHint) / 2, mode == kModeMainMenu ? 222 : 214, kHintYellow);
            return finish(o, g);
        }
        Port_OptSetOpen(1);
        sSel = sTop = 0;
        PlayerInput_PlayMenuSound(kSoundOpen);
    } else if (Port_OptCapturing()) {
        sWaitRelease = true;
        pressed();
    } else if (sWaitRelease) {
        pressed();
        if (released()) sWaitRelease = false;
    } else {
        u16 p = pressed();
        if (p & (kB | kStart)) {
            Port_OptSetOpen(0);
            PlayerInput_PlayMenuSound(kSoundClose);
            return g;
        }
        navigate(p);
    }
    drawMenu(o, f);
    return finish(o, g);
}

void Port_PcMenuTestReset(void) {
    sPage = sSel = sTop = 0;
    sPrev = sHeld = 0;
    sHeldFrames = 0;
    sWaitRelease = false;
    sLastList = nullptr;
    sFullLogged = false;
}

const Gfx* Port_PcMenuLastList(void) { return sLastList; }

void Port_PcMenuTestState(int* page, int* sel, int* top) {
    *page = sPage;
    *sel = sSel;
    *top = sTop;
}
