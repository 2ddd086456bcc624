// The screens that run while the race scene is on: the course intro (mode
// 26), the countdown (27), the race itself (28), the race-over screen (29)
// and the replay screen (30) no screen requests. They decide when a race
// starts and when it is over, which place player 1 reached, which banner
// and line go with it, and which results screen follows. Handlers are rows
// of the cart's mode table; game main thread.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct PlayerInput;

// One track's course intro (cart data): the name banner's two texture ids
// and the fly-by's path.
struct TrackIntro {
    s32 nameTex[2];  // 0x00
    Vec3f from;      // 0x08 fly-by start
    Vec3f to;        // 0x14 fly-by end
    Vec3f aim;       // 0x20 the target's offset from the eye
};
static_assert(sizeof(TrackIntro) == 44 && offsetof(TrackIntro, from) == 0x08 && offsetof(TrackIntro, to) == 0x14 &&
              offsetof(TrackIntro, aim) == 0x20);

enum : s16 {
    kFlowModeIntro = 26,
    kFlowModeCountdown = 27,
    kFlowModeRace = 28,
    kFlowModeRaceOver = 29,
    kFlowModeReplay = 30,
    kFlowModeResults = 34,
    kFlowModeCircuitResults = 35,
    kFlowModeTimeTrialResults = 42,
    kFlowModeBombResults = 43,
    kFlowModeTeamResults = 44,
};
enum : s32 {
    kFinishNone = -1,       // gFinishPlace: nothing waits to be revealed
    kNeededPlaceReached = 12,  // gNeededPlace: the cup's points are already in
    kPlaceSprites = 12,      // places with a sprite of their own; later ones the host shows
    kRaceOverLayoutA = 70490,
    kRaceOverLayoutB = 70491,
    kBannerWinTex = 70976,   // and + 1
    kBannerDoneTex = 70978,  // and + 1
    kPlaceTexBase = 70984,   // + 2 place and + 2 place + 1
};

// Cart texts and formats of the screens (zero-terminated, in the data
// segment).
enum : u32 {
    kTextIntroTitle = 0x800BA7F8u,   // row 0 of every intro
    kTextBomb1 = 0x800BA804u,
    kTextBomb3 = 0x800BA814u,
    kTextBomb4 = 0x800BA834u,
    kTextBomb5 = 0x800BA85Cu,
    kFmtRecordValue = 0x800BA87Cu,   // "%d"
    kTextRecordSeparator = 0x800BA880u,
    kFmtBombRound = 0x800BA884u,     // "%d": round + 1
    kTextArena3 = 0x800BA890u,
    kTextArena4 = 0x800BA8B4u,
    kTextCircuit5 = 0x800BA8CCu,
    kTextCircuit6 = 0x800BA8ECu,
    kTextTeam1 = 0x800BA914u,
    kTextTeam2 = 0x800BA928u,
    kTextTeam3 = 0x800BA938u,
    kTextTeam4 = 0x800BA954u,
    kTextTeam5 = 0x800BA96Cu,
    kTextTrial0 = 0x800BA98Cu,
    kTextTrial1 = 0x800BA99Cu,
    kTextCup1 = 0x800BA9A8u,
    kTextCupLast = 0x800BA9B8u,
    kFmtNeededOne = 0x800BA9D0u,     // "%d": points needed, 1
    kFmtNeeded = 0x800BA9E4u,        // "%d": points needed
    kTextPointsIn = 0x800BA9F8u,
    kFmtNeededPlace = 0x800BAA14u,   // "%d%s": place and its suffix
    kTextSuffix1 = 0x800BAA20u,
    kTextSuffix2 = 0x800BAA34u,
    kTextSuffix3 = 0x800BAA48u,
    kTextSuffixN = 0x800BAA5Cu,
    kTextOvertime1 = 0x800BAB20u,
    kTextOvertime2 = 0x800BAB2Cu,
    kTextYourPlace = 0x800BAB98u,    // 13 bytes
    kTextWaiting0 = 0x800BAC6Cu,     // 12 bytes
    kTextWaiting1 = 0x800BAC7Cu,     // 28 bytes
};

