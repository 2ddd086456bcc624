// The developer menu's pages (built at start-up, never shown), the two debug
// fonts, and the blit font that the hang screen writes with.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

struct DebugMenuItem {
    s32 kind;     // 0 integer, 1 byte, 2 float, 3 submenu
    u32 label;    // text address
    u32 value;    // address of the value, or of the submenu page
    u32 w12;      // s32 minimum; byte items: u8 minimum at 12, maximum at 13
    u32 w16;      // s32 maximum; byte items: value names
    u32 w20;      // integer: value names; float: f32 step
};
static_assert(sizeof(DebugMenuItem) == 24);

enum : s32 { kDebugMenuItems = 20 };
enum : s32 { kDbgInt = 0, kDbgByte = 1, kDbgFloat = 2, kDbgSubmenu = 3 };

struct DebugMenuPage {
    s32 cursor;
    s32 count;
    DebugMenuItem items[kDebugMenuItems];
};
static_assert(sizeof(DebugMenuPage) == 488);

struct DebugFont {
    u8 flag;          // 0x00
    u8 pad[3];
    s32 width;        // 0x04
    s32 height;       // 0x08
    u32 widths;       // 0x0C advance widths, one byte per character from 32
    u32 glyphIndex;   // 0x10 one byte per character from 32
    u32 images;       // 0x14 4-bit colour-indexed glyphs
    u32 palette;      // 0x18 16 RGBA16 entries, 0: none
};
static_assert(sizeof(DebugFont) == 28 && offsetof(DebugFont, palette) == 0x18);

GMOR_DECLARE_GLOBAL(DebugMenuPage, gDebugMenuRoot);
GMOR_DECLARE_GLOBAL(DebugMenuPage, gDebugMenuVideo);
GMOR_DECLARE_GLOBAL(DebugMenuPage, gDebugMenuFrameSetup);
GMOR_DECLARE_GLOBAL(s32, sDebugMenuDepth);
enum : s32 { kDebugMenuStackRoom = 12 };  // the stack's room before the video page
GMOR_DECLARE_GLOBAL(GamePtr<DebugMenuPage>[kDebugMenuStackRoom], sDebugMenuStack);
GMOR_DECLARE_GLOBAL(DebugFont, sDebugFont);

void DebugMenu_Init(DebugMenuPage* page);
void DebugMenu_AddInt(DebugMenuPage* page, u32 label, s32* value, s32 min, s32 max, u32 names);
void DebugMenu_AddToggle(DebugMenuPage* page, u32 label, u8* value, u8 min, u8 max, u32 names);
void DebugMenu_AddFloat(DebugMenuPage* page, u32 label, f32* value, f32 step);
void DebugMenu_AddSubmenu(DebugMenuPage* page, u32 label, DebugMenuPage* sub);
void DebugMenu_Reset(DebugMenuPage* page);
void DebugMenu_SetRoot(DebugMenuPage* page);
void DebugMenu_SetCurrent(DebugMenuPage* page);
DebugMenuPage* DebugMenu_GetCurrent(void);
void DebugMenu_Push(DebugMenuPage* page);
void DebugMenu_Pop(void);
void DebugMenu_BuildVideo(DebugMenuPage* root);
void DebugMenu_StopHook(void);

struct Task;
void Font_Init(DebugFont* font, s32 width, s32 height, u32 glyphIndex, u32 widths, u32 images, u32 palette);
void Font_InitDebug(void);
void Font_StopHook(void);
Gfx* Gfx_LoadTlut(DebugFont* font, Gfx* list);
Gfx* Font_DrawString(DebugFont* font, s32 x, s32 y, const char* text, Gfx* list);
Gfx* Font_DrawScaled(Gfx* list, s32 x, s32 y, const char* text);
void Font_BlitString(Task* ctx, s32 x, s32 y, const char* text);
