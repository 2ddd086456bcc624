// The pause menu and the quit confirmation (see pause.h).
#include "game/frontend/pause.h"

#include <initializer_list>

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/frontend/race_flow.h"
#include "game/frontend/hud.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Runs the in-race pause menu and its quit question while the scene clock stands still. The cursor
// doubles as a message to Pause_Init about where the player comes from: 0 for a fresh pause, 1 for
// a declined quit, 2 or 3 for a return from the options or records through Pause_Return. Pausing
// stops the scene clock, the world's sounds and the music and starts a sub-clock; resuming in
// Pause_Select undoes each of these. Changes to one side need the matching change on the other.
constexpr s32 kLit = 70132, kNormal = 70136;
constexpr u64 kMoveGate = 200000000ull, kToggleGate = 250000000ull;
constexpr u64 kTimeLimit = 300000000000ull;
const s32 kItemTexts[4] = {423, 422, 432, 433};

PlayerInput& Slot0() { return gPlayerSlots[0].input; }

TexSlot* PictureSlot(Ui* ui) { return Ui_FindTexSlot(ui, kPausePicture); }

// Gives -1 for a cursor outside the four items, so a stray value never indexes gPauseItemIds.
s32 ItemId(s32 item) { return item >= 0 && item < 4 ? gPauseItemIds[item] : -1; }

void Highlight(PlayerInput* in, s32 from, s32 to, u64 gate) {
    Timer_Start(in, gate);
    Ui_SetElementColor(ItemId(from), kNormal);
    Ui_SetElementColor(ItemId(to), kLit);
}

// The sound world's music again when none plays.
void RestartMusic() {
    // Pausing stops the music, so resuming or opening the options has to start the world's track
    // again; music that already plays is not restarted.
    if (Sound_CountPlaying(kMaskMusic) != 0) return;
    SoundWorld* w = gSoundWorld;
    if (w) World_StartMusic(w, w->musicNumber);
}

// Without a sound world, or with a product of zero or less, the volume is 0; otherwise the
// fraction is dropped.
s32 MusicVolume(f64 factor) {
    SoundWorld* w = gSoundWorld;
    f64 v = w ? f64(w->musicVolume) * factor : 0.0;
    return v > 0 ? s32(v) : 0;
}

void RemoveAll(std::initializer_list<s32> ids) {
    for (s32 id : ids) Ui_RemoveElement(gUi, id);
}

// Pause_Init reads the first slot's cursor whichever player pressed the button, so the value is
// given to all slots.
void EveryCursor(s32 v) {
    for (PlayerSlot& s : gPlayerSlots) s.input.cursor = v;
}
}  // namespace

void Pause_Init(void) {
    Ui* ui = gUi;
    Game* g = gGame;
    Announcer_ClearQueue();
    World_StopMusic();
    Rumble_AllowRetry();
    s32 from = Slot0().cursor;
    s32 humans = gGameRoot.humanCount;
    if (from == 2 || from == 3) {
        // Back from the options or records: the race UI returns as it was.
        TexSlot* pic = PictureSlot(ui);
        // The picture slot gets its original image back before the heap copy is freed further
        // down; in the other order it would point at freed memory. A saved address of 0 means that
        // no copy was in use.
        if (pic && gOptionsPausePicSaved) pic->img.image = GamePtr<u8>::fromAddr(gOptionsPausePicSaved);
        gOptionsPausePicSaved = 0;
        Ctx_FreeAll(ui);
        s32 pair[2] = {0, 0};
        Hud_GetLayoutIds(pair);
        Ui_LoadResourceFile(ui, pair[0]);
        Ui_LoadResourceFile(ui, pair[1]);
        MapUi_Init(ui);
        if (gPausedMode == kModeCourseIntroScreen) CourseIntro_AddTrackSprites(gRaceSetupTrack);
        Ui_RestoreElements();
        // Restores the hidden flag noted when the menu was first put up, which is why the other
        // branch saves it.
        ui->hidden = gPauseHiddenFlag;
        Heap_Free(&gMainHeap, &gUiSaved);
        Heap_Free(&gMainHeap, &gUiSavedHidden);
        Heap_Free(&gMainHeap, &gOptionsPausePic);
        gUiPauseTime = Ui_SceneSeconds() + 1.0f;
        if (Race_IsTeamGame()) {
            // The sub-clock counts up and the rows show the time left of 300 s: after 120 s that
            // is 180 s. The comparison keeps the unsigned subtraction from wrapping once the limit
            // has passed. The first four characters go into rows 9 to 12, one for each human
            // player.
            u64 now = g->subClocks[1].total;
            TimeSplit t = Time_Split(now < kTimeLimit ? kTimeLimit - now : 0);
            char text[9];
            Time_Format(t, text, 8);
            for (s32 p = 0; p < humans && p < 4; p++) {
                char* row = gSaveSlotText[9 + p];
                for (s32 i = 0; i < 4; i++) row[i] = text[i];
                row[4] = 0;
            }
        }
    } else {
        // After a declined quit the pause picture is still on screen, because the quit question
        // does not remove it, so it is not added a second time.
        if (from != 1) Ui_AddElement(ui, kUiKindBg, kPausePicElem);
        Ui_AddElement(ui, kUiKindBg, kPauseBack);
        for (s32 id : kItemTexts) Ui_AddElement(ui, kUiKindText, id);
        gPauseHiddenFlag = ui->hidden;
    }
    gMenuItemCount = 4;
    Clock_Pause(&g->sceneClock);
    Clock_Resume(&g->subClocks[0]);
    World_PauseSounds(gSoundWorld);
    Sound_SetVolume(gMusicHandle, 0);
    for (s32 p = 0; p < humans && p < 4; p++) Rumble_Stop(gPlayerSlots[p].padIndex);
}

