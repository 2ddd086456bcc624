/*
 * Keeps the UI's draw list and turns it into display-list commands. The elements live in arrays
 * inside Ui, filled when a mode starts; the list holds small heap nodes that point at them, and
 * its order is the drawing order. Each frame runs the element updates first, then walks the list,
 * reserving room for each element before writing it. Callbacks may unlink nodes during a walk, so
 * freeing is put off until the outermost walk ends. Ending a mode frees the nodes and releases the
 * resources behind the elements.
 */
#include "game/core/ui.h"

#include <cstring>

#include "game/core/gfxtask.h"
#include "game/frontend/hud.h"
#include "game/frontend/ui_helpers.h"
#include "game/core/ui_file.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Set when a frame's list ran out of room this scene: logged once.
bool sDrawFullLogged;

// Nodes unlinked during a callback walk, freed when it ends. Past the
// capacity a node is freed at once (a walk that reaches it stops there).
constexpr u32 kWalkDeferred = 512;
UiNode* sDeferred[kWalkDeferred];
u32 sDeferredCount;
// Counts nested walks, since a callback may start another one; deferred nodes are freed only when
// it returns to 0.
s32 sWalkDepth;

bool Deferred(const UiNode* n) {
    for (u32 i = 0; i < sDeferredCount; i++)
        if (sDeferred[i] == n) return true;
    return false;
}

// The node must already be out of its list. Its next pointer is left alone because Ui_WalkNext may
// still follow it.
void FreeNode(UiNode* n) {
    if (sWalkDepth > 0 && sDeferredCount < kWalkDeferred) {
        sDeferred[sDeferredCount++] = n;
        return;
    }
    Mem_Free(n);
}

UiNode* NewNode(UiElement* e) {
    UiNode* n = static_cast<UiNode*>(Mem_Alloc(sizeof(UiNode)));
    if (!n) return nullptr;
    n->elem = e;
    n->next = nullptr;
    return n;
}

void FreeList(GamePtr<UiNode>* head) {
    UiNode* n = *head;
    while (n) {
        // Read before the free, as outside a walk the node's memory goes at once. The elements are
        // not freed with their nodes.
        UiNode* next = n->next;
        FreeNode(n);
        n = next;
    }
    *head = nullptr;
}

// The link that points at the first node whose element id is id; null when none.
GamePtr<UiNode>* LinkTo(Ui* ui, s32 id) {
    // Steps over links rather than nodes, so callers can insert or unlink at the head with no
    // special case. Kinds are not compared: a text and a sprite with the same id both match, and
    // the first in drawing order wins.
    for (GamePtr<UiNode>* p = &ui->drawList; *p; p = &(*p)->next)
        if ((*p)->elem->id == id) return p;
    return nullptr;
}

// Gives the link that holds the closing null, which is drawList itself when the list is empty.
GamePtr<UiNode>* LastLink(Ui* ui) {
    GamePtr<UiNode>* p = &ui->drawList;
    while (*p) p = &(*p)->next;
    return p;
}

void LinkAt(GamePtr<UiNode>* at, UiNode* n) {
    n->next = *at;
    *at = n;
}

u32 SpriteCommands(void) { return kSpriteDrawCommands; }

Gfx* DrawSprite(SpriteEnt* e, Gfx* g) {
    Sprite* s = e->sprite;
    BgImage* t = e->tex;
    Sprite_SetMtxPosF(s, e->x, e->y);
    // The base scale has to go in before the rotation, because Sprite_SetRotation folds in the
    // scales the matrix holds at that moment.
    if (e->baseScaleX != 1.0f || e->baseScaleY != 1.0f) Sprite_SetBaseScaleF(s, e->baseScaleX, e->baseScaleY);
    if (e->anchorX != 0.0f || e->anchorY != 0.0f) Sprite_SetAnchorF(s, e->anchorX, e->anchorY);
    if (e->rotation != 0.0f) Sprite_SetRotationF(s, e->rotation);
    if (e->sizeX != f32(t->width) || e->sizeY != f32(t->height)) Sprite_SetScaleF(s, e->sizeX, e->sizeY);
    // The object offset replaces what the anchor placed only when one is set.
    if (e->objX != 0.0f || e->objY != 0.0f) Sprite_SetPosF(s, e->objX, e->objY);
    return Sprite_Draw(s, g);
}

