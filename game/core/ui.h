// The UI element engine: every 2D thing on screen (HUD, menu texts, pictures,
// backgrounds) is an element of the one Ui object, in three fixed arrays
// (texts, sprites, backgrounds) with the textures and fonts they share, and a
// singly linked draw list that says what is drawn and in which order. UI
// files (ui_file.cpp) create the elements at scene start; the front end adds,
// removes, moves and fades them by (kind, id). Game main thread only.
#pragma once
#include <cstddef>
#include "game/core/bg.h"
#include "game/core/sprite.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

enum : s32 {
    kUiKindText = 0,
    kUiKindSprite = 1,
    kUiKindBg = 2,
    kUiObjectType = 1005,
    kUiSprites = 24,
    kUiBgs = 180,
    kUiTexts = 70,
    kUiTexSlots = 180,
    kUiFonts = 15,
    kUiFallbackGlyph = 49,
};
enum : u32 {
    kUiSpriteTexLoad = 0x00FC1034u,  // G_OBJLT_TXTRTILE
    kUiBgTexLoad = 0x0000FFF4u,      // G_BGLT_LOADTILE
};

// The head every element kind shares.
struct UiElement {
    s32 id;        // 0x00 chosen by the UI file; the key of all lookups
    s32 kind;      // 0x04 kUiKindText, kUiKindSprite, kUiKindBg
    u32 callback;  // 0x08 game code address of a UiElementCallback, 0 for none
    u8 callbackArg;  // 0x0C
    u8 pad[3];
};
static_assert(sizeof(UiElement) == 16);

struct FontData {
    u32 flags;            // 0x00 bit 0: draw with alpha
    GamePtr<u8> widths;   // 0x04 glyph widths in pixels, by glyph index
    u8 height;            // 0x08 glyph height in pixels
    u8 fmt;               // 0x09
    u8 siz;               // 0x0A
    u8 pad0;
    GamePtr<u8> tex;      // 0x0C all glyphs side by side, wrapped into rows
    u16 perRow;           // 0x10 texture width in texels
    u16 second;           // 0x12 kept from the font record, not drawn with
    u8 numChars;          // 0x14 entries of map
    u8 pad1[3];
    GamePtr<u8> map;      // 0x18 character code of each glyph
    u16 alpha;            // 0x1C low 8 bits drawn
    u8 pad2[2];
};
static_assert(sizeof(FontData) == 32 && offsetof(FontData, tex) == 0x0C && offsetof(FontData, numChars) == 0x14 &&
              offsetof(FontData, map) == 0x18 && offsetof(FontData, alpha) == 0x1C);
enum : u32 { kFontAlpha = 1u << 0 };

struct Font {
    s32 id;         // 0x00 resource id of its texture
    FontData data;  // 0x04
};
static_assert(sizeof(Font) == 36);

struct UiText {
    UiElement head;            // 0x00
    GamePtr<FontData> font;    // 0x10 null: the element draws nothing
    GamePtr<const char> text;  // 0x14 zero-ended; null: the element draws nothing
    s16 x;                     // 0x18 top-left of the first glyph, 320 x 240 screen
    s16 y;                     // 0x1A
    s8 perLine;                // 0x1C characters per line; 0 or less: no wrapping
    u8 pad[3];
    s32 fontId;                // 0x20
};
static_assert(sizeof(UiText) == 36 && offsetof(UiText, x) == 0x18 && offsetof(UiText, fontId) == 0x20);

struct SpriteEnt {
    UiElement head;          // 0x00
    GamePtr<BgImage> tex;    // 0x10 its texture slot's image
    GamePtr<Sprite> sprite;  // 0x14
    f32 x, y;                // 0x18 matrix position, screen pixels
    f32 anchorX, anchorY;    // 0x20 fraction of the image placed at the position
    f32 baseScaleX, baseScaleY;  // 0x28 1.0 = unscaled
    f32 rotation;            // 0x30 radians
    f32 objX, objY;          // 0x34 object offset, 0 at creation
    f32 sizeX, sizeY;        // 0x3C the texture's size at creation; else a magnification
};
static_assert(sizeof(SpriteEnt) == 68 && offsetof(SpriteEnt, rotation) == 0x30 && offsetof(SpriteEnt, sizeY) == 0x40);

