// The main, cup, player-count and game-kind menus (see menus.h).
#include "game/frontend/menus.h"

#include "game/frontend/car_select.h"
#include "game/race/race_start.h"

#include "game/frontend/title.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/core/startup.h"
#include "game/core/ui.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/records.h"
#include "game/frontend/save.h"
#include "game/frontend/track_menu.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/libc/gmor_math.h"

namespace {
// Draws the four set-up menus and turns button presses into the race set-up globals. Each show
// routine rebuilds its screen's pictures from those globals and sets gMenuItemCount, so it has to
// run before the move and select handlers of its screen. A move steps the cursor in PlayerInput
// and swaps the normal and lit pictures to match. A select checks the cursor and the controllers,
// stores the choice and requests the next mode. The cursor field is shared between screens, so a
// handler that changes mode usually also loads it with the next screen's starting item.
constexpr u64 kGate150 = 150000000ull, kGate300 = 300000000ull;
constexpr s32 kTitleStyle = 70132;
constexpr s32 kTitleText = 378;

// These values are also the main menu's cursor positions, since MainMenuMove stores the cursor
// directly as the game type.
enum : s32 { kTypeCup = 0, kTypeSingle = 1, kTypeTimeTrial = 2, kTypeMulti = 3 };
// The values index kGameKindItems, and their order matters: KindsAllowed returns a count, so the
// kinds a player count allows must come first.
enum : s32 { kKindArena = 0, kKindBombTag = 1, kKindTeam = 2, kKindCircuitRace = 3 };

void ShowBg(s32 id) { Ui_AddElement(gUi, kUiKindBg, id); }
void HideBg(s32 id) { Ui_RemoveElement(gUi, id); }

bool InRange(s32 v, s32 n) { return v >= 0 && v < n; }

// Lights item `lit` of a table of n items, leaving `old` normal; an index
// outside the table changes nothing of that side.
void MoveHighlight(const MenuItemIds* items, s32 n, s32 old, s32 lit) {
    // The two indexes must differ. With old equal to lit, the last step would add the normal
    // picture again beside the lit one, so callers move the highlight only after the cursor
    // changed.
    if (InRange(old, n)) HideBg(items[old].lit);
    if (InRange(lit, n)) {
        HideBg(items[lit].normal);
        ShowBg(items[lit].lit);
    }
    if (InRange(old, n)) ShowBg(items[old].normal);
}
// For a freshly drawn table, where no earlier item needs restoring. The normal pictures must
// already be shown, because this takes one of them away.
void Highlight(const MenuItemIds* items, s32 n, s32 lit) {
    if (!InRange(lit, n)) return;
    HideBg(items[lit].normal);
    ShowBg(items[lit].lit);
}

// The cursor stepped by dir among n items, wrapping.
s32 Step(s32 cursor, s32 dir, s32 n) {
    if (n <= 1) return InRange(cursor, n) ? cursor : 0;
    // A cursor outside the items lands on item 0 whatever the direction. Among 4 items, 3 stepped
    // by 1 gives 4 and wraps to 0, while 0 stepped by -1 wraps to 3.
    s32 c = InRange(cursor, n) ? cursor + dir : 0;
    return c < 0 ? n - 1 : c >= n ? 0 : c;
}

// The menus' cursor move: the gate, the cursor stepped by dir among `steps`
// items, the highlight moved within a table of `tableSize`. True when the
// cursor moved.
bool StepHighlight(PlayerInput* in, const MenuItemIds* items, s32 tableSize, s32 steps, s32 dir) {
    // The gate starts before the cursor is examined, so a press that moves nothing still holds
    // back the next one.
    Timer_Start(in, kGate150);
    s32 old = in->cursor;
    in->cursor = Step(old, dir, steps);
    if (in->cursor == old) return false;
    if (items) MoveHighlight(items, tableSize, old, in->cursor);
    return true;
}

bool IsPad(const PlayerInput* in, s32 pad) {
    const PlayerSlot* s = in->owner;
    return s && s->padIndex == pad;
}
// Looks at the first n ports in order, so controllers in ports 0 and 2 alone do not make two
// players.
bool Plugged(s32 n) {
    for (s32 i = 0; i < n; i++)
        if (gControllers[i].type == 0) return false;
    return true;
}
bool CheatCups() { return gCheatCups != 0; }
// With the cup cheat on, the last cup stands in for the saved one, without changing the save
// block.
s32 CupForTracks() { return CheatCups() ? 3 : Menu_UnlockedCup(); }

void ToMode(s16 mode) { Game_SetNextMode(mode, 1); }

// The track-list cursor of a circuit game: the circuit's place among the
// eight, an arena set-up becoming the first circuit.
s32 CircuitCursor() {
    // Tracks from 4 up are circuits: track 6 gives cursor 2. The fallback below also rewrites the
    // stored track, so that it agrees with the returned cursor 0.
    if (gRaceSetupTrack >= 4) return gRaceSetupTrack - 4;
    gRaceSetupTrack = 4;
    return 0;
}

// Game kinds a player count allows: 2 players all four, 3 the arena battle
// and bomb tag, 4 all but the circuit race.
s32 KindsAllowed(s32 players) { return players == 2 ? 4 : players == 3 ? 2 : 3; }
// Must agree with KindsAllowed. Three players lock kinds 2 and 3, leaving 2 kinds; four players
// lock only kind 3, leaving 3.
bool KindLocked(s32 kind, s32 players) {
    return (kind == kKindTeam && players == 3) || (kind == kKindCircuitRace && players > 2);
}
s32 KindPicture(s32 kind, s32 players) {
    const MenuItemIds& k = kGameKindItems[kind];
    return KindLocked(kind, players) ? k.locked : k.normal;
}
}  // namespace

