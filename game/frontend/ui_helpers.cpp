// Front-end UI services over the element engine (see ui_helpers.h).
#include "game/frontend/ui_helpers.h"

#include "game/frontend/hud.h"

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/ui_file.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {

using ElementCallback = CodeAddr<u8(UiElement*, s8)>;

constexpr u64 kBlinkStepNs = 52000000;
constexpr u64 kBlinkHoldNs = 156000000;
constexpr s32 kBlinkAlphaStep = 48;
constexpr s32 kBlinkFirstAlpha = 207;
constexpr u64 kRevealPeriodNs = 75000000;
constexpr u64 kFadePeriodNs = 100000;
constexpr u32 kStyleRows = sizeof(kUiFontStyles) / sizeof(kUiFontStyles[0]);

// The buffer the reveal or the fade shows, and the element showing it.
u16* sWipeBuffer;
UiBgElem* sWipeElem;

u64 SceneNs() { return Time_Get(&gGame->sceneClock); }

// One list, by the rule of the frame: the first callback that returns
// non-zero ends the walk of this list.
void WalkList(Ui* ui) {
    Ui_WalkBegin();
    for (UiNode* n = ui->drawList; n; n = Ui_WalkNext(n)) {
        UiElement* e = n->elem;
        u32 cb = e->callback;
        if (cb && ElementCallback::fromAddr(cb)(e, s8(e->callbackArg))) break;
    }
    Ui_WalkEnd();
}

Font* FindStyleFont(Ui* ui, s32 styleId) {
    for (s32 i = 0; i < ui->fontCount; i++)
        if (ui->fonts[i].id == styleId) return &ui->fonts[i];
    return nullptr;
}

// A style's refusal is logged the first time only: the HUD measures its
// texts in their styles every frame, and a refused style is asked for again
// each time.
bool FirstRefusal(s32 styleId) {
    static s32 sRefused[16];
    static s32 sCount;
    for (s32 i = 0; i < sCount; i++)
        if (sRefused[i] == styleId) return false;
    if (sCount < 16) sRefused[sCount++] = styleId;
    return true;
}

// Reads the style's font record into a 64-byte scratch record and adds it to
// the UI's fonts; null when the record does not fit or is refused.
Font* LoadStyleFont(Ui* ui, s32 styleId, u8* scratch) {
    s32 res = Ui_GetStyleRes(styleId);
    u32 size = Res_GetSize(res);
    if (size < sizeof(UiFontDesc) || size > kUiStyleScratchBytes) {
        if (FirstRefusal(styleId))
            Port_Log("ui: font style %d: record %d of %u bytes does not fit its %d-byte room; refused", styleId,
                     res, size, s32(kUiStyleScratchBytes));
        return nullptr;
    }
    Res_Load(res, scratch);
    s32 index = Ui_AddResource(ui, reinterpret_cast<const UiFontDesc*>(scratch));
    return index < 0 ? nullptr : &ui->fonts[index];
}

Font* StyleFont(Ui* ui, s32 styleId, u8* scratch) {
    Font* f = FindStyleFont(ui, styleId);
    return f ? f : LoadStyleFont(ui, styleId, scratch);
}

UiSavedElem Record(UiElement* e) {
    UiSavedElem r{e->id, e->kind, 0.0f, 0.0f, e->callback, 0};
    if (e->kind == kUiKindText) {
        UiText* t = reinterpret_cast<UiText*>(e);
        r.x = f32(t->x), r.y = f32(t->y);
        r.style = t->fontId;
    } else if (e->kind == kUiKindSprite) {
        SpriteEnt* s = reinterpret_cast<SpriteEnt*>(e);
        r.x = s->x, r.y = s->y;
    } else {
        UiBgElem* b = reinterpret_cast<UiBgElem*>(e);
        r.x = f32(b->x), r.y = f32(b->y);
    }
    return r;
}

s32 CountNodes(const Ui* ui) {
    s32 n = 0;
    for (UiNode* p = ui->drawList; p; p = p->next) n++;
    return n;
}

// Writes the draw list into a fresh block of 24 bytes a node; the count.
s32 SaveList(Ui* ui, HeapBlock* block) {
    s32 n = CountNodes(ui);
    Heap_AllocAlt(&gMainHeap, block, u32(n) * kUiSavedRecordBytes, 7, 0);
    UiSavedElem* out = static_cast<UiSavedElem*>(HeapBlock_Ptr(block));
    if (!out) {
        Port_Log("ui: no room to save %d elements of the draw list", n);
        return 0;
    }
    s32 i = 0;
    for (UiNode* p = ui->drawList; p && i < n; p = p->next) out[i++] = Record(p->elem);
    return i;
}

void RestoreList(Ui* ui, HeapBlock* block, s32 count) {
    const UiSavedElem* recs = static_cast<const UiSavedElem*>(HeapBlock_Ptr(block));
    if (!recs) return;
    for (s32 i = 0; i < count; i++) {
        UiSavedElem r = recs[i];
        UiElement* e = Ui_FindElement(ui, r.kind, r.id);
        if (!e) continue;
        Ui_AddElement(ui, r.kind, r.id);
        e->callback = r.callback;
        Ui_SetElementPos(ui, r.kind, r.id, r.x, r.y);
        if (r.kind == kUiKindText) Ui_SetElementColor(r.id, r.style);
    }
}

void FreeHeld(HeapBlock* b) {
    if (HeapBlock_Ptr(b)) Heap_Free(&gMainHeap, b);
}

// Starts a wipe of background `id` from picture `res`: the element shows a
// black buffer of its own picture's size that the passes uncover. With no
// element, no picture or no room nothing is wiped.
void WipeInit(s32 id, s32 res) {
    gWipeSource = nullptr;
    gWipeStep = 0;
    gWipePixelCount = 0;
    sWipeBuffer = nullptr;
    sWipeElem = reinterpret_cast<UiBgElem*>(Ui_FindElement(gUi, kUiKindBg, id));
    if (!sWipeElem || !sWipeElem->tex) return;
    BgImage* img = sWipeElem->tex;
    u16* own = reinterpret_cast<u16*>(static_cast<u8*>(img->image));
    s32 count = s32(Res_GetSize(res) / 2);
    // The copy never reads past the element's own picture.
    s32 ownPixels = img->width > 0 && img->height > 0 ? img->width * img->height : 0;
    if (img->siz != 2) ownPixels = 0;
    if (count > ownPixels) count = ownPixels;
    if (!own || count <= 0) return;
    u16* buf = static_cast<u16*>(Mem_AllocAligned(u32(count) * 2, 7, 0));
    if (!buf) {
        Port_Log("ui: no room to wipe picture %d in", res);
        return;
    }
    for (s32 i = 0; i < count; i++) buf[i] = 1;  // opaque black, 5-5-5-1
    gWipePixelCount = count;
    gWipeSource = own;
    sWipeBuffer = buf;
    img->image = reinterpret_cast<u8*>(buf);
    sWipeElem->bg.bg.imagePtr = GamePtr<u16>::toAddr(buf);
}

void WipeFree() {
    if (sWipeBuffer) Mem_Free(sWipeBuffer);
    if (sWipeElem && sWipeBuffer && sWipeElem->tex &&
        static_cast<u8*>(sWipeElem->tex->image) == reinterpret_cast<u8*>(sWipeBuffer)) {
        sWipeElem->tex->image = nullptr;
        sWipeElem->bg.bg.imagePtr = 0;
    }
    sWipeBuffer = nullptr;
    sWipeElem = nullptr;
    gWipeSource = nullptr;
}

// One pass: the pixels first, first + stride, ... below the count.
void WipePass(s32 first, s32 stride) {
    const u16* src = gWipeSource;
    if (!src || !sWipeBuffer || stride <= 0) return;
    for (s32 i = first; i < gWipePixelCount; i += stride) sWipeBuffer[i] = src[i];
}

}  // namespace

