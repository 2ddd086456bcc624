// The spine of the game: the fixed root object, the running scene's record,
// the systems' start on the game's main thread, the endless frame loop, and
// the state machine of scenes (start-up, menus, race) and screen modes.
#pragma once
#include <cstddef>
#include "game/core/clock.h"
#include "game/core/objlist.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/main/boot.h"
#include "types.h"

struct GameRoot {
    ObjHeader header;  // 0x00 type 1000
    u8 pad08[4];
    u8 humanCount;     // 0x0C gHumanCount
    u8 pad0D[3];
    Clock gameTime;    // 0x10 gGameTime: the master clock
    u8 quit;           // 0x38 gQuit
    u8 pad39[3];
};
static_assert(offsetof(GameRoot, humanCount) == 0x0C && offsetof(GameRoot, gameTime) == 0x10 &&
              offsetof(GameRoot, quit) == 0x38);

struct Race;

struct Game {
    ObjHeader header;  // 0x000 type 1001
    u8 pad008[4];
    s16 kind;          // 0x00C 0 start-up, 1 menus, 2 race
    u8 pad00E[0x334 - 0x00E];
    ObjList objList;   // 0x334
    u8 pad1054[0x1058 - 0x1054];
    Clock sceneClock;  // 0x1058
    Clock subClocks[3];  // 0x1080
    s32 numSubClocks;  // 0x10F8
    s16 mode;          // 0x10FC
    u8 modeEnter;      // 0x10FE
    u8 pad10FF;
    GamePtr<Race> race;  // 0x1100
};
static_assert(offsetof(Game, kind) == 0x0C && offsetof(Game, objList) == 0x334 &&
              offsetof(Game, sceneClock) == 0x1058 && offsetof(Game, subClocks) == 0x1080 &&
              offsetof(Game, numSubClocks) == 0x10F8 && offsetof(Game, mode) == 0x10FC &&
              offsetof(Game, modeEnter) == 0x10FE && offsetof(Game, race) == 0x1100);

struct PlayerInput;

// One row per screen mode: the handlers in slot order, called by the screen
// input controller on the game's main thread. A button handler returns
// non-zero when it accepted the button (its menu sound plays, the sync
// follows); update runs every frame and returns non-zero when the player's
// state should be copied; enter runs once after the mode changed.
struct ModeHandlers {
    CodeAddr<u8(PlayerInput*)> up, down, left, right, b, a, start;
    CodeAddr<u8(PlayerInput*)> update;
    CodeAddr<void(void)> enter;
};
static_assert(sizeof(ModeHandlers) == 36 && offsetof(ModeHandlers, enter) == 32);

enum : s16 { kObjTypeRoot = 1000, kObjTypeGame = 1001, kObjTypeRenderer = 1002 };
enum : s16 { kSceneStartup = 0, kSceneMenus = 1, kSceneRace = 2 };
enum : s16 { kModeRace = 28 };

struct Renderer;
struct SoundWorld;
struct Ui;

GMOR_DECLARE_GLOBAL(GameRoot, gGameRoot);
GMOR_DECLARE_GLOBAL(Game, sGameRecord);       // the one scene record gGame names
GMOR_DECLARE_GLOBAL(GamePtr<Game>, gGame);
GMOR_DECLARE_GLOBAL(s16, gRequestedScene);
GMOR_DECLARE_GLOBAL(s16, gNextMode);
GMOR_DECLARE_GLOBAL(u8, gNextModeEnter);
GMOR_DECLARE_GLOBAL(GamePtr<Renderer>, gRenderer);
GMOR_DECLARE_GLOBAL(GamePtr<Ui>, gUi);
GMOR_DECLARE_GLOBAL(GamePtr<SoundWorld>, gSoundWorld);
GMOR_DECLARE_GLOBAL(u8, gSceneRestart);
GMOR_DECLARE_GLOBAL(GamePtr<ModeHandlers>, gModeHandlers);

s32 Main_InitSystems(s32 priority, GameInitConfig* config);
s32 System_InitHeaps(GameInitConfig* config);
void Main_ShutdownSystems(void);
s32 Game_Init(GameRoot* root);
[[noreturn]] void Game_MainLoop(GameRoot* root);
// The main loop's start (everything before the endless frames), for callers
// that run frames themselves.
void Game_MainLoopStart(GameRoot* root);
void Game_Frame(GameRoot* root);
void Game_RequestScene(s16 kind);
void Game_SetNextMode(s16 mode, u8 enter);
void Game_SetMode(s16 mode, u8 enter);
s32 Game_InitScene(Game* game, s16 kind);
void Game_StartMode(Game* game);
void Game_EndMode(Game* game);
void Game_UpdateScene(Game* game);
// The race clock (the scene's second sub-clock) in ns: what every race
// rule, driver and HUD timer measures against. 0 with no scene.
u64 Game_RaceClockNs(void);