s32 Menu_UnlockedCup(void) {
    // The saved value is range-checked because callers use it as a cup index and, plus one, as the
    // number of cups on offer.
    s32 cup = gSaveBlock.unlockedCup;
    return InRange(cup, kMenuCups) ? cup : 0;
}

// ---- main menu, mode 19

void MainMenu_Show(void) {
    Ui_ResetScreen(70322, 70323);
    gMenuItemCount = kMainMenuItemCount;
    for (const MenuItemIds& it : kMainMenuItems) ShowBg(it.normal);
    // Comes after the loop, since the highlight replaces a normal picture already on screen. A
    // game type outside the table leaves nothing lit.
    Highlight(kMainMenuItems, kMainMenuItemCount, gRaceSetupGameType);
    Screen_PrintRow(0, GameAddr::kMainMenuTitle);
    f64 width = f64(Font_GetStringWidth(gSaveSlotText[0], kTitleStyle));
    Ui_SetElementX(gUi, kUiKindText, kTitleText, f32(kMainMenuTitleX - width * kMainMenuTitleScale));
    for (s32 i = 0; i < 4; i++) Cheat_ResetInput(i);
    Cars_FreeObjects();
    gNewRecordsPending = 0;
    gSaveDue = 0;
    // Four stands until a choice narrows it: MainMenu_Select sets 1 for the one-player games, and
    // Menu_SetPlayerCount sets 2 to 4.
    gRaceSetupPlayers = 4;
}

namespace {
// The highlight of `items` (as many as the screen's enter counted) one item
// on in direction dir, wrapping, behind the menus' gate.
u8 MoveAmong(PlayerInput* in, const MenuItemIds* items, s32 dir) {
    // The item count comes from the screen, not from the table, so the table passed in must hold
    // at least gMenuItemCount entries.
    StepHighlight(in, items, gMenuItemCount, gMenuItemCount, dir);
    return 1;
}

u8 MainMenuMove(PlayerInput* in, s32 dir) {
    StepHighlight(in, kMainMenuItems, kMainMenuItemCount,
                  gMenuItemCount < kMainMenuItemCount ? gMenuItemCount : kMainMenuItemCount, dir);
    // Stored on each move, not only on select, so the set-up follows the lit item even when the
    // player leaves through the options screen.
    gRaceSetupGameType = in->cursor;
    return 1;
}
}  // namespace

