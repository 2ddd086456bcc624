// The developer menu's input, drawing and run loop, and the assert screen.
// The game never opens the menu nor calls the assert screen; both are kept
// whole so that a developer build of the game data can reach them.
#include "game/core/debug_menu.h"

#include <cstdio>
#include <cstring>

#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/sched.h"
#include "game/core/video.h"
#include "port/src/os_thread.h"

namespace {
constexpr s32 kTop = 30, kLineStep = 12;
constexpr s32 kCursorLeftX = 20, kCursorRightX = 295, kLabelX = 30, kValueX = 150;
constexpr s32 kDeadZone = 39, kPush = 40;
constexpr s32 kMoveRepeat = 30, kChangeRepeat = 10;

const char* Text(u32 addr) { return reinterpret_cast<const char*>(uintptr_t(addr)); }
s32 Abs(s32 v) { return v < 0 ? -v : v; }

// A value through a format of the cart, or the format's text itself when its
// conversions are not the value's.
void FormatInt(char* out, size_t n, u32 fmt, s32 v) {
    if (Fmt_Fits(Text(fmt), "d")) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(out, n, Text(fmt), v);
#pragma GCC diagnostic pop
    } else {
        snprintf(out, n, "%s", Text(fmt));
    }
}
void FormatFloat(char* out, size_t n, u32 fmt, f32 v) {
    if (Fmt_Fits(Text(fmt), "f")) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(out, n, Text(fmt), double(v));
#pragma GCC diagnostic pop
    } else {
        snprintf(out, n, "%s", Text(fmt));
    }
}

// An integer or byte value with its range and name table.
void NamedValue(char* out, size_t n, s32 v, s32 min, s32 max, u32 names) {
    if (!names) {
        FormatInt(out, n, GameAddr::kDbgFmtInt, v);
    } else if (v < min) {
        FormatInt(out, n, GameAddr::kDbgFmtBelow, v);
    } else if (v > max) {
        FormatInt(out, n, GameAddr::kDbgFmtAbove, v);
    } else {
        u32 name = *reinterpret_cast<const u32*>(uintptr_t(names + 4 * u32(v - min)));
        snprintf(out, n, "%s", Text(name));
    }
}

u8 ByteMin(const DebugMenuItem* it) { return reinterpret_cast<const u8*>(&it->w12)[0]; }
u8 ByteMax(const DebugMenuItem* it) { return reinterpret_cast<const u8*>(&it->w12)[1]; }

// The text of an item's value as the page shows it.
void ValueText(const DebugMenuItem* it, char* out, size_t n) {
    switch (it->kind) {
    case kDbgInt:
        NamedValue(out, n, *reinterpret_cast<const s32*>(uintptr_t(it->value)), s32(it->w12), s32(it->w16), it->w20);
        break;
    case kDbgByte:
        NamedValue(out, n, *reinterpret_cast<const u8*>(uintptr_t(it->value)), ByteMin(it), ByteMax(it), it->w16);
        break;
    case kDbgFloat:
        FormatFloat(out, n, GameAddr::kDbgFmtFloat, *reinterpret_cast<const f32*>(uintptr_t(it->value)));
        break;
    default:
        snprintf(out, n, "%s", Text(GameAddr::kDbgSubmenuMark));
        break;
    }
}

void ChangeValue(DebugMenuItem* it, s32 dir) {
    switch (it->kind) {
    case kDbgInt: {
        s32* v = reinterpret_cast<s32*>(uintptr_t(it->value));
        s32 min = s32(it->w12), max = s32(it->w16);
        s32 x = *v + dir;
        if (min != max) x = x < min ? min : x > max ? max : x;
        *v = x;
        break;
    }
    case kDbgByte: {
        u8* v = reinterpret_cast<u8*>(uintptr_t(it->value));
        s32 x = s32(*v) + dir;
        x = x < 0 ? 0 : x > 255 ? 255 : x;
        u8 min = ByteMin(it), max = ByteMax(it);
        if (min != max) x = x < min ? min : x > max ? max : x;
        *v = u8(x);
        break;
    }
    case kDbgFloat: {
        f32* v = reinterpret_cast<f32*>(uintptr_t(it->value));
        *v += *reinterpret_cast<const f32*>(&it->w20) * f32(dir);
        break;
    }
    default:
        break;
    }
}

// Six lines of the assert screen: the file name on the third, the line number
// on the fourth.
constexpr s32 kAssertYs[6] = {60, 70, 80, 90, 100, 120};
}  // namespace