GMOR_DECLARE_GLOBAL(f32, gIntroStartSeconds);
GMOR_DECLARE_GLOBAL(f32, gIntroLastSeconds);
GMOR_DECLARE_GLOBAL(f32, gIntroProgress);
GMOR_DECLARE_GLOBAL(u8, gIntroSkipped);
GMOR_DECLARE_GLOBAL(u8, gOvertimeShown);
GMOR_DECLARE_GLOBAL(s32, gFinishPlace);
GMOR_DECLARE_GLOBAL(u8, gFinishContinue);
GMOR_DECLARE_GLOBAL(u64, gPlaceRevealTime);  // scene clock, ns
GMOR_DECLARE_GLOBAL(s32, gNeededPlace);
// gCountdownStep: game/frontend/hud.h; gUiPauseTime: game/core/gfxtask.h;
// gRaceEndTime: game/race/race_setup.h; gWrongWayShown: game/race/progress.h.
// Cart data.
GMOR_DECLARE_GLOBAL(TrackIntro[12], gTrackIntro);
GMOR_DECLARE_GLOBAL(s32[12], gTrackIntroLines);
GMOR_DECLARE_GLOBAL(s32[8], gNeededPlacePoints);
GMOR_DECLARE_GLOBAL(s32[12], gFinishLinesArena);
GMOR_DECLARE_GLOBAL(s32[12], gFinishLinesCircuit);
GMOR_DECLARE_GLOBAL(s32[3], gWinLines);
GMOR_DECLARE_GLOBAL(s32[4], gSurvivorLines);
GMOR_DECLARE_GLOBAL(u8[72], kIntroBannerRecord);   // UiElemDesc
GMOR_DECLARE_GLOBAL(u8[72], kIntroPictureRecord);  // UiElemDesc
GMOR_DECLARE_GLOBAL(u8[72], kFinishBannerRecord);  // UiElemDesc
GMOR_DECLARE_GLOBAL(u8[72], kPlaceSpriteRecord);   // UiElemDesc
GMOR_DECLARE_GLOBAL(f64, kIntroSpeed);       // progress per scene second
GMOR_DECLARE_GLOBAL(f64, kIntroEnd);         // progress from which it reads 1
GMOR_DECLARE_GLOBAL(f64, kRaceEndDelay);     // ns from the decision to the race-over screen
GMOR_DECLARE_GLOBAL(f64, kOvertimeNs);       // ns the team game's clock goes back on a tie

// Mode 26.
void CourseIntro_Init(void);
u8 CourseIntro_Skip(PlayerInput* in);
u8 CourseIntro_Update(PlayerInput* in);
// Mode 27.
void Countdown_Init(void);
u8 Countdown_Update(PlayerInput* in);
u8 Countdown_Pause(PlayerInput* in);
// Mode 28.
void Race_ShowGo(void);
u8 Race_CheckFinishHud(PlayerInput* in);
u8 Race_Pause(PlayerInput* in);
// Mode 29.
void Race_WaitForOthers(void);
u8 Race_UpdateFinish(PlayerInput* in);
u8 RaceFinish_Continue(PlayerInput* in);
// Mode 30.
void Replay_Init(void);
u8 Replay_Exit(PlayerInput* in);

// The intro camera's path for the set-up's track: its two ends, the aim
// from the eye and the progress (0 to 1). A track outside 0-11 gives a
// still camera at the origin.
void CourseIntro_GetCamera(Vec3f* from, Vec3f* to, Vec3f* aim, f32* t);
// The intro's second picture as the cart stores it, then the track's name
// banner with the textures of the track's intro row.
void CourseIntro_AddTrackSprites(s32 track);
// Player 1's place among the race slots (0 = first): the cars whose score,
// total 2 and total 3 add up to more than its own; ties share the better
// place.
s32 Race_PlaceOfSlot(s32 slot);
// The results mode that follows this race (-1: none); a bomb-tag round
// counts on when bumpRound is set.
s32 Race_ResultsMode(bool bumpRound);