u8 Menu_HighlightPrev(PlayerInput* in, const MenuItemIds* items) { return MoveAmong(in, items, -1); }
u8 Menu_CycleOption2(PlayerInput* in, const MenuItemIds* items) { return MoveAmong(in, items, 1); }

u8 MainMenu_Prev(PlayerInput* in) { return MainMenuMove(in, -1); }
u8 MainMenu_Next(PlayerInput* in) { return MainMenuMove(in, 1); }

u8 MainMenu_CheckOptions(PlayerInput* in) {
    const PlayerSlot* s = in->owner;
    if (!s || s->padIndex > 3) return 0;
    // Only pad 0 feeds the cheat input, and it does so before the Z test, so the input is updated
    // on calls where Z is not pressed.
    if (s->padIndex == 0) Cheat_UpdateInput();
    if (!(gControllersLatched[s->padIndex].pressed & kBtnZ)) return 0;
    ToMode(kModeOptions);
    PlayerInput_PlayMenuSound(kSoundMenuMove);
    return 1;
}

u8 MainMenu_Select(PlayerInput* in) {
    if (AnyEntryFlag10()) return 0;  // R held: the cheat entry owns the buttons
    s32 type = in->cursor;
    // The type is stored and the new-record marks are cleared before the controller checks, so
    // both happen even when the press is then refused.
    gRaceSetupGameType = type;
    Records_ClearNew();
    switch (type) {
    case kTypeCup:
    case kTypeSingle: {
        if (!IsPad(in, 0)) return 0;
        // Draws one car from each of three separate ranges, so the three never coincide. The first
        // draw of 0 becomes 1, giving 1 or 2 with 1 twice as likely; the others give 4 to 6 and 8
        // to 10.
        s32 first = gmor_rand() % 3;
        gToughCarIndex[0] = first == 0 ? 1 : first;
        gToughCarIndex[1] = gmor_rand() % 3 + 4;
        gToughCarIndex[2] = gmor_rand() % 3 + 8;
        gRaceSetupPlayers = 1;
        ToMode(kModeCupMenu);
        // The cup menu opens on the cup chosen last. If that cup is not on offer, DiffMenu_Select
        // refuses it until the cursor is moved.
        in->cursor = gRaceSetupCup;
        return 1;
    }
    case kTypeTimeTrial:
        if (!IsPad(in, 0)) return 0;
        gRaceSetupPlayers = 1;
        // With the cheat on the two cups differ: a saved cup of 1 is stored as 1, while Cup_Begin
        // receives 3.
        gRaceSetupCup = Menu_UnlockedCup();
        Cup_Begin(CupForTracks());
        ToMode(kModeTrackMenu);
        in->cursor = CircuitCursor();
        return 1;
    case kTypeMulti:
        // Two controllers are enough to enter; the player-count menu checks the exact number
        // later. Unlike the one-player types, this one can be confirmed from a pad other than 0.
        if (!Plugged(2)) return 0;
        gRaceSetupPlayers = 4;
        gRaceSetupCup = CupForTracks();
        Cup_Begin(gRaceSetupCup);
        ToMode(kModePlayerCountMenu);
        in->cursor = 0;
        return 1;
    default:
        return 0;
    }
}

// ---- cup menu, mode 20

void DiffMenu_Show(void) {
    Ui_ResetScreen(70324, 70325);
    ShowBg(62);
    ShowBg(107);
    // The unlocked cup is an index, so one is added to get a count: cup 1 offers cups 0 and 1 and
    // draws 2 and 3 with their locked pictures.
    s32 n = CheatCups() ? kMenuCups : Menu_UnlockedCup() + 1;
    gMenuItemCount = n;
    for (s32 i = 0; i < kMenuCups; i++) ShowBg(i < n ? kCupMenuItems[i].normal : kCupMenuItems[i].locked);
    Highlight(kCupMenuItems, n, gRaceSetupCup);
    Cars_FreeObjects();
}