void PrepareBg(UiBgElem* e) {
    if (e->scaleX != 1.0f || e->scaleY != 1.0f) Bg_SetScale(&e->bg, e->scaleX, e->scaleY, 0);
    // The frame is the element's size times its scale: a width of 64 at scaleX 0.5 gives 32.
    Sprite_SetSize(&e->bg, e->x, e->y, Math_TruncS32(f32(e->width) * e->scaleX),
                   Math_TruncS32(f32(e->height) * e->scaleY));
}

// Commands an element writes; 0 for one that draws nothing.
u32 ElementCommands(UiElement* e) {
    // Ui_Draw reserves room from this figure alone, so it must never be below what DrawElement
    // writes, and the null tests here must match the ones there.
    switch (e->kind) {
    case kUiKindSprite:
        return reinterpret_cast<SpriteEnt*>(e)->sprite ? SpriteCommands() : 0;
    case kUiKindBg:
        return Bg_DrawCommands(&reinterpret_cast<UiBgElem*>(e)->bg, 0);
    case kUiKindText: {
        UiText* t = reinterpret_cast<UiText*>(e);
        if (!t->font || !t->text) return 0;
        return kUiTextModeCommands + Font_DrawTextCommands(t->text);
    }
    default:
        return 0;
    }
}

Gfx* DrawElement(UiElement* e, Gfx* g) {
    switch (e->kind) {
    case kUiKindSprite: {
        SpriteEnt* s = reinterpret_cast<SpriteEnt*>(e);
        return s->sprite ? DrawSprite(s, g) : g;
    }
    case kUiKindBg:
        return Bg_Draw(&reinterpret_cast<UiBgElem*>(e)->bg, g, 0);
    case kUiKindText: {
        UiText* t = reinterpret_cast<UiText*>(e);
        if (!t->font || !t->text) return g;
        // kUiTextModeCommands has to cover these three commands.
        g = Gfx_Put(g, 0xE200001C, 0x00503048);
        g = Gfx_Put(g, 0xE3000A01, 0);
        g = Gfx_Put(g, 0xE3001201, 0x00002000);
        return Font_DrawText(g, t->font, t->text, t->x, t->y, t->perLine);
    }
    default:
        return g;
    }
}

// Counts whole commands, and gives 0 rather than a huge unsigned value when list has passed limit.
inline u32 Room(Gfx* list, Gfx* limit) { return limit > list ? u32(limit - list) : 0; }
}  // namespace

// Leaves the element counts alone; Ui_StartMode zeroes them and must run before any lookup. The
// list heads are overwritten without freeing, so this is for a Ui that owns no nodes.
void Ui_Init(Ui* ui) {
    ui->type = kUiObjectType;
    ui->id = s16(Obj_NextId());
    ui->self = ui;
    ui->zero = 0;
    ui->textTable = static_cast<UiTextPair*>(Ui_GetTextIdTable());
    ui->textPairCount = Ui_GetTextIdCount();
    ui->drawList = nullptr;
    ui->savedList = nullptr;
    ui->hidden = 0;
}

void Ui_StartMode(Ui* ui) {
    // Dropped without freeing: the previous mode's nodes must already have gone through
    // Ui_EndMode.
    ui->drawList = nullptr;
    // Zero sets both microcode flags, so each drawn UI frame switches to S2DEX2 and back to
    // F3DEX2.
    Gfx_SetUcodeSwap(0);
    ui->slotCount = ui->spriteCount = ui->bgCount = ui->fontCount = ui->textCount = 0;
    sDrawFullLogged = false;
    // Start at 0 so the loader gets a defined id even for an entry Hud_InitForMode does not fill.
    s32 ids[2] = {0, 0};
    Hud_InitForMode(ui, ids);
    Ui_LoadResourceFile(ui, ids[0]);
    Ui_LoadResourceFile(ui, ids[1]);
}

