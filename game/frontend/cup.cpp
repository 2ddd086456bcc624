// Cup progression (see cup.h). The cup's tables come from the cart: the race
// index, the bonus car and the podium place are held to their ranges before
// they index anything, each refusal logged once per screen.
#include "game/frontend/cup.h"
#include "game/frontend/tt_results.h"

#include <bit>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/car_select.h"
#include "game/frontend/menus.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/results.h"
#include "game/frontend/save.h"
#include "game/frontend/track_menu.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/race_start.h"
#include "game/race/results.h"
#include "game/race/slots.h"
#include "game/race/track_object.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/mem/mem.h"

// The longest name, "PROFESSIONAL CIRCUIT", has 20 characters and with its zero exactly fills the
// 21 bytes.
const char kCupNames[4][kCupNameBytes] = {"NOVICE CIRCUIT", "AMATEUR CIRCUIT", "PROFESSIONAL CIRCUIT",
                                          "LEGEND CIRCUIT"};

namespace {

constexpr u64 kToggleGate = 300000000;
constexpr s32 kBonusCars = 12;
constexpr s32 kAnnounceDelayMs = 100;

constexpr f32 kPodiumPos[4][3] = {{48, -15, -90}, {43, -9, -80}, {43, -9, -80}, {48, -4.5f, -90}};
// Indexed by cup; 0 means the cup has no second prop.
constexpr s32 kPodiumSecondModel[4] = {0, 60404, 60405, 60406};
constexpr s32 kPodiumModel[kPodiumPlaces] = {60403, 60402, 60401};
constexpr s32 kPodiumLabel[kPodiumPlaces] = {104, 105, 106};
constexpr s32 kPodiumLine[kPodiumPlaces] = {234, 236, 235};
constexpr s16 kPodiumKind = 33, kPodiumSecondKind = 32;
// The final place a cup's last race asks for, as the retry screen tells it.
constexpr s32 kRetryPlaces[4] = {3, 2, 1, 1};

s32 Cup() { return gRaceSetupCup; }

// The cup's entry of the current race, or null (logged) when the index is
// not one of the cup's races.
const CupEntry* CurrentEntry(s32 cup, s32* count) {
    const CupEntry* list = Cup_CheckedList(cup, count);
    if (!list) return nullptr;
    s32 i = gCupRaceIndex;
    if (i < 0 || i >= *count) {
        Port_Log("results: race %d of cup %d is not one of its %d races", i, cup, *count);
        return nullptr;
    }
    return &list[i];
}

void ToTitle() {
    Game_RequestScene(kSceneRace);
    Game_SetNextMode(kModeTitleScreen, 1);
}

void Announce(s32 line, s32 delayMs) {
    // The queue is cleared first, so the new line does not wait behind older ones.
    Announcer_ClearQueue();
    Msg_Queue(line, delayMs, 1, 0);
}

// Cup won, the last cup first: unlocks and the bonus car of a first place.
void WinCup(s32 cup, s32 place) {
    gCreditsPending = 0;
    SaveBlock& save = gSaveBlock;
    // Only winning the newest open cup opens another. With cup 2 open, winning cup 1 again leaves
    // the save as it is.
    if (s32(save.unlockedCup) == cup) {
        save.unlockedCup = cup + 1;
        gSaveDue = 1;
    }
    // Winning cup 3 while it is the newest raises the value to 4, and that is how the last cup is
    // recognised. Putting it back to 3 keeps it a valid cup and lets a repeated win bring the
    // credits again.
    if (s32(save.unlockedCup) > 3) {
        // The last cup: nothing new to store, the credits follow.
        save.unlockedCup = 3;
        gCreditsPending = 1;
        gSaveDue = 0;
    }
    if (place == 0) {
        s32 b = cup >= 0 && cup < 4 ? gCupBonusCars[cup] : -1;
        if (b < 0 || b >= kBonusCars) {
            Port_Log("results: bonus car %d of cup %d is not 0-11; none unlocked", b, cup);
        } else if (!save.bonusCarFlags[b]) {
            // The flag is tested first, so a car already won does not bring up the unlock screen a
            // second time.
            save.bonusCarFlags[b] = 1;
            gCarUnlocked = 1;
            gUnlockedCarIndex = b;
        }
    }
    Cup_Begin(s32(save.unlockedCup));
    Game_SetNextMode(kModePodium, 1);
}

void ToRetry() {
    Game_SetNextMode(kModeRetry, 1);
    Announce(kMsgRetry, kAnnounceDelayMs);
}

// Places count from 1 here: 3 gives "3RD". Anything outside 1-7 reads "8TH", so the table is never
// indexed out of range.
const char* PlaceText(s32 place) {
    static const char* const kPlaces[8] = {"1ST", "2ND", "3RD", "4TH", "5TH", "6TH", "7TH", "8TH"};
    return place >= 1 && place <= 7 ? kPlaces[place - 1] : kPlaces[7];
}

// Cursor 0 lights "TRY AGAIN" and any other value "QUIT", the same split RetryMenu_Select uses, so
// the lit choice is the one taken.
void StyleChoices(s32 cursor) {
    Ui_SetElementColor(kRetryChoiceId, cursor == 0 ? kRetryLitStyle : kRetryNormalStyle);
    Ui_SetElementColor(kQuitChoiceId, cursor == 0 ? kRetryNormalStyle : kRetryLitStyle);
}

// A podium prop from the spawn record, listed with the scene's objects;
// null (and nothing kept) when it cannot be made or listed.
void* AddProp(SpawnEntry* rec) {
    TrackObject* obj = Obj_CreateFromSpawn(rec);
    if (!obj) {
        Port_Log("results: podium prop %d of kind %d not made", rec->modelId, rec->kind);
        return nullptr;
    }
    if (ObjList_Add(obj) != 0) {
        Port_Log("results: the object list is full; no podium prop %d", rec->modelId);
        // An object the list refused has no other owner, so it is freed here.
        Obj_Free(obj);
        return nullptr;
    }
    return obj;
}

// Accepts a null object, so callers can pass a prop that was never made.
void Unlist(void* obj) {
    if (obj && gGame) ObjList_Remove(&gGame->objList, obj);
}

}  // namespace

