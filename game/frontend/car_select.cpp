// The car select screen (see car_select.h).
#include "game/frontend/car_select.h"

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/core/view.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/track_menu.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "src/res.h"

// One row per car, its four values in the order of kBarIds. Cars 0 to 11 share the same figures.
const u8 kCarStatValues[kCarTypes][4] = {
    {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11},
    {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11}, {14, 9, 19, 11},
    {8, 18, 15, 9},  {12, 17, 17, 8}, {9, 8, 9, 14},   {11, 9, 12, 15}, {10, 7, 5, 13},  {13, 19, 13, 7},
    {19, 11, 11, 10}, {17, 16, 18, 16}, {4, 5, 7, 19}, {13, 3, 14, 17}, {14, 15, 10, 6}, {16, 14, 16, 12},
};

namespace {

constexpr u64 kGate = 300000000;
constexpr s32 kGameTimeTrial = 2, kGameMulti = 3, kSubTeam = 2;
constexpr s16 kModeCup = 20;
constexpr s32 kBarIds[4] = {6, 7, 8, 9};
constexpr s32 kBgFrame = 59, kBgPicture = 60, kBgPanel = 143, kBgPrev = 10, kBgNext = 11;
constexpr s32 kTextHint = 384, kTextPanelFirst = 378, kTextPanelLast = 383;

bool IsCar(s32 c) { return c >= 0 && c < kCarTypes; }
// The range test has to come first, as CarSelect_Locked answers false for numbers that are no car.
bool Available(s32 c) { return IsCar(c) && !CarSelect_Locked(c); }
s32 Players() {
    s32 n = gRaceSetupPlayers;
    return n < 1 ? 1 : n > 4 ? 4 : n;
}
bool OnePlayerType() { return gRaceSetupGameType >= 0 && gRaceSetupGameType <= kGameTimeTrial; }
// In this mode players 0 and 1 form one pair and 2 and 3 the other, so flipping the lowest bit
// gives the partner: 2 becomes 3, and 3 becomes 2.
bool Team4() { return gRaceSetupGameType == kGameMulti && gRaceSetupSubType == kSubTeam && gRaceSetupPlayers == 4; }
s32 Teammate(s32 p) { return p ^ 1; }

// The player number is the owner's distance from the first slot. Without an owner, or with one
// outside the four slots, player 0 is assumed.
s32 PlayerOf(const PlayerInput* in) {
    const PlayerSlot* s = in->owner;
    s32 i = s ? s32(s - &gPlayerSlots[0]) : 0;
    return i >= 0 && i < 4 ? i : 0;
}
bool InPlay(s32 p) { return p < gRaceSetupPlayers; }

s32 PictureOf(s32 car) {
    if (!IsCar(car)) return kCarPictureNone;
    return CarSelect_Locked(car) ? kCarPictureLocked : kCarPictureBase + car;
}

bool Listed(s32 id) {
    for (UiNode* n = gUi->drawList; n; n = n->next)
        if (n->elem->id == id) return true;
    return false;
}
// Tests the draw list first so that repeated calls do not add the same element twice.
void Show(s32 kind, s32 id) {
    if (!Listed(id)) Ui_AddElement(gUi, kind, id);
}
void Hide(s32 id) { Ui_RemoveElement(gUi, id); }

// A background record of the cart with another picture, copied field by
// field (each cart value converts as it is read).
void AddBg(const UiElemDesc& t, s32 res) {
    UiElemDesc d = Results_ReadDesc(t);
    d.texId = res;
    Ui_AddSpriteElement(gUi, &d);
}

// Player p's {not ready, ready} pair; null when the cart's table does not
// hold one.
const s32* ReadyPair(s32 p) {
    // The tables start at two players, hence n - 2. Each player has two 4-byte ids, so n * 8 bytes
    // must be readable: three players need 24, and player 1's pair starts at entry 2.
    s32 n = gRaceSetupPlayers;
    if (n < 2 || n > 4 || p < 0 || p >= n) return nullptr;
    const s32* pairs = kCarReadyPairs[n - 2];
    if (!pairs || !Ui_BytesInRam(GamePtr<const s32>::toAddr(pairs), u32(n) * 8)) return nullptr;
    return pairs + 2 * p;
}
void ShowReady(s32 p, bool ready) {
    const s32* pair = ReadyPair(p);
    if (!pair) return;
    s32 notReady = pair[0], readyId = pair[1];
    s32 shown = ready ? readyId : notReady, gone = ready ? notReady : readyId;
    // The new element is inserted while the old one is still listed, because the old one marks its
    // place in the drawing order. Removing the old one first would lose that place.
    if (!Listed(shown)) Ui_InsertElementBefore(gUi, kUiKindBg, gone, shown);
    // If both ids are the same, hiding the old one would remove the element that should stay.
    if (shown != gone) Hide(gone);
}

void PrintInfo(s32 car) {
    if (!IsCar(car)) {
        for (s32 r = 0; r < kCarInfoLines; r++) Screen_PrintRowText(r, "");
        return;
    }
    // Cars 0 to 11 share text 0, and each bonus car has its own: 12 takes 1, and 23 takes 12.
    s32 entry = car < 12 ? 0 : car - 11;
    for (s32 r = 0; r < kCarInfoLines; r++) {
        // Lines of 16 characters, not necessarily ended within them.
        char line[kCarInfoChars + 1];
        s32 i = 0;
        // Stops at 16 characters or at the terminator, whichever comes first; the buffer has one
        // extra byte for the zero added below.
        for (; i < kCarInfoChars && kCarInfoTexts[entry][r][i]; i++) line[i] = kCarInfoTexts[entry][r][i];
        line[i] = 0;
        Screen_PrintRowText(r, line);
    }
}

void HidePanel() {
    Hide(kBgPanel);
    for (s32 id = kTextPanelFirst; id <= kTextPanelLast; id++) Hide(id);
}
void ShowPanel() {
    Show(kUiKindBg, kBgPanel);
    for (s32 id = kTextPanelFirst; id <= kTextPanelLast; id++) Show(kUiKindText, id);
}

void FreeRetired() {
    for (s32 i = 0; i < 4; i++) {
        CarObj_Free(gCarPreviewsRetired[i]);
        gCarPreviewsRetired[i] = nullptr;
    }
}

// Withdraws player p's confirmation, if any.
void Withdraw(s32 p) {
    // The count drops just when a flag was set, so withdrawing twice cannot take it below the
    // number of confirmations.
    if (!gCarSelectConfirmed[p]) return;
    gCarSelectConfirmed[p] = 0;
    gCarSelectConfirmCount = gCarSelectConfirmCount - 1;
}

}  // namespace