void Ui_EndMode(Ui* ui) {
    Ctx_FreeAll(ui);
    Ui_FreeExtra();
}

void Ctx_FreeAll(Ui* ui) {
    FreeList(&ui->drawList);
    FreeList(&ui->savedList);
    ui->hidden = 0;
    for (s32 i = 0; i < ui->fontCount; i++) {
        Res_Release(ui->fonts[i].id);
        ui->fonts[i].data.tex = nullptr;
    }
    for (s32 i = 0; i < ui->spriteCount; i++) {
        Sprite_Destroy(ui->sprites[i].sprite);
        ui->sprites[i].sprite = nullptr;
    }
    for (s32 i = 0; i < ui->slotCount; i++) {
        Res_Release(ui->slots[i].id);
        ui->slots[i].img.image = nullptr;
    }
    // The counts bound the loops above, so they are cleared last. A second call then finds nothing
    // to release.
    ui->slotCount = ui->spriteCount = ui->bgCount = ui->fontCount = ui->textCount = 0;
}

Gfx* Ui_Frame(Ui* ui, Gfx* list, Gfx* limit) {
    // Updates come first so that moves and list changes made by callbacks show in the same frame.
    Ui_UpdateElements(ui);
    list = Ui_Draw(ui, list, limit);
    return Ui_DrawExtra(list);
}

// With duplicate ids the first array entry wins; an unknown kind gives null. Callers cast the
// returned head back to the full element type, which needs head to stay the first member of each.
UiElement* Ui_FindElement(Ui* ui, s32 kind, s32 id) {
    switch (kind) {
    case kUiKindText:
        for (s32 i = 0; i < ui->textCount; i++)
            if (ui->texts[i].head.id == id) return &ui->texts[i].head;
        return nullptr;
    case kUiKindSprite:
        for (s32 i = 0; i < ui->spriteCount; i++)
            if (ui->sprites[i].head.id == id) return &ui->sprites[i].head;
        return nullptr;
    case kUiKindBg:
        for (s32 i = 0; i < ui->bgCount; i++)
            if (ui->bgs[i].head.id == id) return &ui->bgs[i].head;
        return nullptr;
    default:
        return nullptr;
    }
}

// An unknown element or a failed allocation leaves the list as it was. Nothing checks for an
// existing node, so adding an element twice draws it twice.
void Ui_AddElement(Ui* ui, s32 kind, s32 id) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    UiNode* n = e ? NewNode(e) : nullptr;
    if (n) LinkAt(LastLink(ui), n);
}

void Ui_PushElementFront(Ui* ui, s32 kind, s32 id) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    UiNode* n = e ? NewNode(e) : nullptr;
    if (n) LinkAt(&ui->drawList, n);
}

void Ui_InsertElementAfter(Ui* ui, s32 kind, s32 afterId, s32 id) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    UiNode* n = e ? NewNode(e) : nullptr;
    if (!n) return;
    GamePtr<UiNode>* at = LinkTo(ui, afterId);
    // With 5, 7 in the list, inserting 9 after 5 gives 5, 9, 7; after an absent 8 it goes to the
    // end, giving 5, 7, 9.
    LinkAt(at ? &(*at)->next : LastLink(ui), n);
}

void Ui_InsertElementBefore(Ui* ui, s32 kind, s32 beforeId, s32 id) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    UiNode* n = e ? NewNode(e) : nullptr;
    if (!n) return;
    GamePtr<UiNode>* at = LinkTo(ui, beforeId);
    // A missing beforeId also means the end of the list, not the front.
    LinkAt(at ? at : LastLink(ui), n);
}

// Unlinks only the first node with this id. The element stays in its array and can be added again.
void Ui_RemoveElement(Ui* ui, s32 id) {
    GamePtr<UiNode>* at = LinkTo(ui, id);
    if (!at) return;
    UiNode* n = *at;
    *at = n->next;
    FreeNode(n);
}

// Each begin needs its own Ui_WalkEnd; between them, step with Ui_WalkNext so callbacks may remove
// nodes, the current one included.
void Ui_WalkBegin(void) { sWalkDepth++; }