// Shows the totals as they will be once this race counts, without storing them; Race_ProcessResult
// does that on the confirm. Going back to the race results and returning therefore adds nothing
// twice.
void Results_BuildTable(void) {
    Ui* ui = gUi;
    Ui_ResetScreen(70378, 70379);
    for (s32 i = 0; i < kResultRowCount; i++) gResultIconIds[i] = kResultIcons36[i];
    Ui_AddElement(ui, kUiKindBg, 65);
    Ui_AddElement(ui, kUiKindBg, 192);
    Results_AddElements(2, 1);

    Results_ClearRows();
    s32 n = Results_SlotCount();
    for (s32 i = 0; i < n; i++) {
        s32 points = *Slot_RacePoints(i);
        // Added as unsigned so that an overflow wraps instead of being undefined.
        s32 total = s32(u32(points) + u32(*Slot_CupTotal(i)));
        // The rank is the number of slots with a higher total, so equal totals share one: 30, 24,
        // 24 and 10 give 0, 1, 1 and 3. Results_TakeFreeRow then finds the row, and a slot that
        // gets none is left out.
        s32 rank = 0;
        for (s32 k = 0; k < n; k++)
            if (k != i && s32(u32(*Slot_RacePoints(k)) + u32(*Slot_CupTotal(k))) > total) rank++;
        s32 r = Results_TakeFreeRow(rank);
        if (r < 0) continue;
        ResultRow* row = &gResultRows[r];
        row->player = Results_PlayerOfSlot(i);
        Results_FormatName(row, i, row->player);
        Results_FormatNumber(row->col[0], points);
        Results_FormatNumber(row->col[1], total);
    }
    s32 track = gRaceSetupTrack;
    s32 field = track >= 0 && track < kTrackCount ? kFieldSizePerTrack[track] : 0;
    if (field < kResultRowCount) Results_FillRows(field);

    HiScore_DrawTable(gResultColX2, 2, 1);
    Menu_LayoutResultRows(25.0f, gResultIconY, 1);
    Results_ResetInputs();
}

u8 CircuitTable_Back(PlayerInput*) {
    s32 track = gRaceSetupTrack;
    Game_SetNextMode(track >= 0 && track < kArenaCount ? kModeArenaResults : kModeRaceResults, 1);
    return 1;
}