namespace {
u8 DiffMenuMove(PlayerInput* in, s32 dir) {
    // With only cup 0 on offer there is nowhere to move, and the press is refused before the gate
    // starts.
    if (Menu_UnlockedCup() == 0 && !CheatCups()) return 0;
    s32 n = gMenuItemCount < kMenuCups ? gMenuItemCount : kMenuCups;
    StepHighlight(in, kCupMenuItems, n, n, dir);
    return 1;
}
}  // namespace

u8 DiffMenu_Prev(PlayerInput* in) { return DiffMenuMove(in, -1); }
u8 DiffMenu_Next(PlayerInput* in) { return DiffMenuMove(in, 1); }

u8 DiffMenu_Select(PlayerInput* in) {
    s32 cup = in->cursor;
    // Only a cup the screen offers: a cursor left on a locked one is refused.
    s32 offered = gMenuItemCount < kMenuCups ? gMenuItemCount : kMenuCups;
    if (!InRange(cup, offered)) return 0;
    // A cup starts on its first race's track: one whose first race names
    // none is not started.
    s32 track = gRaceSetupGameType == kTypeCup ? Cup_RaceTrack(cup, 0) : 0;
    // Only the cup game looks up a track; the other types hold 0 here and pass.
    if (track < 0) return 0;
    gRaceSetupCup = cup;
    if (gRaceSetupGameType == kTypeSingle) {
        Cup_Begin(cup);
        ToMode(kModeTrackMenu);
    } else if (gRaceSetupGameType == kTypeCup) {
        gRaceSetupTrack = track;
        Cup_Begin(cup);
        ToMode(kModeCarSelect);
        in->cursor = gRaceSetupCars[0];
    }
    return 1;
}

u8 DiffMenu_Back(PlayerInput* in) {
    ToMode(kModeMainMenu);
    // The cursor has to match the item MainMenu_Show lights, which is the stored game type.
    in->cursor = gRaceSetupGameType;
    return 1;
}

// ---- player-count menu, mode 22

void PlayerMenu_Show(void) {
    Ui_ResetScreen(70326, 70327);
    ShowBg(58);
    ShowBg(135);
    gMenuItemCount = kMenuPlayerCounts;
    ShowBg(kPlayerCountItems[0].lit);
    ShowBg(kPlayerCountItems[1].normal);
    ShowBg(kPlayerCountItems[2].normal);
    // The screen starts at two players, who may play every kind, so none is drawn locked.
    // PlayerMenuMove relies on this when it swaps only the pictures that change.
    for (const MenuItemIds& k : kGameKindItems) ShowBg(k.normal);
    gRaceSetupPlayers = 4;
    for (PlayerSlot& s : gPlayerSlots) {
        s.input.syncKind = kSyncAll;
        s.input.cursor = 0;
    }
}

namespace {
u8 PlayerMenuMove(PlayerInput* in, s32 dir) {
    s32 old = in->cursor;
    if (!StepHighlight(in, kPlayerCountItems, kMenuPlayerCounts, kMenuPlayerCounts, dir)) return 0;
    // Cursor 0 means two players. Going from 2 to 3 players locks both kinds checked below; going
    // from 3 to 4 unlocks the team kind and skips the circuit race, whose picture stays the same.
    // The first two kinds are never locked, so the loop leaves them out.
    s32 before = InRange(old, kMenuPlayerCounts) ? old + 2 : 2, now = in->cursor + 2;
    for (s32 kind = kKindTeam; kind <= kKindCircuitRace; kind++) {
        s32 was = KindPicture(kind, before), is = KindPicture(kind, now);
        if (was == is) continue;
        HideBg(was);
        ShowBg(is);
    }
    return 1;
}
}  // namespace

