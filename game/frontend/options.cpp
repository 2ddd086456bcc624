// The sound options screen (see options.h).
#include "game/frontend/options.h"

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/menus.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/pause.h"
#include "game/frontend/title.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "port/src/log.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Runs the sound options screen, whose settings live in the SoundWorld and take effect while the
// player changes them. Volumes and pan are written there directly by Side, but a new music number
// first goes to gOptionsMusic and the playing music is stopped. OptionsMenu_Update then starts the
// chosen music once nothing plays, and only then stores its number in the SoundWorld.
// OptionsMenu_Back makes sure music is running before it returns to the pause menu or the main
// menu.
constexpr u64 kGate200 = 200000000ull, kGate220 = 220000000ull;
// Indexed by item, so the order must follow the item enum below.
constexpr s32 kMarkers[kOptionsItems] = {89, 92, 95, 39, 98};
constexpr s32 kStereoOn = 100, kStereoOff = 99;
constexpr s32 kMusicRow = 9;
constexpr s32 kAnnouncerSample = 169;
constexpr s32 kPauseCursor = 2;  // the pause's options item
// The first three values also index the volume tables for the bar, zero and full pictures.
enum : s32 { kItemMusic = 0, kItemAnnouncer = 1, kItemEffects = 2, kItemMusicNumber = 3, kItemPan = 4 };

void ShowBg(s32 id) { Ui_AddElement(gUi, kUiKindBg, id); }
void HideBg(s32 id) { Ui_RemoveElement(gUi, id); }

// Every item other than the first two yields the effects volume, so callers must pass only the
// three volume items.
f32* Volume(SoundWorld* w, s32 item) {
    return item == kItemMusic ? &w->musicVolume : item == kItemAnnouncer ? &w->announcerVolume : &w->effectsVolume;
}

s32 MusicLevel(f32 factor) {
    // A factor of 1.0 gives 128 and 2.0 gives 256; a negative result becomes 0.
    s32 v = s32(128.0f * factor);
    return v < 0 ? 0 : v;
}
void SetMusicLevel(s32 level) { Sound_SetVolume(gMusicHandle, level); }

void SetBar(s32 item) {
    UiBgElem* b = reinterpret_cast<UiBgElem*>(Ui_FindElement(gUi, kUiKindBg, kOptionsBarIds[item]));
    // The bar is resized only if its element is on the screen, so the screen's resources have to
    // be loaded first.
    if (b) b->width = Options_BarLength(*Volume(gSoundWorld, item));
}

bool MusicPlays() { return Sound_CountPlaying(kMaskMusic) != 0; }

// Music numbers count from 0 but are shown from 1, so 13 prints as 14.
void PrintMusic(s32 n) { Screen_PrintRowInt(kMusicRow, GameAddr::kOptionsMusicFormat, n + 1); }

bool PlaysOnItem(s32 item) { return item == kItemMusic || item == kItemMusicNumber; }

u8 Move(PlayerInput* in, s32 dir) {
    s32 old = in->cursor;
    // An invalid cursor counts as item 0 and is then stepped, while the unchanged old value is
    // passed on so that no marker is taken down for it.
    s32 now = (old >= 0 && old < kOptionsItems ? old : 0) + dir;
    now = now < 0 ? kOptionsItems - 1 : now >= kOptionsItems ? 0 : now;
    return OptionsMenu_MoveCursor(in, old, now);
}

u8 Side(PlayerInput* in, s32 dir) {
    Timer_Start(in, kGate200);
    SoundWorld* w = gSoundWorld;
    s32 item = in->cursor;
    if (item >= kItemMusic && item <= kItemEffects) {
        f32* v = Volume(w, item);
        // At either end the press is refused, although the gate has already started.
        if (dir < 0 ? *v <= 0.0f : *v >= 2.0f) return 0;
        if (dir < 0) {
            // The exact comparison works because the clamps below store exactly 2.0 and 0.0 at the
            // ends. The end picture has to go before the value leaves that end.
            if (*v == 2.0f) HideBg(kOptionsFullIds[item]);
            *v = *v - kVolumeStep;
            if (*v <= 0.0f) {
                *v = 0.0f;
                ShowBg(kOptionsZeroIds[item]);
            }
        } else {
            if (*v == 0.0f) HideBg(kOptionsZeroIds[item]);
            *v = *v + kVolumeStep;
            if (*v >= 2.0f) {
                *v = 2.0f;
                ShowBg(kOptionsFullIds[item]);
            }
        }
        SetBar(item);
        if (item == kItemMusic) {
            s32 level = MusicLevel(*v);
            SetMusicLevel(dir > 0 && level > 256 ? 256 : level);
        }
        if (item == kItemAnnouncer) Msg_Queue(kAnnouncerSample, 0, 0, 0);
        return 1;
    }
    if (item == kItemMusicNumber) {
        Timer_Start(in, kGate220);
        // Counts from the music last started, not from the pending choice: with 5 stored, two
        // presses to the right before the next start both choose 6.
        s32 n = w->musicNumber + dir;
        gOptionsMusic = n < 0 ? kOptionsMusicCount - 1 : n >= kOptionsMusicCount ? 0 : n;
        // OptionsMenu_Update waits for silence, so the old music must stop here for the new one to
        // begin.
        if (MusicPlays()) World_StopMusic();
        PrintMusic(gOptionsMusic);
        return 1;
    }
    if (item == kItemPan) {
        if (dir < 0) Timer_Start(in, kGate220);
        // Either direction flips the setting, and the pictures below are chosen from the new
        // value.
        w->panOn = w->panOn ? 0 : 1;
        HideBg(w->panOn ? kStereoOff : kStereoOn);
        ShowBg(w->panOn ? kStereoOn : kStereoOff);
        return 1;
    }
    return 0;
}
}  // namespace

