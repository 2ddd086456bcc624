// Every function the cart's tables reach by code address has its row in the
// registry: the object-type table's add, remove, update and draw entries,
// the screen modes' handlers, the UI layouts' element callbacks, the
// resource table's loaders and the sequencer's command table. The lists
// below are the functions the game's design names for each table, taken by
// their host functions: one without a row compiles, and fails here, where a
// cart naming it would stop the program at its first call.
#include <gtest/gtest.h>

#include <string>

#include "game/audio/sound.h"
#include "game/core/model_res.h"
#include "game/core/objlist.h"
#include "game/core/overlay.h"
#include "game/core/player_input.h"
#include "game/core/view.h"
#include "game/frontend/car_select.h"
#include "game/frontend/credits.h"
#include "game/frontend/cup.h"
#include "game/frontend/hud.h"
#include "game/frontend/menus.h"
#include "game/frontend/options.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/pause.h"
#include "game/frontend/race_flow.h"
#include "game/frontend/records.h"
#include "game/frontend/results.h"
#include "game/frontend/title.h"
#include "game/frontend/track_menu.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/ai_driver.h"
#include "game/race/modes.h"
#include "game/race/path.h"
#include "game/race/track.h"
#include "game/race/track_object.h"
#include "game/scene/car_draw.h"
#include "game/scene/flare.h"
#include "game/scene/particles.h"
#include "game/scene/tex_anim.h"
#include "game/vehicle/lifecycle.h"
#include "src/res.h"
#include "port/src/ram.h"