// Value 0 gives 6 and value 18 gives 78. Value 19 jumps to 84 where the formula would give 82.
s32 CarSelect_BarWidth(s32 value) { return value == 19 ? 84 : 4 * value + 6; }

void CarSelect_SetStatBars(s32 car) {
    for (s32 i = 0; i < 4; i++) {
        UiBgElem* b = reinterpret_cast<UiBgElem*>(Ui_FindElement(gUi, kUiKindBg, kBarIds[i]));
        if (b) b->width = IsCar(car) ? CarSelect_BarWidth(kCarStatValues[car][i]) : 0;
    }
}

void Menu_SetCarPreview(s32 car, s32 prev) {
    // The slot showing the previous car's picture takes the new one; on the
    // first show the slot already holds it. A bonus car unlocked while the
    // screen is open no longer names the picture shown: the picture
    // background's own slot is taken then.
    s32 oldRes = PictureOf(prev), newRes = PictureOf(car);
    Ui* ui = gUi;
    // The slot is looked up by the picture id it holds, which is why slot->id must be updated
    // after each exchange. If the id is not found, the slot is identified by the address of the
    // image the picture background uses.
    TexSlot* slot = Ui_FindTexSlot(ui, oldRes);
    if (!slot) {
        UiBgElem* pic = reinterpret_cast<UiBgElem*>(Ui_FindElement(ui, kUiKindBg, kBgPicture));
        BgImage* img = pic ? pic->tex.get() : nullptr;
        for (s32 i = 0; img && i < ui->slotCount && i < kUiTexSlots && !slot; i++)
            if (&ui->slots[i].img == img) slot = &ui->slots[i];
    }
    // Two locked cars share one picture, so stepping between them changes nothing here. Otherwise
    // the old picture is released before the new one is fetched.
    if (slot && slot->id != newRes) {
        Res_Release(slot->id);
        Ui_SetSlotImage(ui, slot, Res_Get(newRes));
        slot->id = newRes;
    }
    Ui_SetElementPos(ui, kUiKindBg, kBgPrev, 197.0f, 78.0f);
    Ui_SetElementPos(ui, kUiKindBg, kBgNext, 289.0f, 78.0f);
}

void CarSelect_SetCar(s32 car, s32 prev, s32 slot) {
    if (slot < 0 || slot > 3) return;
    if (OnePlayerType()) {
        CarSelect_SetStatBars(car);
        Menu_SetCarPreview(car, prev);
        PrintInfo(car);
        // An open panel closes when the new car is locked or invalid. With the panel closed, the
        // hint follows whether the car is available.
        if (gCarInfoShown) {
            if (!Available(car)) {
                HidePanel();
                gCarInfoShown = 0;
            }
        } else if (Available(car)) {
            Show(kUiKindText, kTextHint);
        } else {
            Hide(kTextHint);
        }
    }
    // The old preview must be retired first, since this call clears the slot's pointer. If the new
    // preview cannot be made, the slot stays null and the screen goes on without a car there.
    CarSelect_RemovePreview(slot);
    gCarPreviews[slot] = IsCar(car) ? CarObj_Create(car, slot) : nullptr;
}

