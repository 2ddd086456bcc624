// The car unlock and the credits (see credits.h). The credits text is read
// only within the resource: min(190, size / 40) lines, each at most 39
// characters; it is held from the enter until the title is requested and
// released exactly once.
#include "game/frontend/credits.h"

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/car_select.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/records.h"
#include "game/frontend/save.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/results.h"
#include "port/src/log.h"
#include "src/res.h"

namespace {
constexpr u64 kSec = 1000000000ull;
constexpr s32 kLineStyle = 70136;
constexpr s32 kFirstLine = 378;
constexpr s32 kNamePicBg = 60, kNamePicBase = 70525;

u64 Now() { return Time_Get(&gGame->sceneClock); }

// A delay of the cart in ns; a negative or unusable one is no delay.
u64 Delay(f64 ns) {
    // Written as a negated comparison so that NaN also ends up here: NaN > 0.0 is false.
    if (!(ns > 0.0)) return 0;
    // Converting a double beyond the u64 range is undefined, so a huge delay becomes 2^63 - 1
    // before the cast below.
    if (ns >= 1.8e19) return ~0ull >> 1;
    return u64(ns);
}

s32 MaxAlpha() {
    s32 a = gCreditsMaxAlpha;
    return a < 0 ? 0 : a > 255 ? 255 : a;
}

void LinesAlphaOn(s32 alpha) {
    for (s32 i = 0; i < kCreditsPageLines; i++) Ui_EnableElementAlpha(gUi, kUiKindText, kFirstLine + i, alpha);
}

// Both ways out of the opening picture come through here: its time running out in Credits_Update,
// or a press in Credits_Skip. The rows start blank at alpha 0, and that alpha of 0 is what makes
// the first PagesStep load a page. The next time is set to now, so that step need not wait.
void StartPages() {
    Ui* ui = gUi;
    Ui_RemoveElement(ui, 163);
    Ui_RemoveElement(ui, 165);
    Ui_AddElement(ui, kUiKindBg, 164);
    gCreditsState = kCreditsPages;
    gCreditsNextTime = Now();
    gCreditsFadingOut = 0;
    gCreditsAlpha = 0;
    for (s32 i = 0; i < kCreditsPageLines; i++) {
        s32 id = kFirstLine + i;
        Ui_AddElement(ui, kUiKindText, id);
        Screen_PrintRow(i, GameAddr::kEmptyText);
        Ui_EnableElementAlpha(ui, kUiKindText, id, 0);
    }
}

// Fills one page from the text pointer and moves it on. Rows past the last line are blanked, or
// they would keep the previous page's words: 25 lines give pages of 10, 10 and 5 with five blank
// rows.
void NextPageLines() {
    Ui* ui = gUi;
    s32 limit = Credits_LineCount();
    for (s32 i = 0; i < kCreditsPageLines; i++) {
        s32 id = kFirstLine + i;
        Ui_EnableElementAlpha(ui, kUiKindText, id, 0);
        char* line = gCreditsText;
        if (gCreditsLinesShown < limit && line) {
            char text[kCreditsLineBytes];
            s32 n = 0;
            // Stops at 39 characters even without a zero, so a full record cannot run on into the
            // next one.
            for (; n < kCreditsLineBytes - 1 && line[n]; n++) text[n] = line[n];
            text[n] = 0;
            Screen_PrintRowText(i, text);
            Ui_SetElementX(ui, kUiKindText, id, Font_CenterX(gSaveSlotText[i], kLineStyle, 160.0f));
            // Records have a fixed size, so the pointer moves 40 bytes however short the text was.
            gCreditsText = line + kCreditsLineBytes;
            gCreditsLinesShown++;
        } else {
            Screen_PrintRow(i, GameAddr::kEmptyText);
        }
    }
}

// One fade step per call; gCreditsNextTime decides when the next is due. With a maximum of 255 the
// alpha rises 48, 96, 144, 192, 240, then 288 is cut to 255. The page holds there and falls 207,
// 159, 111, 63, 15, then -33 is cut to 0. Back at 0 and no longer fading out, the next call loads
// a new page.
void PagesStep(u64 now) {
    Ui* ui = gUi;
    s32 max = MaxAlpha();
    u64 step = Delay(kCreditsStepTime);
    if (!gCreditsFadingOut) {
        if (gCreditsAlpha == 0) NextPageLines();
        gCreditsAlpha += kCreditsFadeStep;
        if (gCreditsAlpha > max) {
            gCreditsAlpha = max;
            gCreditsFadingOut = 1;
            for (s32 i = 0; i < kCreditsPageLines; i++) Ui_DisableElementAlpha(ui, kUiKindText, kFirstLine + i);
            gCreditsNextTime = now + Delay(kCreditsHoldTime) + step;
        } else {
            gCreditsNextTime = now + step;
        }
    } else {
        // Alpha was switched off for the hold at full strength, so the first step down has to
        // switch it on again.
        if (gCreditsAlpha == max) LinesAlphaOn(gCreditsAlpha);
        gCreditsAlpha -= kCreditsFadeStep;
        if (gCreditsAlpha < 0) {
            gCreditsAlpha = 0;
            gCreditsFadingOut = 0;
            // The end is tested only once a page has faded out completely, so the last page gets
            // its full hold too.
            if (gCreditsLinesShown >= Credits_LineCount()) {
                gCreditsState = kCreditsFinished;
                for (s32 i = 0; i < kCreditsPageLines; i++) Ui_RemoveElement(ui, kFirstLine + i);
            }
        }
        gCreditsNextTime = now + step;
    }
    for (s32 i = 0; i < kCreditsPageLines; i++) Ui_SetElementAlphaValue(ui, kUiKindText, kFirstLine + i, gCreditsAlpha);
}

// The title is requested and the text given back, once.
void Leave() {
    Game_RequestScene(kSceneRace);
    Game_SetNextMode(kModeTitleScreen, 1);
    Res_Release(kCreditsRes);
    gCreditsText = nullptr;
    // This state matches no case in Credits_Update or Credits_Skip, which keeps a later call from
    // releasing the resource again.
    gCreditsState = kCreditsLeft;
}
}  // namespace