void Ui_UpdateElements(Ui* ui) {
    WalkList(ui);
    // The hidden list (the race UI under an overlay) takes the draw list's
    // place for its walk, so its callbacks act on the list they belong to.
    GamePtr<UiNode> shown = ui->drawList;
    ui->drawList = ui->savedList;
    ui->savedList = shown;
    WalkList(ui);
    shown = ui->drawList;
    ui->drawList = ui->savedList;
    ui->savedList = shown;
}

void* Ui_GetTextIdTable(void) { return kUiTextTable; }
s16 Ui_GetTextIdCount(void) { return kUiTextIdCount; }

void Ui_ResetScreen(s32 layoutA, s32 layoutB) {
    Ui* ui = gUi;
    Ctx_FreeAll(ui);
    Ui_LoadResourceFile(ui, layoutA);
    Ui_LoadResourceFile(ui, layoutB);
}

s32 Ui_LookupTextId(u32 textAddress) {
    for (s32 i = 0; i < kUiTextIdCount; i++)
        if (kUiTextTable[i].text == textAddress) return kUiTextTable[i].id;
    return -1;
}

s32 Ui_GetStyleRes(s32 styleId) {
    for (u32 i = 0; i < kStyleRows && kUiFontStyles[i].res != 0; i++)
        if (kUiFontStyles[i].style == styleId) return kUiFontStyles[i].res;
    return 0;
}

void Ui_SetElementColor(s32 elementId, s32 styleId) {
    Ui* ui = gUi;
    // Ids are per kind: a picture of the same id earlier in the list is no
    // text to restyle, so the walk goes on to the text element.
    UiNode* n = ui->drawList;
    while (n && (n->elem->id != elementId || n->elem->kind != kUiKindText)) n = n->next;
    if (!n) return;
    UiText* t = reinterpret_cast<UiText*>(static_cast<UiElement*>(n->elem));
    // A style whose font cannot be had keeps the font the text has.
    Font* f = StyleFont(ui, styleId, gUiStyleScratch);
    if (!f) return;
    t->fontId = styleId;
    t->font = &f->data;
}