struct UiBgElem {
    UiElement head;        // 0x00
    GamePtr<BgImage> tex;  // 0x10
    u32 pad;
    Bg bg;                 // 0x18
    s32 spare[2];          // 0x70 cleared at creation
    f32 scaleX, scaleY;    // 0x78 1.0 = unscaled
    s32 x, y;              // 0x80 frame's top-left, screen pixels
    s32 width, height;     // 0x88 the texture's size
};
static_assert(sizeof(UiBgElem) == 144 && offsetof(UiBgElem, bg) == 0x18 && offsetof(UiBgElem, scaleX) == 0x78 &&
              offsetof(UiBgElem, height) == 0x8C);

struct TexSlot {
    s32 id;       // 0x00 resource id of the texture data
    BgImage img;  // 0x04
};
static_assert(sizeof(TexSlot) == 28);

struct UiNode {
    GamePtr<UiElement> elem;
    GamePtr<UiNode> next;
};
static_assert(sizeof(UiNode) == 8);

// One pair of the UI text table.
struct UiTextPair {
    s32 id;
    u32 text;
};
static_assert(sizeof(UiTextPair) == 8);

struct Ui {
    s16 type;                     // 0x0000 kUiObjectType
    s16 id;                       // 0x0002
    GamePtr<Ui> self;             // 0x0004
    s32 zero;                     // 0x0008
    SpriteEnt sprites[kUiSprites];  // 0x000C
    u8 pad0[4];
    UiBgElem bgs[kUiBgs];         // 0x0670
    UiText texts[kUiTexts];       // 0x6BB0
    TexSlot slots[kUiTexSlots];   // 0x7588
    Font fonts[kUiFonts];         // 0x8938
    GamePtr<UiNode> drawList;     // 0x8B54
    GamePtr<UiTextPair> textTable;  // 0x8B58
    s16 slotCount;                // 0x8B5C
    s16 spriteCount;              // 0x8B5E
    s16 bgCount;                  // 0x8B60
    s16 fontCount;                // 0x8B62
    s16 textCount;                // 0x8B64
    s16 textPairCount;            // 0x8B66
    u8 hidden;                    // 0x8B68
    u8 pad1[3];
    GamePtr<UiNode> savedList;    // 0x8B6C
};
static_assert(sizeof(Ui) == 0x8B70 && offsetof(Ui, bgs) == 0x0670 && offsetof(Ui, texts) == 0x6BB0 &&
              offsetof(Ui, slots) == 0x7588 && offsetof(Ui, fonts) == 0x8938 && offsetof(Ui, drawList) == 0x8B54 &&
              offsetof(Ui, slotCount) == 0x8B5C && offsetof(Ui, textPairCount) == 0x8B66 &&
              offsetof(Ui, hidden) == 0x8B68 && offsetof(Ui, savedList) == 0x8B6C);

// Commands a text element writes before its glyphs, and per glyph.
constexpr u32 kUiTextModeCommands = 3, kFontGlyphCommands = 10;
// The scissor of the whole 320 x 240 screen.
constexpr u32 kUiScissorW1 = 0x005003C0u;