// Books the race's points into the cup totals, then decides. Too few points lead to the retry
// screen; enough points lead to the next race, or after the last race to a check of the standings.
// The booking must come first, because both the points test and the standings read the new totals.
// It also means this must run just once per race.
u8 Race_ProcessResult(PlayerInput*) {
    s32 n = Results_SlotCount();
    for (s32 k = 0; k < n; k++) *Slot_CupTotal(k) = s32(u32(*Slot_CupTotal(k)) + u32(*Slot_RacePoints(k)));

    s32 me = Results_PlayerSlot(0);
    s32* mine = Slot_CupTotal(me);
    s32 total = mine ? *mine : 0;
    s32 cup = Cup();
    s32 count = 0;
    const CupEntry* e = CurrentEntry(cup, &count);
    if (!e) {
        ToTitle();
        return 1;
    }
    if (total >= e->pointsNeeded) {
        // After the last race the index equals the race count and stays there when the standings
        // are not good enough. Menu_SetupRetryPlaceText reads that value to tell a lost cup from a
        // lost race.
        gCupRaceIndex = gCupRaceIndex + 1;
        if (gCupRaceIndex <= count - 1) {
            // A next race that names no track ends the cup as a bad list does.
            s32 track = Cup_RaceTrack(cup, gCupRaceIndex);
            if (track < 0) {
                ToTitle();
                return 1;
            }
            Game_RequestScene(kSceneRace);
            Game_SetNextMode(kModeCourseIntro, 1);
            gRaceSetupTrack = track;
            Announce(kMsgNextRace, kAnnounceDelayMs);
            return 1;
        }
        // Only strictly higher totals count, so a tie goes to the player. The place starts at 0:
        // with placesNeeded 3, places 0, 1 and 2 win the cup.
        s32 place = 0;
        for (s32 k = 0; k < n; k++)
            if (k != me && *Slot_CupTotal(k) > total) place++;
        if (place < e->placesNeeded) {
            WinCup(cup, place);
            return 1;
        }
        gCreditsPending = 0;
    }
    ToRetry();
    return 1;
}

void Menu_SetupRetryPlaceText(void) {
    Ui_ResetScreen(70386, 70387);
    s32 cup = Cup();
    bool valid = cup >= 0 && cup < 4;
    s32 count = valid ? gCupEntryCount[cup] : 0;
    // An index past the last race means every race was passed and the final standings failed. In a
    // cup of 6 races that is index 6, as Race_ProcessResult leaves it.
    bool lastRun = valid && gCupRaceIndex > count - 1;
    Screen_PrintRowText(0, "TRY AGAIN");
    Screen_PrintRowText(1, "QUIT");
    Screen_PrintRowText(2, "YOU HAD TO PLACE");
    Screen_PrintRowText(4, lastRun ? "OR BETTER IN CIRCUIT STANDINGS" : "OR BETTER IN RACE STANDINGS");
    Screen_PrintRowText(5, "TO ADVANCE");
    // lastRun is true only for a valid cup, so kRetryPlaces is never indexed with a bad one.
    Screen_PrintRowText(3, PlaceText(lastRun ? kRetryPlaces[cup] : gNeededPlace));
    gMenuItemCount = 0;
    // The choice starts on "TRY AGAIN" whatever the circuit table's scroll
    // left in the cursors: what is lit is what A does.
    for (PlayerSlot& s : gPlayerSlots) s.input.cursor = 0;
    StyleChoices(0);
}

u8 RetryMenu_Toggle(PlayerInput* in) {
    // With two choices, either direction is the same flip.
    in->cursor = in->cursor != 0 ? 0 : 1;
    StyleChoices(in->cursor);
    // Starts a 0.3 second timer on this input after each move.
    Timer_Start(in, kToggleGate);
    return 1;
}

u8 RetryMenu_Select(PlayerInput* in) {
    // New records come before both choices, so the name entry opens even when "TRY AGAIN" is lit.
    if (gNewRecordsPending) {
        Game_SetNextMode(kModeNameEntry, 1);
    } else if (in->cursor == 0) {
        // A retry starts the cup over from its first race, not from the one that was lost. The
        // track is checked before anything is changed, and a cup without a usable first race goes
        // to the title.
        s32 track = Cup_RaceTrack(Cup(), 0);
        if (track >= 0) {
            Game_RequestScene(kSceneRace);
            Game_SetNextMode(kModeCourseIntro, 1);
            gRaceSetupTrack = track;
            Cup_Begin(Cup());
        } else {
            ToTitle();
        }
    } else {
        ToTitle();
    }
    in->cursor = 0;
    return 1;
}