// Truncates, then adds one at exactly 1.0: a value of 0 gives 2, 1 gives 74 plus 1, and 2 gives
// 147.
s32 Options_BarLength(f32 value) { return s32(72.5f * value + 2.0f) + (value == 1.0f ? 1 : 0); }

void OptionsMenu_Init(void) {
    Game* g = gGame;
    SoundWorld* w = gSoundWorld;
    // The race's elements must be saved before the next call frees what the interface holds.
    if (g->kind == kSceneRace) Ui_SaveElements();
    Ctx_FreeAll(gUi);
    Ui_LoadResourceFile(gUi, 70448);
    Ui_LoadResourceFile(gUi, 70449);
    gMenuItemCount = kOptionsItems;
    SetMusicLevel(MusicLevel(w->musicVolume));
    for (s32 i = 0; i < kOptionsVolumes; i++) {
        f32 v = *Volume(w, i);
        if (v == 0.0f) ShowBg(kOptionsZeroIds[i]);
        if (v == 2.0f) ShowBg(kOptionsFullIds[i]);
    }
    ShowBg(kMarkers[0]);
    PrintMusic(w->musicNumber);
    // Equal numbers mean no change is pending, so the update starts nothing until a new number is
    // chosen or a restart is flagged.
    gOptionsMusic = w->musicNumber;
    ShowBg(w->panOn ? kStereoOn : kStereoOff);
    for (s32 i = 0; i < kOptionsVolumes; i++) SetBar(i);
    for (PlayerSlot& s : gPlayerSlots) s.input.cursor = 0;
}

u8 OptionsMenu_MoveCursor(PlayerInput* in, s32 from, s32 to) {
    if (to < 0 || to >= kOptionsItems) return 0;
    Timer_Start(in, kGate200);
    in->cursor = to;
    if (from >= 0 && from < kOptionsItems) HideBg(kMarkers[from]);
    ShowBg(kMarkers[to]);
    // Music plays only on items 0 and 3. Moving from 3 to 4 stops it, and wrapping from 4 to 0
    // flags a restart that OptionsMenu_Update carries out.
    if (PlaysOnItem(from) && !PlaysOnItem(to)) World_StopMusic();
    if (PlaysOnItem(to) && !PlaysOnItem(from)) {
        SetMusicLevel(MusicLevel(gSoundWorld->musicVolume));
        gOptionsMusicRestart = 1;
    }
    return 1;
}

u8 OptionsMenu_Prev(PlayerInput* in) { return Move(in, -1); }
u8 OptionsMenu_Next(PlayerInput* in) { return Move(in, 1); }
u8 OptionsMenu_Left(PlayerInput* in) { return Side(in, -1); }
u8 OptionsMenu_Right(PlayerInput* in) { return Side(in, 1); }

u8 OptionsMenu_Update(PlayerInput* in) {
    if (!PlaysOnItem(in->cursor)) return 1;
    SoundWorld* w = gSoundWorld;
    if (!gOptionsMusicRestart && w->musicNumber == gOptionsMusic) return 1;
    // The restart flag and the chosen number are left as they are, so a later call tries again
    // once the music has ended.
    if (MusicPlays()) return 1;
    World_StartMusic(w, gOptionsMusic);
    gOptionsMusicRestart = 0;
    w->musicNumber = gOptionsMusic;
    return 1;
}

u8 OptionsMenu_Back(PlayerInput* in) {
    SoundWorld* w = gSoundWorld;
    if (gGame->kind == kSceneRace) {
        if (!MusicPlays()) {
            World_StartMusic(w, gOptionsMusic);
            gOptionsMusicRestart = 0;
        }
        Ui_ClearDrawList(gUi);
        // The pause screen shows its picture from a copy of its own; it gives
        // the slot its pointer back and frees the copy.
        if (TexSlot* slot = Ui_FindTexSlot(gUi, kPausePicture)) {
            Heap_AllocAlt(&gMainHeap, &gOptionsPausePic, Res_GetSize(kPausePicture), 7, 0);
            u8* copy = static_cast<u8*>(HeapBlock_Ptr(&gOptionsPausePic));
            if (copy) {
                Res_Load(kPausePicture, copy);
                // The slot's own address is saved before the copy replaces it, since the pause
                // screen needs it to restore the slot. Without a copy, the slot keeps its picture.
                gOptionsPausePicSaved = GamePtr<u8>::toAddr(slot->img.image);
                slot->img.image = copy;
            }
        } else {
            Port_Log("ui: the pause picture %d is not loaded; the pause shows its own", kPausePicture);
        }
        ShowBg(kPausePicElem);
        Game_SetNextMode(kModePauseMenu, 1);
        in->cursor = kPauseCursor;
        // The music started above keeps running at level 0, so it is silent under the pause menu.
        SetMusicLevel(0);
    } else {
        if (!MusicPlays()) World_StartMusic(w, gOptionsMusic);
        // The main menu scales the volume by its own factor instead of the 128 used by MusicLevel,
        // so the level changes on leaving.
        s32 level = s32(f64(w->musicVolume) * kOptionsMenuMusicFactor);
        SetMusicLevel(level < 0 ? 0 : level);
        Game_SetNextMode(kModeMainMenu, 1);
        in->cursor = gRaceSetupGameType;
    }
    return 1;
}