u8 PlayerMenu_Prev(PlayerInput* in) { return PlayerMenuMove(in, -1); }
u8 PlayerMenu_Next(PlayerInput* in) { return PlayerMenuMove(in, 1); }

u8 Menu_SetPlayerCount(PlayerInput* in) {
    s32 players = in->cursor + 2;
    gRaceSetupPlayers = players;
    const PlayerSlot* s = in->owner;
    // An input without an owner counts as pad 4, which can confirm only a four-player game.
    s32 pad = s ? s->padIndex : 4;
    // Every player of the count needs a controller; only they may confirm.
    bool ok = players >= 2 && players <= 4 && Plugged(players) && (players == 4 || pad < players);
    if (!ok) {
        // A refused count must not stay in the set-up, so the screen's starting value returns.
        gRaceSetupPlayers = 4;
        return 0;
    }
    // The kind remembered from an earlier game may be locked for the new count. Falling back to
    // the arena keeps the next menu's cursor within KindsAllowed and its lit picture on an open
    // kind.
    if (players == 3 && (gRaceSetupSubType == kKindTeam || gRaceSetupSubType == kKindCircuitRace))
        gRaceSetupSubType = kKindArena;
    if (players == 4 && gRaceSetupSubType == kKindCircuitRace) gRaceSetupSubType = kKindArena;
    ToMode(kModeGameKindMenu);
    in->cursor = gRaceSetupSubType;
    return 1;
}

u8 PlayerMenu_Back(PlayerInput* in) {
    ToMode(kModeMainMenu);
    in->cursor = gRaceSetupGameType;
    return 1;
}

// ---- game-kind menu, mode 21

void GameTypeMenu_Show(void) {
    Ui_ResetScreen(70326, 70327);
    ShowBg(58);
    ShowBg(135);
    s32 players = gRaceSetupPlayers;
    for (s32 kind = 0; kind < kMenuGameKinds; kind++)
        ShowBg(kind == gRaceSetupSubType ? kGameKindItems[kind].lit : KindPicture(kind, players));
    if (InRange(players - 2, kMenuPlayerCounts)) ShowBg(kPlayerCountItems[players - 2].lit);
    // This menu's move and select take their limit from KindsAllowed, not from this count.
    gMenuItemCount = players == 2 ? 4 : 3;
}

namespace {
u8 GameKindMove(PlayerInput* in, s32 dir) {
    // This menu waits 300 ms where StepHighlight has a fixed 150, so the move is written out here.
    Timer_Start(in, kGate300);
    s32 old = in->cursor;
    in->cursor = Step(old, dir, KindsAllowed(gRaceSetupPlayers));
    if (in->cursor != old) MoveHighlight(kGameKindItems, kMenuGameKinds, old, in->cursor);
    return 1;
}
}  // namespace

u8 GameTypeMenu_Prev(PlayerInput* in) { return GameKindMove(in, -1); }
u8 Menu_NextOption(PlayerInput* in) { return GameKindMove(in, 1); }

u8 GameTypeMenu_Select(PlayerInput* in) {
    s32 kind = in->cursor;
    if (!InRange(kind, KindsAllowed(gRaceSetupPlayers))) return 0;
    gRaceSetupSubType = kind;
    ToMode(kModeTrackMenu);
    // The remembered track is kept only if it suits the kind. Track 6 with bomb tag becomes arena
    // 0, track 2 stays, and track 2 with the circuit race becomes track 4 at cursor 0.
    if (kind == kKindCircuitRace) {
        in->cursor = CircuitCursor();
    } else if (gRaceSetupTrack >= 4 || gRaceSetupTrack < 0) {
        gRaceSetupTrack = 0;
        in->cursor = 0;
    } else {
        in->cursor = gRaceSetupTrack;
    }
    return 1;
}

u8 GameTypeMenu_Back(PlayerInput* in) {
    ToMode(kModePlayerCountMenu);
    in->cursor = gRaceSetupPlayers - 2;
    return 1;
}