s32 Credits_LineCount(void) {
    // Whole records only: 1000 bytes give 25 lines, 8000 bytes give 200 and are cut to 190, and a
    // trailing part of a record is dropped.
    s32 n = s32(Res_GetSize(kCreditsRes) / kCreditsLineBytes);
    return n < kCreditsMaxLines ? n : kCreditsMaxLines;
}

// ---- mode 45

void CarUnlock_Init(void) {
    Ui* ui = gUi;
    Ui_ResetScreen(70398, 70399);
    s32 index = gUnlockedCarIndex;
    // Index 5 shows car 5 + kBonusCarBase with name picture 70530.
    if (index >= 0 && index < 12) {
        s32 car = index + kBonusCarBase;
        gCarPreviews[0] = CarObj_Create(car, 0);
        UiElemDesc pic = Results_ReadDesc(kUnlockNamePic);
        pic.texId = kNamePicBase + index;
        Ui_AddSpriteElement(ui, &pic);
        Ui_AddElement(ui, kUiKindBg, kNamePicBg);
        CarSelect_SetStatBars(car);
    } else {
        Port_Log("menus: unlocked car %d is not a bonus car 0-11; none shown", index);
    }
    // The unlock is used up here, so the next podium does not lead to this screen again.
    gCarUnlocked = 0;
    gUnlockedCarIndex = 0;
    s32 humans = gRaceSetupPlayers < 1 ? 1 : gRaceSetupPlayers > 4 ? 4 : gRaceSetupPlayers;
    for (s32 p = 0; p < humans; p++) Timer_Start(&gPlayerSlots[p].input, kSec);
}

u8 CarUnlock_Continue(PlayerInput* in) {
    if (CarPreview* p = gCarPreviews[0]) {
        // The preview leaves the object list before it is freed, or the list would still hold a
        // dead object. Clearing the pointer keeps a later Cars_FreeObjects from freeing it twice.
        ObjList_Remove(&gGame->objList, p);
        CarObj_Free(p);
        gCarPreviews[0] = nullptr;
    }
    if (gNewRecordsPending) {
        in->cursor = 0;
        Game_SetNextMode(kModeNameEntry, 1);
        return 1;
    }
    Records_SaveOrLeave(in);
    return 1;
}

// ---- mode 46

void Credits_Init(void) {
    Cars_FreeObjects();
    Ui_ResetScreen(70338, 70339);
    gCreditsState = kCreditsOpening;
    gCreditsNextTime = Now() + Delay(kCreditsOpenTime);
    gCreditsLinesShown = 0;
    gCreditsText = static_cast<char*>(Res_Get(kCreditsRes));
}

u8 Credits_Update(PlayerInput* in) {
    PlayerSlot* s = in->owner;
    // Only the player on pad 0 advances the credits; the inputs of other players change nothing.
    if (!s || s->padIndex != 0) return 0;
    u64 now = Now();
    if (now < gCreditsNextTime) return 0;
    switch (gCreditsState) {
    case kCreditsOpening:
        StartPages();
        return 1;
    case kCreditsPages:
        PagesStep(now);
        return 1;
    case kCreditsFinished:
        // Runs up to twice: with the credits pending it shows the closing picture and clears the
        // flag, and once that delay is over the second pass leaves.
        if (gCreditsPending) {
            Ui_AddElement(gUi, kUiKindBg, 166);
            gCreditsNextTime = now + Delay(kCreditsCloseTime);
            gCreditsPending = 0;
        } else {
            Leave();
        }
        return 1;
    default:
        return 0;
    }
}

u8 Credits_Skip(PlayerInput*) {
    switch (gCreditsState) {
    case kCreditsOpening:
        StartPages();
        return 1;
    case kCreditsPages:
        // Only the wait is cut short. The fade still goes through its steps, so a press during the
        // hold starts the fade-out at once.
        gCreditsNextTime = Now();
        return 1;
    case kCreditsFinished:
        gCreditsPending = 0;
        Leave();
        return 1;
    default:
        return 0;
    }
}