u8 Menu_ToggleHelpOverlay(s32 car) {
    if (!Available(car)) return 0;
    bool held = (gControllersLatched[0].buttons & kBtnZ) != 0;
    // Acts just on a change: the panel opens when Z goes down and closes when it is let go. While
    // the button state matches the panel, the call returns 0 and plays no sound.
    if (held == (gCarInfoShown != 0)) return 0;
    if (held) {
        ShowPanel();
        Hide(kTextHint);
        gCarInfoShown = 1;
    } else {
        HidePanel();
        Show(kUiKindText, kTextHint);
        gCarInfoShown = 0;
    }
    Vec3f pos = {kMenuPanelSoundPos.x, kMenuPanelSoundPos.y, kMenuPanelSoundPos.z};
    Vec3f vel = {kMenuPanelSoundVel.x, kMenuPanelSoundVel.y, kMenuPanelSoundVel.z};
    Sound_PlayAt(gSoundWorld, pos.x, pos.y, pos.z, vel.x, vel.y, vel.z, kSoundMenuMove);
    return 1;
}

void Menu_InitPlayerViews(void) {
    gMenuItemCount = kCarTypes;
    s32 n = Players();
    const f32* words = kCarPreviewPoseWord[n - 1];
    // One f32 is read per player, so the check covers n * 4 bytes.
    bool wordsOk = words && Ui_BytesInRam(GamePtr<const f32>::toAddr(words), u32(n) * 4);
    for (s32 i = 0; i < n; i++) {
        for (s32 w = 0; w < 9; w++) gCarPreviewPose[i][w] = kCarPreviewPoseInit[i][w];
        // Word 7 is the y of the third row of the 3x3 pose, since CarObj_Create reads row r from 3
        // * r. It replaces the value just copied from the initial pose.
        if (wordsOk) gCarPreviewPose[i][7] = words[i];
    }
    void* camera = gPlayerSlots[0].camera;
    // The eye sits at the origin and looks along negative z.
    if (camera) CameraObject_SetEyeTarget(camera, 0, 0, 0, 0, 0, -1);
    if (n == 1)
        CarSelect_Show();
    else
        CarSelect_ShowMulti();
}

void CarSelect_Show(void) {
    Ui_ResetScreen(kCarSelectLayoutA, kCarSelectLayoutB);
    AddBg(kCarFrameBg, kCarFrameBase + Players());
    Ui_PushElementFront(gUi, kUiKindBg, kBgFrame);
    s32 car = gRaceSetupCars[0];
    // The picture background goes in before CarSelect_SetCar, so that Menu_SetCarPreview already
    // finds a slot holding this car's picture and has nothing to exchange.
    AddBg(kCarPictureBg, PictureOf(car));
    Ui_AddElement(gUi, kUiKindBg, kBgPicture);
    CarSelect_SetCar(car, -1, 0);
    Screen_PrintRow(6, GameAddr::kCarSelectRow6);
    gCarInfoShown = 0;
}

void CarSelect_ShowMulti(void) {
    s32 n = Players();
    // The layouts start at two players; a count of 1 is held at the first entry.
    s32 k = n >= 2 ? n - 2 : 0;
    Ui_ResetScreen(kCarSelectLayouts[k][0], kCarSelectLayouts[k][1]);
    AddBg(kCarFrameBgMulti, kCarFrameBase + n);
    Ui_PushElementFront(gUi, kUiKindBg, kBgFrame);
    for (s32 i = 0; i < n; i++) CarSelect_SetCar(gRaceSetupCars[i], -1, i);
}

namespace {
u8 Step(PlayerInput* in, s32 dir) {
    // The timer starts even when the step is refused below.
    Timer_Start(in, kGate);
    s32 p = PlayerOf(in);
    if (!InPlay(p) || gCarSelectConfirmed[p]) return 0;
    s32 cursor = in->cursor;
    s32 car;
    // The cursor wraps at both ends: back from 0 gives 23, forward from 23 gives 0. A cursor that
    // names no car starts at 23 going back and at 0 going forward. Locked cars are not skipped;
    // they can be viewed, and CarSelect_Confirm refuses them.
    if (dir < 0)
        car = IsCar(cursor) && cursor > 0 ? cursor - 1 : kCarTypes - 1;
    else
        car = IsCar(cursor) ? (cursor + 1) % kCarTypes : 0;
    // Runs before the cursor moves because the old cursor names the picture to be replaced. With
    // two pairs, the partner's preview shows the same car.
    CarSelect_SetCar(car, cursor, p);
    if (Team4()) CarSelect_SetCar(car, cursor, Teammate(p));
    in->cursor = car;
    return 1;
}
}  // namespace