namespace {
// Pairs a function with the text used to report it. Only the pointer takes part in the lookup; the
// name is never compared with anything, so a mistyped name leaves the result alone but sends the
// reader of a failure to the wrong function. There is no address here because these tables are
// checked for the presence of a row, not for where that row points.
struct Reached {
    const char* name;
    const void* host;
};
// Carries an expected address besides the name and pointer, so the sequencer test can ask for more
// than the others: not just that a row exists, but that it sits at the address by which the
// command is reached.
struct SeqCommand {
    const char* name;
    const void* host;
    u32 addr;  // the game-code address the cart's command table holds
};
// F is deduced from the argument, so functions with different parameters and return types can
// share one pointer column without a cast at each entry. Naming the function itself also means
// that a renamed or removed one stops the build instead of quietly dropping out of the check.
template <class F>
const void* host(F* f) {
    // Turning a function pointer into an object pointer is only conditionally supported in C++,
    // but POSIX platforms allow it. The result is used for comparison and is never called through.
    // The signature is lost in the cast, so a handler whose parameters don't suit its table still
    // passes these tests.
    return reinterpret_cast<const void*>(f);
}

// The grouping into add, remove, update and draw is for the reader: the check walks the list flat
// and doesn't know which kind an entry is. The list is kept by hand, so a new type handler needs
// an entry here as well as its registry row; one left out of both isn't noticed. Entry order
// affects only the order of names in a failure message.
const Reached kTypeRows[] = {
    // add entries
    {"ObjAdd_Update", host(&ObjAdd_Update)},
    {"ObjAdd_UpdateAll", host(&ObjAdd_UpdateAll)},
    {"ObjAdd_TrackObject", host(&ObjAdd_TrackObject)},
    {"ObjAdd_ParticleObject", host(&ObjAdd_ParticleObject)},
    {"ObjAdd_Saved", host(&ObjAdd_Saved)},
    {"Car_AddToLists", host(&Car_AddToLists)},
    // remove entries
    {"ObjRemove_Update", host(&ObjRemove_Update)},
    {"ObjRemove_UpdateOnly", host(&ObjRemove_UpdateOnly)},
    {"ObjRemove_ParticleObject", host(&ObjRemove_ParticleObject)},
    {"ObjRemove_TrackObject", host(&ObjRemove_TrackObject)},
    {"Car_RemoveFromLists", host(&Car_RemoveFromLists)},
    {"ObjRemove_Camera", host(&ObjRemove_Camera)},
    {"ObjRemove_AiDriver", host(&ObjRemove_AiDriver)},
    {"ObjRemove_Forward", host(&ObjRemove_Forward)},
    {"Obj_Free", host(&Obj_Free)},
    // update entries
    {"Car_UpdateWreck", host(&Car_UpdateWreck)},
    {"Camera_NextView", host(&Camera_NextView)},
    {"CarObj_Update", host(&CarObj_Update)},
    {"Rules_UpdatePlayer", host(&Rules_UpdatePlayer)},
    {"ParticleSys_Update", host(&ParticleSys_Update)},
    {"Tag_Update", host(&Tag_Update)},
    {"Flag_Update", host(&Flag_Update)},
    {"PathMover_Update", host(&PathMover_Update)},
    {"PathMover_Update2", host(&PathMover_Update2)},
    {"Mover_FollowPath", host(&Mover_FollowPath)},
    {"TrackObject_UpdateSwing", host(&TrackObject_UpdateSwing)},
    {"Angle_StepWrap", host(&Angle_StepWrap)},
    {"TrackObject_Nop", host(&TrackObject_Nop)},
    // draw entries
    {"Car_Draw", host(&Car_Draw)},
    {"CarObj_Draw", host(&CarObj_Draw)},
    {"Prop_Draw", host(&Prop_Draw)},
    {"Obj_DrawModel", host(&Obj_DrawModel)},
    {"ParticleSys_Draw", host(&ParticleSys_Draw)},
    {"Ovl_AppendDl", host(&Ovl_AppendDl)},
};
// Kept in plain character order, where capitals come before the underscore and the underscore
// before small letters: PakMenu_ entries precede Pak_ ones, and TTResults precedes TeamResults.
// The check doesn't need the order, but it makes a duplicate or a gap easy to spot when a handler
// is added. Init, update and button handlers stand together because a row is required in the same
// way for each.
const Reached kModeHandlers[] = {
    {"BombResults_Continue", host(&BombResults_Continue)},
    {"BombResults_Next", host(&BombResults_Next)},
    {"BombResults_Prev", host(&BombResults_Prev)},
    {"CarSelect_Back", host(&CarSelect_Back)},
    {"CarSelect_Confirm", host(&CarSelect_Confirm)},
    {"CarSelect_Next", host(&CarSelect_Next)},
    {"CarSelect_Prev", host(&CarSelect_Prev)},
    {"CarSelect_Update", host(&CarSelect_Update)},
    {"CarUnlock_Continue", host(&CarUnlock_Continue)},
    {"CarUnlock_Init", host(&CarUnlock_Init)},
    {"CircuitTable_Back", host(&CircuitTable_Back)},
    {"Countdown_Init", host(&Countdown_Init)},
    {"Countdown_Pause", host(&Countdown_Pause)},
    {"Countdown_Update", host(&Countdown_Update)},
    {"CourseIntro_Init", host(&CourseIntro_Init)},
    {"CourseIntro_Skip", host(&CourseIntro_Skip)},
    {"CourseIntro_Update", host(&CourseIntro_Update)},
    {"Credits_Init", host(&Credits_Init)},
    {"Credits_Skip", host(&Credits_Skip)},
    {"Credits_Update", host(&Credits_Update)},
    {"DiffMenu_Back", host(&DiffMenu_Back)},
    {"DiffMenu_Next", host(&DiffMenu_Next)},
    {"DiffMenu_Prev", host(&DiffMenu_Prev)},
    {"DiffMenu_Select", host(&DiffMenu_Select)},
    {"DiffMenu_Show", host(&DiffMenu_Show)},
    {"ExitConfirm_Select", host(&ExitConfirm_Select)},
    {"ExitConfirm_Toggle", host(&ExitConfirm_Toggle)},
    {"GameTypeMenu_Back", host(&GameTypeMenu_Back)},
    {"GameTypeMenu_Prev", host(&GameTypeMenu_Prev)},
    {"GameTypeMenu_Select", host(&GameTypeMenu_Select)},
    {"GameTypeMenu_Show", host(&GameTypeMenu_Show)},
    {"LetterWheel_Next", host(&LetterWheel_Next)},
    {"LetterWheel_Prev", host(&LetterWheel_Prev)},
    {"Logo_BraskInit", host(&Logo_BraskInit)},
    {"Logo_BraskUpdate", host(&Logo_BraskUpdate)},
    {"Logo_N64Init", host(&Logo_N64Init)},
    {"Logo_N64Update", host(&Logo_N64Update)},
    {"Logo_TallowmereInit", host(&Logo_TallowmereInit)},
    {"Logo_TallowmereUpdate", host(&Logo_TallowmereUpdate)},
    {"MainMenu_CheckOptions", host(&MainMenu_CheckOptions)},
    {"MainMenu_Next", host(&MainMenu_Next)},
    {"MainMenu_Prev", host(&MainMenu_Prev)},
    {"MainMenu_Select", host(&MainMenu_Select)},
    {"MainMenu_Show", host(&MainMenu_Show)},
    {"Menu_ConfirmTrackSelect", host(&Menu_ConfirmTrackSelect)},
    {"Menu_CycleOption", host(&Menu_CycleOption)},
    {"Menu_IncrementCount", host(&Menu_IncrementCount)},
    {"Menu_InitPlayerViews", host(&Menu_InitPlayerViews)},
    {"Menu_Next", host(&Menu_Next)},
    {"Menu_NextOption", host(&Menu_NextOption)},
    {"Menu_Prev", host(&Menu_Prev)},
    {"Menu_SaveGameState", host(&Menu_SaveGameState)},
    {"Menu_SetPlayerCount", host(&Menu_SetPlayerCount)},
    {"Menu_SetupRetryPlaceText", host(&Menu_SetupRetryPlaceText)},
    {"Menu_ShowExitConfirm", host(&Menu_ShowExitConfirm)},
    {"Menu_ShowNoController", host(&Menu_ShowNoController)},
    {"Menu_ShowWrongTvSystem", host(&Menu_ShowWrongTvSystem)},
    {"NameEntry_AddLetter", host(&NameEntry_AddLetter)},
    {"NameEntry_Backspace", host(&NameEntry_Backspace)},
    {"NameEntry_Confirm", host(&NameEntry_Confirm)},
    {"NameEntry_Init", host(&NameEntry_Init)},
    {"NameEntry_UpdateCursor", host(&NameEntry_UpdateCursor)},
    {"NewRecords_AutoAdvance", host(&NewRecords_AutoAdvance)},
    {"NewRecords_Init", host(&NewRecords_Init)},
    {"NewRecords_Next", host(&NewRecords_Next)},
    {"OptionsMenu_Back", host(&OptionsMenu_Back)},
    {"OptionsMenu_Init", host(&OptionsMenu_Init)},
    {"OptionsMenu_Left", host(&OptionsMenu_Left)},
    {"OptionsMenu_Next", host(&OptionsMenu_Next)},
    {"OptionsMenu_Prev", host(&OptionsMenu_Prev)},
    {"OptionsMenu_Right", host(&OptionsMenu_Right)},
    {"OptionsMenu_Update", host(&OptionsMenu_Update)},
    {"PakMenu_AutoSaveTick", host(&PakMenu_AutoSaveTick)},
    {"PakMenu_BuildSlotList", host(&PakMenu_BuildSlotList)},
    {"PakMenu_Busy", host(&PakMenu_Busy)},
    {"PakMenu_CheckPaks", host(&PakMenu_CheckPaks)},
    {"PakMenu_ConfirmOverwrite", host(&PakMenu_ConfirmOverwrite)},
    {"PakMenu_Damaged", host(&PakMenu_Damaged)},
    {"PakMenu_DamagedContinue", host(&PakMenu_DamagedContinue)},
    {"PakMenu_DamagedRepair", host(&PakMenu_DamagedRepair)},
    {"PakMenu_InitInsertPaks", host(&PakMenu_InitInsertPaks)},
    {"PakMenu_InsertPaksSelect", host(&PakMenu_InsertPaksSelect)},
    {"PakMenu_NewPak", host(&PakMenu_NewPak)},
    {"PakMenu_NewPakNext", host(&PakMenu_NewPakNext)},
    {"PakMenu_NewPakPrev", host(&PakMenu_NewPakPrev)},
    {"PakMenu_NewPakSelect", host(&PakMenu_NewPakSelect)},
    {"PakMenu_NoNote", host(&PakMenu_NoNote)},
    {"PakMenu_NoNoteSelect", host(&PakMenu_NoNoteSelect)},
    {"PakMenu_NoNoteToggle", host(&PakMenu_NoNoteToggle)},
    {"PakMenu_NoPak", host(&PakMenu_NoPak)},
    {"PakMenu_NoPakSelect", host(&PakMenu_NoPakSelect)},
    {"PakMenu_NoPakTick", host(&PakMenu_NoPakTick)},
    {"PakMenu_NoSaveSelect", host(&PakMenu_NoSaveSelect)},
    {"PakMenu_NoSaveToggle", host(&PakMenu_NoSaveToggle)},
    {"PakMenu_NoSaveWarning", host(&PakMenu_NoSaveWarning)},
    {"PakMenu_NoteExists", host(&PakMenu_NoteExists)},
    {"PakMenu_NoteExistsDown", host(&PakMenu_NoteExistsDown)},
    {"PakMenu_NoteExistsSelect", host(&PakMenu_NoteExistsSelect)},
    {"PakMenu_NoteExistsUp", host(&PakMenu_NoteExistsUp)},
    {"PakMenu_OverwriteSelect", host(&PakMenu_OverwriteSelect)},
    {"PakMenu_OverwriteToggle", host(&PakMenu_OverwriteToggle)},
    {"PakMenu_PakFull", host(&PakMenu_PakFull)},
    {"PakMenu_PakFullDown", host(&PakMenu_PakFullDown)},
    {"PakMenu_PakFullUp", host(&PakMenu_PakFullUp)},
    {"Pak_CheckAfterLogos", host(&Pak_CheckAfterLogos)},
    {"Pak_ManagerExit", host(&Pak_ManagerExit)},
    {"Pause_Init", host(&Pause_Init)},
    {"Pause_Prev", host(&Pause_Prev)},
    {"Pause_Select", host(&Pause_Select)},
    {"PlayerMenu_Back", host(&PlayerMenu_Back)},
    {"PlayerMenu_Next", host(&PlayerMenu_Next)},
    {"PlayerMenu_Prev", host(&PlayerMenu_Prev)},
    {"PlayerMenu_Show", host(&PlayerMenu_Show)},
    {"Podium_Continue", host(&Podium_Continue)},
    {"Podium_Init", host(&Podium_Init)},
    {"RaceFinish_Continue", host(&RaceFinish_Continue)},
    {"RaceResults_Continue", host(&RaceResults_Continue)},
    {"Race_CheckFinishHud", host(&Race_CheckFinishHud)},
    {"Race_Pause", host(&Race_Pause)},
    {"Race_ProcessResult", host(&Race_ProcessResult)},
    {"Race_ShowGo", host(&Race_ShowGo)},
    {"Race_UpdateFinish", host(&Race_UpdateFinish)},
    {"Race_WaitForOthers", host(&Race_WaitForOthers)},
    {"Records_Back", host(&Records_Back)},
    {"Records_Init", host(&Records_Init)},
    {"Records_NextPage", host(&Records_NextPage)},
    {"Records_PrevPage", host(&Records_PrevPage)},
    {"Records_Timeout", host(&Records_Timeout)},
    {"Replay_Exit", host(&Replay_Exit)},
    {"Replay_Init", host(&Replay_Init)},
    {"Results_BuildStandings", host(&Results_BuildStandings)},
    {"Results_BuildTable", host(&Results_BuildTable)},
    {"Results_DrawStandings", host(&Results_DrawStandings)},
    {"Results_DrawTeamScores", host(&Results_DrawTeamScores)},
    {"Results_Init", host(&Results_Init)},
    {"Results_ScrollUp", host(&Results_ScrollUp)},
    {"Results_ShowLapTimes", host(&Results_ShowLapTimes)},
    {"RetryMenu_Select", host(&RetryMenu_Select)},
    {"RetryMenu_Toggle", host(&RetryMenu_Toggle)},
    {"SaveMenu_InitDelete", host(&SaveMenu_InitDelete)},
    {"SaveMenu_NextSlot", host(&SaveMenu_NextSlot)},
    {"SaveMenu_PrevSlot", host(&SaveMenu_PrevSlot)},
    {"SaveMenu_Select", host(&SaveMenu_Select)},
    {"SaveMenu_ToggleDelete", host(&SaveMenu_ToggleDelete)},
    {"Save_DeleteSlot", host(&Save_DeleteSlot)},
    {"SmashbowlResults_Continue", host(&SmashbowlResults_Continue)},
    {"TTResults_Continue", host(&TTResults_Continue)},
    {"TeamResults_Continue", host(&TeamResults_Continue)},
    {"TitleScreen_Init", host(&TitleScreen_Init)},
    {"TitleScreen_Start", host(&TitleScreen_Start)},
    {"TitleScreen_Update", host(&TitleScreen_Update)},
    {"TrackMenu_Back", host(&TrackMenu_Back)},
    {"TrackMenu_Show", host(&TrackMenu_Show)},
};
// These callbacks come from several modules, not just the HUD: map markers, the intro messages,
// fades and the general UI helpers are reached through layouts too. Even Hud_NoOp needs a row,
// since a layout that names a callback which does nothing still has its address looked up before
// the call.
const Reached kElementCallbacks[] = {
    {"Hud_DrawSpeed", host(&Hud_DrawSpeed)},
    {"Hud_FormatPosition", host(&Hud_FormatPosition)},
    {"Hud_FormatCarsLeft", host(&Hud_FormatCarsLeft)},
    {"Hud_FormatTeamScores", host(&Hud_FormatTeamScores)},
    {"Hud_PlaceBombIcon", host(&Hud_PlaceBombIcon)},
    {"Hud_ShowSlash", host(&Hud_ShowSlash)},
    {"Hud_NoOp", host(&Hud_NoOp)},
    {"Hud_FormatTimeLimit", host(&Hud_FormatTimeLimit)},
    {"Hud_UpdateRaceTime", host(&Hud_UpdateRaceTime)},
    {"Hud_UpdateLapTimes", host(&Hud_UpdateLapTimes)},
    {"Hud_FormatLapTime", host(&Hud_FormatLapTime)},
    {"Hud_UpdateRacerTimers", host(&Hud_UpdateRacerTimers)},
    {"Hud_UpdateCountdown", host(&Hud_UpdateCountdown)},
    {"Intro_StepMessages", host(&Intro_StepMessages)},
    {"Hud_UpdateHealthBar", host(&Hud_UpdateHealthBar)},
    {"Hud_UpdateBlinkElements", host(&Hud_UpdateBlinkElements)},
    {"Hud_UpdateScoreCounter", host(&Hud_UpdateScoreCounter)},
    {"MapMarker_Update", host(&MapMarker_Update)},
    {"Ui_UpdateFadeBlink", host(&Ui_UpdateFadeBlink)},
    {"Ui_RevealStep", host(&Ui_RevealStep)},
    {"Fade_Step", host(&Fade_Step)},
};
// Release functions belong here as much as the loaders, for instance Model_Free beside
// Res_LoadModel and PropModel_Free beside PropModel_Load. A missing row for one of those would go
// unnoticed while the resource loads and show only when it is let go, which makes it worth
// catching here.
const Reached kResourceLoaders[] = {
    {"Res_LoadAlloc", host(&Res_LoadAlloc)},
    {"Ovl_ResLoadAlloc", host(&Ovl_ResLoadAlloc)},
    {"Res_FreeLoaded", host(&Res_FreeLoaded)},
    {"Res_LoadModel", host(&Res_LoadModel)},
    {"Model_Free", host(&Model_Free)},
    {"Car_Load", host(&Car_Load)},
    {"Car_ReleaseStats", host(&Car_ReleaseStats)},
    {"ResSet_Load", host(&ResSet_Load)},
    {"Track_LoadBlob", host(&Track_LoadBlob)},
    {"TrackDl_LoadBlob", host(&TrackDl_LoadBlob)},
    {"Track_LoadOverlay", host(&Track_LoadOverlay)},
    {"TrackDl_LoadOverlay", host(&TrackDl_LoadOverlay)},
    {"Track_LoadNodeSegs", host(&Track_LoadNodeSegs)},
    {"Track_LoadNodeInfo", host(&Track_LoadNodeInfo)},
    {"Track_LoadBranches", host(&Track_LoadBranches)},
    {"Track_LoadGridObjects", host(&Track_LoadGridObjects)},
    {"RaceDef_Load", host(&RaceDef_Load)},
    {"PairTable_Load", host(&PairTable_Load)},
    {"Res_LoadRawBlob", host(&Res_LoadRawBlob)},
    {"Res_LoadRawBlob2", host(&Res_LoadRawBlob2)},
    {"Res_LoadRecord336", host(&Res_LoadRecord336)},
    {"AiDriver_Load", host(&AiDriver_Load)},
    {"Track_LoadObjects", host(&Track_LoadObjects)},
    {"PropModel_Load", host(&PropModel_Load)},
    {"PropModel_Free", host(&PropModel_Free)},
    {"Track_LoadProps", host(&Track_LoadProps)},
    {"ResTable_Load", host(&ResTable_Load)},
    {"Res_LoadTable30", host(&Res_LoadTable30)},
    {"LensFlare_Load", host(&LensFlare_Load)},
};
// Sorted by ascending address, not by command number, so a swapped or mistyped address tends to
// stand out: Seq_CmdGlideOn at 0x80064DDC follows Seq_CmdSetWave at 0x80064DAC by 0x30 bytes. The
// addresses repeat what the registry holds on purpose. They are an independent copy to compare
// against, so they mustn't be generated from the registry, or the test would compare it with
// itself.
const SeqCommand kSequencerCommands[] = {
    {"Seq_CmdSetWave", host(&Seq_CmdSetWave), 0x80064DACu},
    {"Seq_CmdGlideOn", host(&Seq_CmdGlideOn), 0x80064DDCu},
    {"Seq_CmdGlideOff", host(&Seq_CmdGlideOff), 0x80064DFCu},
    {"Seq_ReadEnvelope", host(&Seq_ReadEnvelope), 0x80064E08u},
    {"Seq_SetTempo", host(&Seq_SetTempo), 0x80064F30u},
    {"Seq_CmdReleaseBeforeEnd", host(&Seq_CmdReleaseBeforeEnd), 0x80065014u},
    {"Seq_CmdReleaseAfterStart", host(&Seq_CmdReleaseAfterStart), 0x80065028u},
    {"Seq_CmdVibratoUp", host(&Seq_CmdVibratoUp), 0x8006504Cu},
    {"Seq_CmdVibratoDown", host(&Seq_CmdVibratoDown), 0x80065094u},
    {"Seq_CmdVibratoOff", host(&Seq_CmdVibratoOff), 0x800650E0u},
    {"Seq_CmdSetNoteLength", host(&Seq_CmdSetNoteLength), 0x800650F0u},
    {"Seq_CmdNextNoteLength", host(&Seq_CmdNextNoteLength), 0x80065130u},
    {"Seq_CmdSetTranspose", host(&Seq_CmdSetTranspose), 0x80065140u},
    {"Seq_CmdSkipTranspose", host(&Seq_CmdSkipTranspose), 0x80065150u},
    {"Seq_CmdSetFineTune", host(&Seq_CmdSetFineTune), 0x80065160u},
    {"Seq_ReadEnvelopeCmd", host(&Seq_ReadEnvelopeCmd), 0x800651B8u},
    {"Seq_CmdNoEnvelope", host(&Seq_CmdNoEnvelope), 0x80065218u},
    {"Seq_CmdUseEnvelope", host(&Seq_CmdUseEnvelope), 0x80065228u},
    {"Seq_CmdLegatoOn", host(&Seq_CmdLegatoOn), 0x80065234u},
    {"Seq_CmdLegatoOff", host(&Seq_CmdLegatoOff), 0x80065244u},
    {"Seq_PushCall", host(&Seq_PushCall), 0x80065250u},
    {"Voice_PopEnvelope", host(&Voice_PopEnvelope), 0x80065304u},
    {"Seq_CmdTrillOn", host(&Seq_CmdTrillOn), 0x800653B0u},
    {"Seq_CmdTrillOff", host(&Seq_CmdTrillOff), 0x800653D8u},
    {"Seq_CmdVelocityOn", host(&Seq_CmdVelocityOn), 0x800653E4u},
    {"Seq_CmdVelocityOff", host(&Seq_CmdVelocityOff), 0x800653F4u},
    {"Seq_CmdSetVelocity", host(&Seq_CmdSetVelocity), 0x80065400u},
    {"Seq_CmdSetPan", host(&Seq_CmdSetPan), 0x80065414u},
    {"Seq_CmdSkip2", host(&Seq_CmdSkip2), 0x80065428u},
    {"Seq_CmdSetNoteMap", host(&Seq_CmdSetNoteMap), 0x80065430u},
    {"Seq_CmdNoteMapOff", host(&Seq_CmdNoteMapOff), 0x80065458u},
    {"Seq_CmdSkip1", host(&Seq_CmdSkip1), 0x80065464u},
    {"Seq_SetLoopPoints", host(&Seq_SetLoopPoints), 0x8006546Cu},
    {"Seq_CmdSetFxMix", host(&Seq_CmdSetFxMix), 0x800654DCu},
    {"Seq_CmdRandomTranspose", host(&Seq_CmdRandomTranspose), 0x800654ECu},
    {"Seq_CmdRandomVolume", host(&Seq_CmdRandomVolume), 0x8006553Cu},
    {"Seq_CmdRandomPan", host(&Seq_CmdRandomPan), 0x8006558Cu},
    {"Seq_CmdSetVolume", host(&Seq_CmdSetVolume), 0x800655DCu},
    {"Seq_CmdPlaySound", host(&Seq_CmdPlaySound), 0x800655ECu},
    {"Seq_CmdSetPitchSeqScale", host(&Seq_CmdSetPitchSeqScale), 0x800656BCu},
    {"Seq_CmdSetAutoPan", host(&Seq_CmdSetAutoPan), 0x800656F8u},
};

// The registry row whose host function this is, or null.
const PortFuncAddr* rowOf(const void* fn) {
    // A linear scan that stops at the first match. If one function were registered at two
    // addresses, the earlier row would be returned, and the address comparison for sequencer
    // commands would see that one only. The search relies on distinct functions having distinct
    // addresses: a linker option that folds identical bodies together would make one function
    // appear to own another's row.
    for (u32 i = 0; i < gPortAllFuncCount; i++)
        if (gPortAllFuncs[i].func == fn) return &gPortAllFuncs[i];
    // Overlay functions have a table of their own, searched only when the main one has no match.
    // Without this second pass, a handler whose row is in the overlay table would be reported as
    // missing. A function present in both yields its main row.
    for (u32 i = 0; i < gPortOverlayFuncCount; i++)
        if (gPortOverlayFuncs[i].func == fn) return &gPortOverlayFuncs[i];
    return nullptr;
}

// Taking the array by reference lets the compiler deduce N, so the loop covers the whole table
// with no separate count or end marker to keep in step. A pointer parameter would lose the length.
template <size_t N>
std::string unlisted(const Reached (&table)[N]) {
    // Names are collected instead of stopping at the first gap, so a single failing run shows
    // everything that still needs a row.
    std::string names;
    // The separator goes in front of every name but the first: with A and B missing, the text
    // grows from empty to "A" and then "A B". The std::string around the conditional is needed,
    // because both of its branches are C strings and the name is another, and two plain pointers
    // can't be added.
    for (const Reached& r : table)
        if (!rowOf(r.host)) names += std::string(names.empty() ? "" : " ") + r.name;
    return names;
}

// Comparing with an empty string instead of testing a flag makes the failure message itself list
// the functions without a row. The three tests that follow work the same way on their own tables.
TEST(CodeRows, EveryObjectTypeHandlerHasARow) { EXPECT_EQ(unlisted(kTypeRows), ""); }

TEST(CodeRows, EveryScreenHandlerHasARow) { EXPECT_EQ(unlisted(kModeHandlers), ""); }

TEST(CodeRows, EveryElementCallbackHasARow) { EXPECT_EQ(unlisted(kElementCallbacks), ""); }

TEST(CodeRows, EveryResourceLoaderHasARow) { EXPECT_EQ(unlisted(kResourceLoaders), ""); }

TEST(CodeRows, EverySequencerCommandSitsAtItsGameAddress) {
    for (const SeqCommand& c : kSequencerCommands) {
        // The lookup goes from host function to address, the reverse of what happens when the game
        // reaches a command through its table. A right address paired with the wrong function is
        // therefore caught too: the function named here would turn up at another address or not at
        // all.
        const PortFuncAddr* row = rowOf(c.host);
        // This has to be an ASSERT because the next line reads through the pointer. It leaves the
        // test at once, so commands after the first one without a row go unchecked until that row
        // is added.
        ASSERT_NE(row, nullptr) << c.name << " has no row";
        // An EXPECT, so all mismatched addresses are reported in one run. The values are printed
        // in decimal: 0x80064DAC appears as 2147896748, which is why the name is added to the
        // message.
        EXPECT_EQ(row->addr, c.addr) << c.name;
    }
}

// The check itself: a host function that no table reaches has no row, and
// is found missing.
void NotInAnyTable(void) {}
// Guards the four table tests against passing for the wrong reason. If rowOf returned a row for
// everything, each of them would still see an empty string; only a function known to be
// unregistered can show the difference. NotInAnyTable must therefore never be given a row.
TEST(CodeRows, AFunctionWithoutARowIsFound) {
    // One entry of each kind. ObjAdd_Update is found and adds nothing; NotInAnyTable runs through
    // both registry loops, gets null and is added with no leading space, since the text is still
    // empty.
    const Reached probe[] = {{"ObjAdd_Update", host(&ObjAdd_Update)}, {"NotInAnyTable", host(&NotInAnyTable)}};
    // The exact match checks both directions at once: a lookup that found nothing would put
    // ObjAdd_Update in the text as well, and one that found everything would leave it empty.
    EXPECT_EQ(unlisted(probe), "NotInAnyTable");
}
}  // namespace