void Ui_Init(Ui* ui);
void Ui_StartMode(Ui* ui);
void Ui_EndMode(Ui* ui);
void Ctx_FreeAll(Ui* ui);
// Callbacks, the draw list and the front end's hook; writes nothing at or
// past limit. Returns the advanced pointer.
Gfx* Ui_Frame(Ui* ui, Gfx* list, Gfx* limit);
UiElement* Ui_FindElement(Ui* ui, s32 kind, s32 id);
// The node operations make no node for a (kind, id) that names no element,
// and leave the list as it was when a node cannot be allocated. An id
// searched for that is not listed: insertions append at the end, removal
// does nothing.
void Ui_AddElement(Ui* ui, s32 kind, s32 id);
void Ui_PushElementFront(Ui* ui, s32 kind, s32 id);
void Ui_InsertElementAfter(Ui* ui, s32 kind, s32 afterId, s32 id);
void Ui_InsertElementBefore(Ui* ui, s32 kind, s32 beforeId, s32 id);
void Ui_RemoveElement(Ui* ui, s32 id);
// A walk of the lists by the element callbacks: nodes unlinked while it
// runs are freed when it ends, so that the walk steps past them to the next
// live node (Ui_WalkNext) and a callback may remove its own node or others.
void Ui_WalkBegin(void);
UiNode* Ui_WalkNext(UiNode* n);
void Ui_WalkEnd(void);
void Ui_ClearDrawList(Ui* ui);
void Ui_ClearSavedDrawList(Ui* ui);
void Ui_TogglePauseHide(Ui* ui);
void UiElement_ClearCallback(UiElement* e);
void Ui_SetElementPos(Ui* ui, s32 kind, s32 id, f32 x, f32 y);
void Ui_SetElementX(Ui* ui, s32 kind, s32 id, f32 v);
void Ui_SetElementY(Ui* ui, s32 kind, s32 id, f32 v);
Vec3f Ui_GetElementPos(Ui* ui, s32 kind, s32 id);
void Ui_EnableElementAlpha(Ui* ui, s32 kind, s32 id, s32 v);
void Ui_DisableElementAlpha(Ui* ui, s32 kind, s32 id);
void Ui_SetElementAlphaValue(Ui* ui, s32 kind, s32 id, s32 v);
void Font_EnableAlpha(FontData* f, s32 v);
void Font_DisableAlpha(FontData* f);
void Font_SetAlphaValue(FontData* f, s32 v);
// The exact number of commands Font_DrawText writes for the string.
u32 Font_DrawTextCommands(const char* text);
// One glyph (an index into the font's widths; perRow not 0) with its
// top-left at (x, y): for 16- and 32-bit texels the load of its block of the
// sheet, then its rectangle of its width and the font's height, one texel
// per pixel; at most kFontGlyphCommands. Returns the advanced pointer. The
// UI's texts and the PC options menu draw their glyphs through it.
Gfx* Font_PutGlyph(Gfx* list, const FontData* f, s32 glyph, s32 x, s32 y);
Gfx* Font_DrawText(Gfx* list, FontData* f, const char* text, s32 x, s32 y, s32 perLine);
// Writes the draw list; an element that does not fit before limit (with room
// kept for the microcode restore) is not drawn, nor any after it, and is
// logged once. Returns the advanced pointer; an empty list writes nothing.
Gfx* Ui_Draw(Ui* ui, Gfx* list, Gfx* limit);
// True when the n game bytes from addr lie in RAM (a record's addresses are
// used only then).
bool Ui_BytesInRam(u32 addr, u32 n);
// True when a zero-ended string starts at addr and lies in RAM up to its zero.
bool Ui_StringInRam(u32 addr);
// The running scene's clock in seconds.
f32 Ui_SceneSeconds(void);

// ---- UI files (ui_file.cpp) ----
struct UiFontDesc;
struct UiTextDesc;
struct UiElemDesc;
s32 Ui_LoadResourceFile(Ui* ui, s32 id);
void Ui_AddMissingResources(Ui* ui, const UiFontDesc* recs, u32 size);
// The font's index, or -1 when it is refused.
s32 Ui_AddResource(Ui* ui, const UiFontDesc* rec);
UiText* Ui_AddTextElement(Ui* ui, const UiTextDesc* rec);
SpriteEnt* Ui_AddSprite(Ui* ui, const UiElemDesc* rec);
UiBgElem* Ui_AddSpriteElement(Ui* ui, const UiElemDesc* rec);
void Ui_LoadElements(Ui* ui, const void* recs, u32 size);
void Tex_Init(BgImage* t, void* image, s32 fmt, s32 siz, s32 width, s32 height, s32 load);
// The first texture slot holding resource id; null when none does.
TexSlot* Ui_FindTexSlot(Ui* ui, s32 id);
// The slot shows image from now on, and so does every background and sprite
// made on it, which copied the slot's image when it was set up: a screen
// that swaps a slot's picture may then release the one it held.
void Ui_SetSlotImage(Ui* ui, TexSlot* slot, void* image);