s32 Font_GetStringWidth(const char* text, s32 styleId) {
    Font* f = StyleFont(gUi, styleId, gUiWidthScratch);
    if (!f || !text || !text[0]) return 0;
    const FontData& d = f->data;
    if (d.numChars == 0) return 0;
    const u8* map = d.map;
    const u8* widths = d.widths;
    s32 width = 0;
    for (const u8* c = reinterpret_cast<const u8*>(text); *c; c++)
        for (s32 k = 0; k < d.numChars; k++)
            if (map[k] == *c) {
                width += widths[k];
                break;
            }
    return width;
}

f32 Font_CenterX(const char* text, s32 styleId, f32 x) {
    return f32(f64(x) - f64(Font_GetStringWidth(text, styleId)) * kFontCenterFactor);
}

f32 Font_RightAlignX(const char* text, s32 styleId, f32 x) {
    return x - f32(Font_GetStringWidth(text, styleId));
}

void Ui_RemapTextures(void) {
    Ui* ui = gUi;
    for (s32 i = 0; i < ui->slotCount; i++) {
        s32 id = ui->slots[i].id;
        if (id == gRaceSetupTrack + kTrackPictureBase)
            ui->slots[i].id = gTrackPicTrack + kTrackPictureBase;
        else if (id == gRaceSetupTrack + kTrackNameBase)
            ui->slots[i].id = gTrackPicTrack + kTrackNameBase;
    }
}

void Ui_SaveElements(void) {
    Ui* ui = gUi;
    gUiSavedCount = 0;
    gUiSavedHiddenCount = 0;
    // Blocks of an earlier save that no restore freed.
    FreeHeld(&gUiSaved);
    FreeHeld(&gUiSavedHidden);
    if (!ui->drawList) return;
    gUiSavedCount = SaveList(ui, &gUiSaved);
    if (ui->hidden) {
        Ui_TogglePauseHide(ui);
        gUiSavedHiddenCount = SaveList(ui, &gUiSavedHidden);
    }
}

void Ui_RestoreElements(void) {
    Ui* ui = gUi;
    Ui_ClearDrawList(ui);
    RestoreList(ui, &gUiSavedHidden, gUiSavedHiddenCount);
    Ui_TogglePauseHide(ui);
    ui->hidden = 0;
    RestoreList(ui, &gUiSaved, gUiSavedCount);
    s32 humans = gGameRoot.humanCount;
    for (s32 p = 0; p < humans && p < 4; p++) gHudHealthBars[p].initialised = 0;
}

u8 Ui_UpdateFadeBlink(UiElement* e, s8) {
    u64 now = SceneNs();
    u64 hold = 0;
    if (!gBlinkStarted) {
        Ui_EnableElementAlpha(gUi, kUiKindBg, e->id, 255);
        gBlinkAlpha = 255;
        gBlinkFalling = 1;
        gBlinkStarted = 1;
        if (now < gBlinkNextTime) return 0;
        gBlinkAlpha = kBlinkFirstAlpha;
    } else {
        if (now < gBlinkNextTime) return 0;
        if (gBlinkFalling) {
            gBlinkAlpha -= kBlinkAlphaStep;
            if (gBlinkAlpha < 0) {
                gBlinkAlpha = 0;
                gBlinkFalling = 0;
            }
        } else {
            gBlinkAlpha += kBlinkAlphaStep;
            if (gBlinkAlpha > 255) {
                gBlinkAlpha = 255;
                gBlinkFalling = 1;
                hold = kBlinkHoldNs;
            }
        }
    }
    Ui_SetElementAlphaValue(gUi, kUiKindBg, e->id, gBlinkAlpha);
    gBlinkNextTime = now + hold + kBlinkStepNs;
    return 0;
}

void Ui_RevealInit(void) {
    WipeInit(kRevealElement, kRevealPicture);
    gWipePeriod = kRevealPeriodNs;
    gWipeNextTime = SceneNs() + u64(kRevealStartDelay);
}

u8 Ui_RevealStep(UiElement*, s8) {
    if (!sWipeBuffer) return 0;
    if (gWipeStep < kRevealPasses) {
        u64 now = SceneNs();
        if (now >= gWipeNextTime) {
            WipePass(gWipeStep, kRevealPasses);
            gWipeNextTime = now + gWipePeriod;
            gWipeStep++;
        }
    }
    if (gWipeStep >= kRevealPasses && !gRevealDone) {
        Ui_AddElement(gUi, kUiKindBg, kRevealCloseElement);
        gRevealDone = 1;
    }
    return 0;
}

void Ui_RevealFree(void) {
    WipeFree();
    gRevealDone = 0;
}

void Fade_Init(void) {
    WipeInit(kFadeElement, kFadePicture);
    gWipePeriod = kFadePeriodNs;
    gWipeNextTime = SceneNs();
}

u8 Fade_Step(UiElement*, s8) {
    if (!sWipeBuffer || !sWipeElem) return 0;
    s32 w = sWipeElem->width;
    if (w <= 0 || gWipeStep >= w) return 0;
    u64 now = SceneNs();
    if (now < gWipeNextTime) return 0;
    WipePass(gWipeStep, w);
    gWipeNextTime = now + gWipePeriod;
    gWipeStep++;
    return 0;
}

void Fade_Free(void) { WipeFree(); }