void Podium_Init(void) {
    Ui* ui = gUi;
    Ui_ResetScreen(70388, 70389);
    gCarPreviews[0] = CarObj_Create(gRaceSetupCars[0], 0);
    // The place is the row player 0 holds in the results table, so this relies on the rows the
    // circuit table left, ordered by cup total. No row for player 0 leaves p at -1 and the podium
    // without label, props or line.
    s32 p = -1;
    for (s32 r = 0; r < kResultRowCount && p < 0; r++)
        if (gResultRows[r].player == 0) p = r;
    bool onPodium = p >= 0 && p < kPodiumPlaces;
    if (!onPodium) Port_Log("results: podium place %d is not 0-2; no label, prop or line", p);
    s32 cup = Cup();
    bool validCup = cup >= 0 && cup < 4;
    if (onPodium) Ui_AddElement(ui, kUiKindBg, kPodiumLabel[p]);
    Screen_PrintRowText(0, validCup ? kCupNames[cup] : "");
    gMenuItemCount = 0;
    // Cleared before the early return below, because Podium_Continue unlists whatever these
    // pointers hold.
    gPodiumObject = nullptr;
    gPodiumObject2 = nullptr;
    if (!onPodium || !validCup) return;

    // A scratch record used for both props: the position words are filled once and only kind and
    // model change for the second. It is freed right after, so a prop must not keep a pointer to
    // it.
    SpawnEntry* rec = static_cast<SpawnEntry*>(Mem_Alloc(sizeof(SpawnEntry)));
    if (rec) {
        rec->kind = kPodiumKind;
        rec->modelId = kPodiumModel[p];
        f32 w[6] = {kPodiumPos[cup][0], kPodiumPos[cup][1], kPodiumPos[cup][2], kPodiumSpawnWords[0],
                    kPodiumSpawnWords[1], kPodiumSpawnWords[2]};
        // The words carry the bits of the floats, not their rounded values: -90.0f is stored as
        // 0xC2B40000.
        for (s32 i = 0; i < 6; i++) rec->words[i] = std::bit_cast<u32>(w[i]);
        gPodiumObject = AddProp(rec);
        if (kPodiumSecondModel[cup] != 0) {
            rec->kind = kPodiumSecondKind;
            rec->modelId = kPodiumSecondModel[cup];
            gPodiumObject2 = AddProp(rec);
        }
        Mem_Free(rec);
    } else {
        Port_Log("results: no memory for the podium's spawn record");
    }
    Msg_Queue(kPodiumLine[p], 0, 1, 0);
}

u8 Podium_Continue(PlayerInput* in) {
    // Taking a prop off the object list frees it (the track objects' remove
    // handler): its pointer goes too, or the next menu's Cars_FreeObjects
    // would free it a second time.
    Unlist(gPodiumObject);
    Unlist(gPodiumObject2);
    gPodiumObject = nullptr;
    gPodiumObject2 = nullptr;
    CarPreview* car = gCarPreviews[0];
    if (car) {
        // Unlike the props, the preview is freed by its own call after it leaves the list.
        Unlist(car);
        CarObj_Free(car);
        gCarPreviews[0] = nullptr;
    }
    in->cursor = 0;
    // The order sets which screen comes first when several are due: unlocked car, name entry,
    // save, credits, title. The flags not handled here stay set for the screens that follow.
    if (gCarUnlocked) {
        Game_SetNextMode(kModeCarUnlock, 1);
    } else if (gNewRecordsPending) {
        Game_SetNextMode(kModeNameEntry, 1);
    } else if (gSaveDue) {
        // File number -1 means there is no file to save to, so the save is passed over and the
        // credits or the title follow directly.
        if (gSaveFileNo == -1) {
            if (gCreditsPending)
                Game_SetNextMode(kModeCredits, 1);
            else
                ToTitle();
        } else {
            gPakLoadRequest = 0;
            gPakSaveRequest = 1;
            s32 error = 0;
            bool found = Pak_Open(&error) != 0;
            // The saving screen opens only when the pak was found and its error check returned 1;
            // any other outcome goes to the no-pak screen.
            Game_SetNextMode(found && Pak_HandleError(error) == 1 ? s16(kModePakBusy) : s16(kModeNoPak), 1);
        }
    } else if (gCreditsPending) {
        in->cursor = -1;
        Game_SetNextMode(kModeCredits, 1);
    } else {
        ToTitle();
    }
    return 1;
}