u8 CarSelect_Prev(PlayerInput* in) { return Step(in, -1); }
u8 CarSelect_Next(PlayerInput* in) { return Step(in, 1); }

u8 CarSelect_Confirm(PlayerInput* in) {
    s32 p = PlayerOf(in);
    if (!InPlay(p)) return 0;
    s32 car = in->cursor;
    if (!Available(car)) return 0;
    if (gRaceSetupGameType == kGameMulti) {
        if (gCarSelectConfirmed[p]) return 0;
        if (Team4()) {
            // Partners share a car, so checking one member of the other pair is enough: player 1
            // looks at 3, and player 3 at 1. Both pairs may not confirm the same car.
            s32 other = (p + 2) % 4;
            if (gCarSelectConfirmed[other] && gRaceSetupCars[other] == car) return 0;
        } else {
            // Just confirmed choices block a car; another player may still be looking at it.
            for (s32 j = 0; j < Players(); j++)
                if (j != p && gCarSelectConfirmed[j] && gRaceSetupCars[j] == car) return 0;
        }
    } else if (gCarSelectConfirmed[p]) {
        // Reports success again without counting the confirmation a second time.
        return 1;
    }
    gRaceSetupCars[p] = car;
    // A pair counts once: the partner's flag is set below without raising the count, and that flag
    // then makes the partner's own confirmation return 0.
    gCarSelectConfirmCount = gCarSelectConfirmCount + 1;
    gCarSelectConfirmed[p] = 1;
    if (gRaceSetupPlayers <= 1) return 1;
    if (Team4()) {
        s32 mate = Teammate(p);
        gRaceSetupCars[mate] = car;
        gCarSelectConfirmed[mate] = 1;
        ShowReady(mate, true);
    }
    ShowReady(p, true);
    return 1;
}

u8 CarSelect_Back(PlayerInput* in) {
    s32 p = PlayerOf(in);
    if (!InPlay(p)) return 0;
    // The first press takes back a confirmation; leaving the screen needs another press. Either
    // partner can withdraw for the pair: Withdraw lowers the count once, and the other flag is
    // cleared directly.
    if (gCarSelectConfirmed[p]) {
        gRaceSetupCars[p] = in->cursor;
        Withdraw(p);
        ShowReady(p, false);
        if (Team4()) {
            s32 mate = Teammate(p);
            gCarSelectConfirmed[mate] = 0;
            gRaceSetupCars[mate] = in->cursor;
            ShowReady(mate, false);
        }
        return 1;
    }
    bool anyConfirmed = false;
    for (s32 j = 0; j < 4; j++) anyConfirmed |= gCarSelectConfirmed[j] != 0;
    if (gRaceSetupPlayers > 1 && anyConfirmed) return 1;  // a click, nothing else
    // The cursors are saved as car choices before one of them is reused below for the next menu's
    // cup or track. In the other order the leaving player's car would be overwritten.
    for (s32 j = 0; j < 4; j++) {
        PlayerInput& q = gPlayerSlots[j].input;
        q.syncKind = kSyncAll;
        if (InPlay(j)) gRaceSetupCars[j] = q.cursor;
        Withdraw(j);
    }
    // Game type 0 goes back to the cup choice, the others to the track menu, each with the cursor
    // on the earlier selection.
    if (gRaceSetupGameType == 0) {
        Game_SetNextMode(kModeCup, 1);
        in->cursor = gRaceSetupCup;
    } else {
        Game_SetNextMode(kModeTrackMenu, 1);
        in->cursor = gRaceSetupTrack;
    }
    return 1;
}

u8 CarSelect_Update(PlayerInput* in) {
    // Frees the previews replaced since the last update, before anything below can change the
    // screen.
    FreeRetired();
    // Each pair adds one to the count, so two pairs are done at 2; otherwise there must be one
    // confirmation per player.
    bool done = Team4() ? gCarSelectConfirmCount == 2 : gCarSelectConfirmCount == gRaceSetupPlayers;
    if (done) {
        gRaceSetupRound = 0;
        Game_SetNextMode(kModeRumbleCheck, 1);
        Players_Reset();
        return 1;
    }
    // The help panel belongs to the one-player screen; with more players an unfinished selection
    // returns 0.
    if (gRaceSetupPlayers == 1) return Menu_ToggleHelpOverlay(in->cursor);
    return 0;
}