u8 Pause_Prev(PlayerInput* in) {
    s32 from = in->cursor;
    // Wraps upwards: from item 0 of four to item 3.
    s32 to = from <= 0 ? gMenuItemCount - 1 : from - 1;
    in->cursor = to;
    Highlight(in, from, to, kMoveGate);
    return 1;
}

u8 Menu_CycleOption(PlayerInput* in) {
    s32 from = in->cursor;
    s32 to = from >= gMenuItemCount - 1 ? 0 : from + 1;
    in->cursor = to;
    Highlight(in, from, to, kMoveGate);
    return 1;
}

void Menu_SwapHighlight(PlayerInput* in, s32 from, s32 to) { Highlight(in, from, to, kMoveGate); }

u8 Pause_Select(PlayerInput* in) {
    Game* g = gGame;
    switch (in->cursor) {
    case 0:
        // Leaves the pause by reversing Pause_Init: the mode that was interrupted comes back, the
        // clocks swap roles again and the menu's elements go. The music is restarted before its
        // volume is set.
        Rumble_DisallowRetry();
        Timer_Reset();
        Game_SetNextMode(s16(gPausedMode), 0);
        Clock_Resume(&g->sceneClock);
        Clock_Pause(&g->subClocks[0]);
        World_ResumeSounds(gSoundWorld);
        RemoveAll({kPauseBack, kPausePicElem, 423, 422, 432, 433});
        RestartMusic();
        Sound_SetVolume(gMusicHandle, MusicVolume(kPauseMusicFactor));
        gUiPauseTime = Ui_SceneSeconds();
        break;
    case 1:
        Game_SetNextMode(kModeQuitConfirm, 1);
        break;
    case 2:
        RestartMusic();
        Game_SetNextMode(kModePauseOptions, 1);
        break;
    case 3:
        Game_SetNextMode(kModePauseRecords, 1);
        break;
    default:
        break;
    }
    // Back to 0 so that the next pause is taken as a fresh one and the next screen starts on its
    // first item.
    in->cursor = 0;
    return 1;
}

// The cursor passed in must be 2 or 3, since Pause_Init rebuilds the race UI for those values
// alone.
void Pause_Return(PlayerInput* in, s32 cursor) {
    Ui* ui = gUi;
    Ui_ClearDrawList(ui);
    TexSlot* pic = PictureSlot(ui);
    u32 size = Res_GetSize(kPausePicture);
    if (pic && size) {
        // The picture is loaded again into a block of its own, and the slot's old address is kept
        // for Pause_Init to put back. If the block cannot be had, the slot keeps its image and the
        // menu still opens.
        Heap_AllocAlt(&gMainHeap, &gOptionsPausePic, size, 7, 0);
        if (void* block = HeapBlock_Ptr(&gOptionsPausePic)) {
            Res_Load(kPausePicture, block);
            gOptionsPausePicSaved = pic->img.image.addr;
            pic->img.image = static_cast<u8*>(block);
        } else {
            Port_Log("pause: no room for the pause picture's copy; shown as it is");
        }
    }
    Ui_AddElement(ui, kUiKindBg, kPausePicElem);
    Game_SetNextMode(kModePauseMenu, 1);
    in->cursor = cursor;
}

void Menu_ShowExitConfirm(void) {
    Ui* ui = gUi;
    RemoveAll({423, 422, kPauseBack, 432, 433});
    Ui_AddElement(ui, kUiKindText, 378);
    Ui_AddElement(ui, kUiKindText, 380);
    Ui_AddElement(ui, kUiKindText, 381);
    Screen_PrintRow(0, 0x800BACC8u);
    Screen_PrintRow(2, 0x800BACE8u);
    Screen_PrintRow(3, 0x800BACECu);
    Ui_SetElementPos(ui, kUiKindText, 378, 57, 120);
    Ui_SetElementPos(ui, kUiKindText, 380, 151, 150);
    Ui_SetElementPos(ui, kUiKindText, 381, 148, 166);
    Ui_SetElementColor(378, kNormal);
    Ui_SetElementColor(380, kLit);
    Ui_SetElementColor(381, kNormal);
    // Cursor 0 matches element 380, which was just lit; ExitConfirm_Toggle works out the colours
    // from the cursor, so the two must agree.
    EveryCursor(0);
    gMenuItemCount = 2;
}

u8 ExitConfirm_Toggle(PlayerInput* in) {
    bool toSecond = in->cursor == 0;
    in->cursor = toSecond ? 1 : 0;
    Ui_SetElementColor(380, toSecond ? kNormal : kLit);
    Ui_SetElementColor(381, toSecond ? kLit : kNormal);
    Timer_Start(in, kToggleGate);
    return 1;
}

u8 ExitConfirm_Select(PlayerInput* in) {
    if (in->cursor == 1) {
        if (Sound_CountPlaying(kMaskMusic) != 0) World_StopMusic();
        Sound_SetVolume(gMusicHandle, MusicVolume(128.0));
        // Nothing of the abandoned race is kept.
        gNewRecordsPending = 0;
        gSaveDue = 0;
        Game_RequestScene(kSceneMenus);
        Game_SetNextMode(kModeMainMenu, 1);
    } else {
        RemoveAll({378, 380, 381});
        // Tells Pause_Init that the quit was declined and leaves the cursor on the quit item.
        EveryCursor(1);
        Game_SetNextMode(kModePauseMenu, 1);
    }
    return 1;
}
