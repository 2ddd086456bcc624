// Start-up logos, the title and its attract cycle, the attract race's
// set-up and the two notices (see title.h).
#include "game/frontend/title.h"

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/core/startup.h"
#include "game/core/ui.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "src/libc/gmor_math.h"

namespace {
constexpr u64 kLogoNs = 4000000000ull, kDeveloperLogoNs = 6000000000ull;
constexpr u64 kAttractStepNs = 30000000000ull;
constexpr u64 kTitleGateNs = 1000000000ull;
constexpr u64 kBlinkFirstStepNs = 52000000ull;
constexpr s32 kTitleLine = 210, kTitleLineDelayMs = 500;
constexpr s32 kTitlePicture = 32, kTitlePrompt = 36;
constexpr s32 kCarsOfTheAttractRace = 12;

Clock* RaceClock() { return &gGame->subClocks[1]; }

// Every logo screen times itself from its own entry.
void RestartRaceClock() {
    Clock* c = RaceClock();
    Clock_Pause(c);
    Clock_Reset(c);
    Clock_Resume(c);
}

void ShowBg(s32 id) { Ui_AddElement(gUi, kUiKindBg, id); }

// Only the first player slot of a frame acts: once a mode change is pending
// the others find it and stand still. The screen ends at its time or when
// intros are skipped.
bool LogoDue(u64 ns) {
    if (gNextMode != gGame->mode) return false;
    return Time_Get(RaceClock()) >= ns || Port_SkipIntros() != 0;
}

void NoticeScreen() {
    Ui_ResetScreen(70396, 70397);
    ShowBg(34);
    ShowBg(33);
}
}  // namespace

void Title_ResetShownTracks(void) {
    for (s32 t = 0; t < kTracks; t++) gDemoTrackShown[t] = t < kArenaCount ? 1 : 0;
}

void Logo_N64Init(void) {
    Ui_ClearDrawList(gUi);
    ShowBg(176);
    ShowBg(197);
    RestartRaceClock();
}

u8 Logo_N64Update(PlayerInput*) {
    if (!LogoDue(kLogoNs)) return 0;
    Ui_ClearDrawList(gUi);
    Game_SetNextMode(kModeLogoPublisher, 1);
    return 1;
}

void Logo_BraskInit(void) {
    Ui_ClearDrawList(gUi);
    ShowBg(kRevealElement);
    Ui_RevealInit();
    RestartRaceClock();
}

u8 Logo_BraskUpdate(PlayerInput*) {
    if (!LogoDue(kLogoNs)) return 0;
    Ui_RevealFree();
    Ui_ClearDrawList(gUi);
    Game_SetNextMode(kModeLogoDeveloper, 1);
    return 1;
}

void Logo_TallowmereInit(void) {
    ShowBg(kFadeElement);
    Fade_Init();
    RestartRaceClock();
}

u8 Logo_TallowmereUpdate(PlayerInput*) {
    if (!LogoDue(kDeveloperLogoNs)) return 0;
    Fade_Free();
    Ui_ClearDrawList(gUi);
    gShowTitle = 1;
    gAttractStep = 0;
    gTitleLinePending = 1;
    gPakLoadRequest = 1;
    gPakSaveRequest = 0;
    Game_RequestScene(kSceneMenus);
    Game_SetNextMode(kModePakCheck, 1);
    return 1;
}

void TitleScreen_AddLogo(void) { ShowBg(kTitlePicture); }

void TitleScreen_Init(void) {
    if (gShowTitle) {
        Ui_ClearDrawList(gUi);
        TitleScreen_AddLogo();
    }
    ShowBg(kTitlePrompt);
    gBlinkStarted = 0;
    gBlinkNextTime = Time_Get(&gGame->sceneClock) + kBlinkFirstStepNs;
    if (gTitleLinePending) {
        Msg_Queue(kTitleLine, kTitleLineDelayMs, 1, 0);
        gTitleLinePending = 0;
    }
    // Every controller reaches the title's handlers; none before a second.
    gRaceSetupPlayers = 4;
    for (PlayerSlot& s : gPlayerSlots) {
        s.input.syncKind = kSyncAll;
        s.input.cursor = 0;
        Timer_Start(&s.input, kTitleGateNs);
    }
}

u8 TitleScreen_Update(PlayerInput*) {
    if (Time_Get(RaceClock()) < kAttractStepNs) return 0;
    switch (gAttractStep) {
    case 0:
        gShowTitle = 0;
        gAttractStep = 1;
        Game_RequestScene(kSceneRace);
        break;
    case 1:
        gShowTitle = 1;
        gAttractStep = 2;
        Game_RequestScene(kSceneRace);
        break;
    case 2:
        gShowTitle = 0;
        gAttractStep = 3;
        Game_RequestScene(kSceneMenus);
        Game_SetNextMode(kModeRecordPages, 1);
        break;
    default:
        gShowTitle = 1;
        gAttractStep = 0;
        Game_RequestScene(kSceneRace);
        if (gAttractRounds == 1) {
            gAttractRounds = 0;
            Title_ResetShownTracks();
        } else {
            gAttractRounds = gAttractRounds + 1;
        }
        break;
    }
    return 1;
}

u8 TitleScreen_Start(PlayerInput*) {
    // The attract music survives scene changes while the flag is set; cleared,
    // the scene change fades it out and the menus start their own.
    SoundWorld* w = gSoundWorld;
    if (w) w->attract = 0;
    gRaceSetupFirstStart = 1;
    Title_ResetShownTracks();
    gShowTitle = 1;
    gAttractStep = 0;
    gAttractRounds = 0;
    Game_RequestScene(kSceneMenus);
    Game_SetNextMode(kModeMainMenu, 1);
    return 1;
}

void Race_PickRandomTrack(void) {
    s32 r = gmor_rand();
    s32 k = r % 8 == 0 ? 1 : r % 8;
    // The walk below needs a clear flag to end; with every track marked it
    // starts the circuits afresh rather than spin.
    bool anyClear = false;
    for (s32 t = 0; t < kTracks; t++) anyClear = anyClear || !gDemoTrackShown[t];
    if (!anyClear)
        for (s32 t = kArenaCount; t < kTracks; t++) gDemoTrackShown[t] = 0;
    s32 chosen = 0;
    for (s32 seen = 0, t = 0;; t = (t + 1) % kTracks) {
        if (gDemoTrackShown[t]) continue;
        if (++seen == k) {
            chosen = t;
            break;
        }
    }
    gDemoTrackShown[chosen] = 1;
    gRaceSetupPlayers = 1;
    gRaceSetupGameType = 1;
    gRaceSetupTrack = chosen;
    gRaceSetupCars[0] = gmor_rand() % kCarsOfTheAttractRace;
}

void Menu_ShowWrongTvSystem(void) {
    NoticeScreen();
    Screen_PrintRow(0, GameAddr::kTextWrongTv1);
    Screen_PrintRow(1, GameAddr::kTextWrongTv2);
    Ui_AddElement(gUi, kUiKindText, 378);
    Ui_AddElement(gUi, kUiKindText, 379);
    gMenuItemCount = 0;
}

void Menu_ShowNoController(void) {
    NoticeScreen();
    Screen_PrintRow(0, GameAddr::kTextNoController);
    Ui_SetElementPos(gUi, kUiKindText, 378, 114, 104);
    Ui_AddElement(gUi, kUiKindText, 378);
    gMenuItemCount = 0;
}
