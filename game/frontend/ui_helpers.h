// Services every front-end screen shares on top of the UI element engine:
// the per-frame run of element callbacks, the screen reset, highlighting by
// font style, string width and alignment, the track-picture retargeting,
// saving and restoring the draw list around an overlay screen, and three
// element callbacks named by layout files (a pulsing alpha, a dissolve-in
// and a column-wise fade-in of a picture). Game main thread.
#pragma once
#include "game/core/ui.h"
#include "game_addr.h"
#include "src/heap/heap.h"
#include "types.h"

enum : s32 {
    kUiTextIdCount = 148,
    kSaveSlotRowBytes = 50,
    kSaveSlotRows = 33,
    kUiSavedRecordBytes = 24,
    kRevealPasses = 11,
    kRevealElement = 30,
    kRevealCloseElement = 179,
    kRevealPicture = 70400,
    kFadeElement = 31,
    kFadePicture = 70402,
    kTrackPictureBase = 70352,
    kTrackNameBase = 70365,
    kUiStyleScratchBytes = 64,
};

// One saved draw-list node.
struct UiSavedElem {
    s32 id;
    s32 kind;
    f32 x, y;
    u32 callback;
    s32 style;  // text elements: the font style id
};
static_assert(sizeof(UiSavedElem) == kUiSavedRecordBytes);

// A font style: the resource holding its font record, and the style id.
struct UiFontStyle {
    s32 res;
    s32 style;
};
static_assert(sizeof(UiFontStyle) == 8);

GMOR_DECLARE_GLOBAL(UiTextPair[kUiTextIdCount], kUiTextTable);
GMOR_DECLARE_GLOBAL(UiFontStyle[13], kUiFontStyles);  // ended by res 0; what follows is not the table's
GMOR_DECLARE_GLOBAL(u64, gBlinkNextTime);
GMOR_DECLARE_GLOBAL(s32, gBlinkAlpha);
GMOR_DECLARE_GLOBAL(u8, gBlinkFalling);
GMOR_DECLARE_GLOBAL(u8, gBlinkStarted);
GMOR_DECLARE_GLOBAL(u8, gRevealDone);
GMOR_DECLARE_GLOBAL(s32, gWipePixelCount);
GMOR_DECLARE_GLOBAL(GamePtr<u16>, gWipeSource);
GMOR_DECLARE_GLOBAL(s32, gWipeStep);
GMOR_DECLARE_GLOBAL(u64, gWipePeriod);
GMOR_DECLARE_GLOBAL(u64, gWipeNextTime);
GMOR_DECLARE_GLOBAL(HeapBlock, gUiSaved);
GMOR_DECLARE_GLOBAL(HeapBlock, gUiSavedHidden);
GMOR_DECLARE_GLOBAL(s32, gUiSavedCount);
GMOR_DECLARE_GLOBAL(s32, gUiSavedHiddenCount);
GMOR_DECLARE_GLOBAL(s32, gTrackPicTrack);
GMOR_DECLARE_GLOBAL(f64, kFontCenterFactor);
GMOR_DECLARE_GLOBAL(f64, kRevealStartDelay);
GMOR_DECLARE_GLOBAL(char[kSaveSlotRows][kSaveSlotRowBytes], gSaveSlotText);
GMOR_DECLARE_GLOBAL(u8[kUiStyleScratchBytes], gUiStyleScratch);
GMOR_DECLARE_GLOBAL(u8[kUiStyleScratchBytes], gUiWidthScratch);

void Ui_UpdateElements(Ui* ui);
void* Ui_GetTextIdTable(void);
s16 Ui_GetTextIdCount(void);
void Ui_ResetScreen(s32 layoutA, s32 layoutB);
// The element id showing the text at that address; -1 when no pair names it.
s32 Ui_LookupTextId(u32 textAddress);
s32 Ui_GetStyleRes(s32 styleId);
void Ui_SetElementColor(s32 elementId, s32 styleId);
s32 Font_GetStringWidth(const char* text, s32 styleId);
f32 Font_CenterX(const char* text, s32 styleId, f32 x);
f32 Font_RightAlignX(const char* text, s32 styleId, f32 x);
void Ui_RemapTextures(void);
void Ui_SaveElements(void);
void Ui_RestoreElements(void);
u8 Ui_UpdateFadeBlink(UiElement* e, s8 arg);
u8 Ui_RevealStep(UiElement* e, s8 arg);
u8 Fade_Step(UiElement* e, s8 arg);
void Ui_RevealInit(void);
void Ui_RevealFree(void);
void Fade_Init(void);
void Fade_Free(void);