UiNode* Ui_WalkNext(UiNode* n) {
    UiNode* next = n->next;
    // An unlinked node keeps the link it had; its successor then was live.
    while (next && Deferred(next)) next = next->next;
    return next;
}

void Ui_WalkEnd(void) {
    if (--sWalkDepth > 0) return;
    // Brings the depth back to 0 if an end came without a begin.
    sWalkDepth = 0;
    for (u32 i = 0; i < sDeferredCount; i++) Mem_Free(sDeferred[i]);
    sDeferredCount = 0;
}

void Ui_ClearDrawList(Ui* ui) { FreeList(&ui->drawList); }
void Ui_ClearSavedDrawList(Ui* ui) { FreeList(&ui->savedList); }

// Hiding moves the nodes to savedList and leaves an empty list for other elements to fill. Showing
// again frees whatever was added meanwhile and puts the saved nodes back.
void Ui_TogglePauseHide(Ui* ui) {
    if (!ui->hidden) {
        ui->hidden = 1;
        ui->savedList = ui->drawList;
        ui->drawList = nullptr;
        gUiPauseTime = Ui_SceneSeconds();
        return;
    }
    FreeList(&ui->drawList);
    ui->drawList = ui->savedList;
    // The nodes belong to drawList again; a pointer left here would make Ctx_FreeAll free them
    // twice.
    ui->savedList = nullptr;
    ui->hidden = 0;
}

void UiElement_ClearCallback(UiElement* e) { e->callback = 0; }

void Ui_SetElementPos(Ui* ui, s32 kind, s32 id, f32 x, f32 y) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    if (!e) return;
    if (kind == kUiKindSprite) {
        SpriteEnt* s = reinterpret_cast<SpriteEnt*>(e);
        s->x = x, s->y = y;
    } else if (kind == kUiKindBg) {
        UiBgElem* b = reinterpret_cast<UiBgElem*>(e);
        // Backgrounds and texts hold whole pixels, so a fraction is lost here, while a sprite
        // keeps it. Texts are narrowed further to 16 bits.
        b->x = Math_TruncS32(x), b->y = Math_TruncS32(y);
    } else {
        UiText* t = reinterpret_cast<UiText*>(e);
        t->x = s16(Math_TruncS32(x)), t->y = s16(Math_TruncS32(y));
    }
}

void Ui_SetElementX(Ui* ui, s32 kind, s32 id, f32 v) {
    // For a missing element this reads zeros, and the set that follows does nothing.
    Vec3f p = Ui_GetElementPos(ui, kind, id);
    Ui_SetElementPos(ui, kind, id, v, p.y);
}
void Ui_SetElementY(Ui* ui, s32 kind, s32 id, f32 v) {
    Vec3f p = Ui_GetElementPos(ui, kind, id);
    Ui_SetElementPos(ui, kind, id, p.x, v);
}

Vec3f Ui_GetElementPos(Ui* ui, s32 kind, s32 id) {
    // Also the answer for a missing element, so callers cannot tell that from one placed at the
    // origin.
    Vec3f p = {0.0f, 0.0f, 0.0f};
    UiElement* e = Ui_FindElement(ui, kind, id);
    if (!e) return p;
    if (kind == kUiKindSprite) {
        SpriteEnt* s = reinterpret_cast<SpriteEnt*>(e);
        p.x = s->x, p.y = s->y;
    } else if (kind == kUiKindBg) {
        UiBgElem* b = reinterpret_cast<UiBgElem*>(e);
        p.x = f32(b->x), p.y = f32(b->y);
    } else {
        UiText* t = reinterpret_cast<UiText*>(e);
        p.x = f32(t->x), p.y = f32(t->y);
    }
    return p;
}

void Ui_EnableElementAlpha(Ui* ui, s32 kind, s32 id, s32 v) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    if (!e) return;
    if (kind == kUiKindText) {
        // Alpha belongs to the font, not the text: every text that uses this FontData changes with
        // it. The same holds for disabling and for setting the value.
        if (FontData* f = reinterpret_cast<UiText*>(e)->font) Font_EnableAlpha(f, v);
    } else if (kind == kUiKindSprite) {
        if (Sprite* s = reinterpret_cast<SpriteEnt*>(e)->sprite) Sprite_EnableAlpha(s, v);
    } else {
        Bg_EnableAlpha(&reinterpret_cast<UiBgElem*>(e)->bg, v);
    }
}