s32 DebugMenu_HandleInput(void) {
    // The read refreshes the live records only; the latched copy is the
    // frame's and stays as the frame began while these loops run.
    Cont_ReadAll();
    const Controller* c = &gControllers[0];
    DebugMenuPage* page = DebugMenu_GetCurrent();
    if (!page) return 0;
    s32 sx = c->stickX, sy = c->stickY;
    s32 changed = 0;
    if (sDebugMenuRepeat > 0) {
        if (Abs(sx) > kDeadZone || Abs(sy) > kDeadZone)
            sDebugMenuRepeat--;
        else
            sDebugMenuRepeat = 0;
    } else if (Abs(sy) > kPush && Abs(sx) <= kDeadZone) {
        if (page->count > 0) {
            s32 next = page->cursor + (sy < 0 ? 1 : -1);  // the stick down moves down the page
            page->cursor = (next + page->count) % page->count;
            changed = 1;
        }
        sDebugMenuRepeat = kMoveRepeat;
    } else if (Abs(sx) > kPush) {
        if (page->cursor >= 0 && page->cursor < page->count) {
            ChangeValue(&page->items[page->cursor], sx > 0 ? 1 : -1);
            changed = 1;
        }
        sDebugMenuRepeat = kChangeRepeat;
    }
    if ((c->pressed & kBtnA) && page->cursor >= 0 && page->cursor < page->count &&
        page->items[page->cursor].kind == kDbgSubmenu) {
        DebugMenu_Push(reinterpret_cast<DebugMenuPage*>(uintptr_t(page->items[page->cursor].value)));
        changed = 1;
    }
    if (c->pressed & kBtnB) {
        DebugMenu_Pop();
        changed = 1;
    }
    return changed;
}

void DebugMenu_DrawPage(Task* ctx, DebugMenuPage* page) {
    char value[64];
    for (s32 i = 0; i < page->count && i < kDebugMenuItems; i++) {
        const DebugMenuItem* it = &page->items[i];
        s32 y = kTop + kLineStep * i;
        if (i == page->cursor) {
            Font_BlitString(ctx, kCursorLeftX, y, Text(GameAddr::kDbgCursorLeft));
            Font_BlitString(ctx, kCursorRightX, y, Text(GameAddr::kDbgCursorRight));
        }
        Font_BlitString(ctx, kLabelX, y, Text(it->label));
        ValueText(it, value, sizeof value);
        Font_BlitString(ctx, kValueX, y, value);
    }
    Vi_ApplyConfig(ctx->config);
    Vi_SwapBuffer(ctx->framebuffer);
}

Gfx* DebugMenu_Draw(Gfx* g) {
    DebugMenuPage* page = DebugMenu_GetCurrent();
    if (!page) return g;
    char value[64];
    for (s32 i = 0; i < page->count && i < kDebugMenuItems; i++) {
        const DebugMenuItem* it = &page->items[i];
        s32 y = kTop + kLineStep * i;
        if (i == page->cursor) {
            g = Font_DrawScaled(g, kCursorLeftX, y, Text(GameAddr::kDbgCursorLeft));
            g = Font_DrawScaled(g, kCursorRightX, y, Text(GameAddr::kDbgCursorRight));
        }
        g = Font_DrawScaled(g, kLabelX, y, Text(it->label));
        ValueText(it, value, sizeof value);
        g = Font_DrawScaled(g, kValueX, y, value);
    }
    return g;
}

Gfx* DebugMenu_DrawList(Gfx* g) { return DebugMenu_Draw(g); }

s32 DebugMenu_Step(void) {
    sDebugMenuFrame++;
    return DebugMenu_HandleInput();
}

void DebugMenu_Update(Task* ctx) {
    if (DebugMenu_Step()) DebugMenu_DrawPage(ctx, DebugMenu_GetCurrent());
}

void DebugMenu_Run(void) {
    // Game threads' stacks lie below 4 GB: the records may be named by address.
    OSScClient client;
    OSMesgQueue q;
    OSMesg buf[8];
    osCreateMesgQueue(&q, buf, 8);
    osScAddClient(&gSched, &client, &q);
    Task* ctx = Fb_GetContext();
    DebugMenu_DrawPage(ctx, DebugMenu_GetCurrent());
    for (;;) {
        OSMesg m;
        osRecvMesg(&q, &m, OS_MESG_BLOCK);
        // The scheduler sends its clients the address of a message record:
        // only its retraces drive the menu.
        const OSScMsg* msg = reinterpret_cast<const OSScMsg*>(uintptr_t(m));
        if (!msg || msg->type != 1) continue;
        if (DebugMenu_Step()) DebugMenu_DrawPage(ctx, DebugMenu_GetCurrent());
        if (gControllers[0].pressed & kBtnStart) break;
    }
    osScRemoveClient(&gSched, &client);
}

void Debug_Check(s32) {}

void Debug_BreakPoint(void) {
    // Released by the console's reset button (its pre-NMI message).
    OSMesg m;
    osRecvMesg(&gPreNmiQueue, &m, OS_MESG_BLOCK);
}

void Debug_AssertScreen(const char* file, s32 line) {
    if (sDebugAssertScreen == 0) {
        if (sDebugBreakOnAssert == 1) Debug_BreakPoint();
        return;
    }
    Task* ctx = Fb_GetContext();
    char number[32];
    snprintf(number, sizeof number, "LINE %d", line);
    const char* lines[6] = {"ASSERTION FAILED", "IN FILE", file, number, "", "PRESS START"};
    for (s32 i = 0; i < 6; i++) Font_BlitString(ctx, 30, kAssertYs[i], lines[i]);
    Vi_ApplyConfig(ctx->config);
    Vi_SwapBuffer(ctx->framebuffer);
    // Until Start is newly pressed on controller 1, one fresh read per
    // retrace (a press from before the screen does not dismiss it).
    do {
        Sched_WaitRetrace();
        Cont_ReadAll();
    } while (!(gControllers[0].pressed & kBtnStart));
}