void Ui_DisableElementAlpha(Ui* ui, s32 kind, s32 id) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    if (!e) return;
    if (kind == kUiKindText) {
        if (FontData* f = reinterpret_cast<UiText*>(e)->font) Font_DisableAlpha(f);
    } else if (kind == kUiKindSprite) {
        if (Sprite* s = reinterpret_cast<SpriteEnt*>(e)->sprite) Sprite_DisableAlpha(s);
    } else {
        Bg_DisableAlpha(&reinterpret_cast<UiBgElem*>(e)->bg);
    }
}

void Ui_SetElementAlphaValue(Ui* ui, s32 kind, s32 id, s32 v) {
    UiElement* e = Ui_FindElement(ui, kind, id);
    if (!e) return;
    if (kind == kUiKindText) {
        if (FontData* f = reinterpret_cast<UiText*>(e)->font) Font_SetAlphaValue(f, v);
    } else if (kind == kUiKindSprite) {
        if (Sprite* s = reinterpret_cast<SpriteEnt*>(e)->sprite) Sprite_SetAlphaValue(s, v);
    } else {
        Bg_SetAlphaValue(&reinterpret_cast<UiBgElem*>(e)->bg, v);
    }
}

void Font_EnableAlpha(FontData* f, s32 v) {
    f->alpha = u16(v);
    f->flags |= kFontAlpha;
}
void Font_DisableAlpha(FontData* f) {
    f->alpha = 255;
    f->flags &= ~kFontAlpha;
}
// Shows only while kFontAlpha is set, and Font_DrawText uses just the low 8 bits, so 256 draws as
// 0.
void Font_SetAlphaValue(FontData* f, s32 v) { f->alpha = u16(v); }

u32 Font_DrawTextCommands(const char* text) {
    u32 glyphs = 0;
    while (text[glyphs]) glyphs++;
    // The combiner (one or two commands) is counted at its larger size.
    return 2 + glyphs * kFontGlyphCommands;
}

// Writes ten commands for texel sizes 2 and 3 and three otherwise, so kFontGlyphCommands must be
// at least ten. perRow must not be 0, as it is a divisor here.
Gfx* Font_PutGlyph(Gfx* g, const FontData* f, s32 glyph, s32 x, s32 y) {
    const u8* widths = f->widths;
    u32 p = 0;
    for (s32 i = 0; i < glyph; i++) p += widths[i];
    // The glyphs lie side by side, wrapped into rows of perRow texels.
    u32 perRow = f->perRow;
    // With perRow 256, height 16 and 300 texels of glyphs before this one, the column is 44 and
    // one full row of 4096 texels is skipped, so t is 4140. At two bytes a texel that is 8280
    // bytes into the image.
    u32 t = p % perRow + p / perRow * perRow * f->height;
    s32 siz = f->siz;
    if (siz == 2 || siz == 3) {
        u32 fmt = u32(f->fmt) << 21;
        u32 sizBits = siz == 2 ? 0x00100000u : 0x00180000u;
        u32 tileW0 = ((u32(f->fmt) & 7) << 21) + (siz == 2 ? 0xF5101200u : 0xF5181200u);
        u32 addr = GamePtr<u8>::toAddr(f->tex) + t * (siz == 2 ? 2 : 4);
        g = Gfx_Put(g, 0xFD000000u | fmt | sizBits | ((perRow - 1) & 0xFFF), addr);
        g = Gfx_Put(g, tileW0, 0x07080200);
        g = Gfx_Put(g, 0xE6000000, 0);
        g = Gfx_Put(g, 0xF4000000, 0x07080080);
        g = Gfx_Put(g, 0xE7000000, 0);
        g = Gfx_Put(g, tileW0, 0x00080200);
        g = Gfx_Put(g, 0xF2000000, 0x00080080);
    }
    u32 w = widths[glyph];
    u32 h = f->height;
    // Corners are in quarter pixels, so x << 14 is x * 4 moved up 12 bits. At x 20, y 10 with a
    // glyph of 8 by 16, the lower right corner is 28, 26: w0 is 0xE4070068 and w1 is 0x00050028.
    u32 w0 = 0xE4000000u | ((u32(x) + w) << 14 & 0xFFC000) | ((u32(y) * 4 + h * 4) & 0xFFF);
    u32 w1 = (u32(x) << 14 & 0xFFC000) | (u32(y) & 0x3FF) * 4;
    g = Gfx_Put(g, w0, w1);
    g = Gfx_Put(g, 0xE1000000, 0);
    return Gfx_Put(g, 0xF1000000, 0x04000400);
}

Gfx* Font_DrawText(Gfx* g, FontData* f, const char* text, s32 x0, s32 y, s32 perLine) {
    if (f->flags & kFontAlpha) {
        g = Gfx_Put(g, 0xFC119623, 0xFF2FFFFF);
        g = Gfx_Put(g, 0xFA000000, 0xFFFFFF00u | (f->alpha & 0xFF));
    } else {
        g = Gfx_Put(g, 0xFCFFFFFF, 0xFFFCF279);
    }
    const u8* map = f->map;
    const u8* widths = f->widths;
    s32 x = x0, k = 0;
    for (const u8* c = reinterpret_cast<const u8*>(text); *c; c++) {
        // Stays in force when the font's map lacks the character, so each byte of text draws
        // exactly one glyph, as Font_DrawTextCommands assumes.
        s32 glyph = kUiFallbackGlyph;
        for (s32 i = 0; i < f->numChars; i++) {
            if (map[i] == *c) {
                glyph = i;
                break;
            }
        }
        // Font_PutGlyph divides by perRow. The corrected value is stored in the font itself.
        if (f->perRow == 0) f->perRow = 1;
        g = Font_PutGlyph(g, f, glyph, x, y);
        s32 w = widths[glyph];
        u32 h = f->height;
        k++;
        // With perLine 3, the third glyph makes k 3 and the next one starts a new line at x0. Zero
        // or less never wraps.
        if (perLine <= 0 || k < perLine) {
            x = s32(u32(x) + u32(w));
        } else {
            y = s32(u32(y) + h);
            x = x0;
            k = 0;
        }
    }
    return g;
}

Gfx* Ui_Draw(Ui* ui, Gfx* list, Gfx* limit) {
    // An empty list costs no commands and no microcode switch.
    if (!ui->drawList) return list;
    // The set-up, the scissor and the restore must fit before anything is drawn.
    u32 frame = kSetupRenderModesCommands + 1 + kRestoreUcodeCommands;
    // That is 10 + 1 + 2 = 13 commands; with 12 left, the whole UI is skipped for this frame.
    if (Room(list, limit) < frame) {
        if (!sDrawFullLogged) Port_Log("ui: no room in the frame's display list for the UI");
        sDrawFullLogged = true;
        return list;
    }
    list = Gfx_SetupRenderModes(list);
    list = Gfx_Put(list, 0xED000000, kUiScissorW1);
    for (UiNode* n = ui->drawList; n; n = n->next) {
        UiElement* e = n->elem;
        // A background's frame follows its element's position and scale first.
        if (e->kind == kUiKindBg) PrepareBg(reinterpret_cast<UiBgElem*>(e));
        // Asked after PrepareBg, so a background is counted in the state in which it will be
        // drawn.
        u32 need = ElementCommands(e);
        // The restore's two commands stay reserved throughout: a sprite needing 14 is refused when
        // 15 are left. Stopping here, rather than trying smaller elements further on, means what
        // is drawn is always the front part of the list.
        if (Room(list, limit) < need + kRestoreUcodeCommands) {
            if (!sDrawFullLogged)
                Port_Log("ui: the frame's display list is full: element %d and those after it are not drawn", e->id);
            sDrawFullLogged = true;
            break;
        }
        list = DrawElement(e, list);
    }
    // Reached after a break as well, so a list that filled up still gets its microcode restore.
    return Gfx_RestoreF3dexUcode(list);
}
