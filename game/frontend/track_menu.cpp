// The track menu (see track_menu.h). The list and every index into it are
// checked: a cup list or a track word from the cart that names no track is
// skipped, never read past, and every read of gTrackList stays below its
// count.
#include "game/frontend/track_menu.h"

#include "game/frontend/hud.h"

#include <bit>
#include <cstdio>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/car_select.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/res.h"

namespace {

// Nanoseconds, so 0.3 s. The four input handlers restart the timer first thing, so a press that is
// then refused opens the gate just as an accepted one does.
constexpr u64 kGate = 300000000;
constexpr s32 kTracks = 12;
constexpr s32 kArenas = 4;
constexpr s32 kGameCup = 0, kGameSingle = 1, kGameTimeTrial = 2, kGameMulti = 3;
constexpr s32 kSubBombTag = 1, kSubTeam = 2, kSubCircuit = 3;
// Indexed by the box kind that gTrackRecordsBox holds.
constexpr s32 kBoxIds[3] = {180, 63, 181};
constexpr s32 kRecordsStyle = 70140;
constexpr s32 kBgLock = 5, kBgPrevArrow = 159, kBgNextArrow = 160;
constexpr s32 kPictureId = 302, kNameId = 303;

bool IsTrack(s32 t) { return t >= 0 && t < kTracks; }
bool Multi() { return gRaceSetupGameType == kGameMulti; }
bool TeamGame() { return Multi() && gRaceSetupSubType == kSubTeam; }

// Takes n rather than gTrackListCount because it runs while the list is being built, before the
// count is stored.
bool Listed(s32 track, s32 n) {
    for (s32 i = 0; i < n; i++)
        if (gTrackList[i] == track) return true;
    return false;
}

// Appends the tracks the filter keeps, each once, while there is room.
template <typename Keep>
void Take(const CupEntry* list, s32 from, s32 to, Keep keep, s32* n) {
    for (s32 i = from; i < to && *n < kTrackListMax; i++) {
        s32 t = list[i].track;
        // IsTrack must come first: a track word of -1 would pass the arena filter t < kArenas and
        // then index the per-track arrays.
        if (!IsTrack(t) || !keep(t) || Listed(t, *n)) continue;
        gTrackList[(*n)++] = t;
    }
}

// Lists the cup's own races first, then fills up from kTrackOrder starting at position count. A
// cup of 5 races is followed by positions 5 to 11 of that order, less the tracks already listed.
// When the cup is refused, count stays 0 and the whole general order is used.
template <typename Keep>
void Build(s32 cup, Keep keep) {
    s32 count = 0, n = 0;
    const CupEntry* list = Cup_CheckedList(cup, &count);
    if (list) Take(list, 0, count, keep, &n);
    // A cup of more than 11 races takes nothing from the general order.
    if (count <= 11) Take(kTrackOrder, count, kTracks, keep, &n);
    gTrackListCount = n;
}

// Position of the track in the finished list, -1 when it is not offered. The list holds a track
// once at most, so the first match is the only one.
s32 IndexOf(s32 track) {
    for (s32 i = 0; i < gTrackListCount && i < kTrackListMax; i++)
        if (gTrackList[i] == track) return i;
    return -1;
}

// The list entry under the cursor, or -1 when the cursor is off the list.
s32 EntryAt(s32 cursor) {
    s32 n = gTrackListCount < kTrackListMax ? gTrackListCount : kTrackListMax;
    return cursor >= 0 && cursor < n ? gTrackList[cursor] : -1;
}

// The range test guards the array read, so the -1 that EntryAt gives for a cursor off the list
// simply counts as not enabled.
bool Enabled(s32 track) { return IsTrack(track) && gCupTrackEnabled[track] != 0; }

// The template with the element id, texture record and placement of one of
// the two pictures. Field by field: each cart value converts as it is read.
UiElemDesc PictureDesc(const u32 place[4], s32 res) {
    UiElemDesc d = Results_ReadDesc(kTrackPicTemplate);
    d.id = s32(place[0]);
    d.texId = res;
    d.texRecord = s32(place[1]);
    // The last two words are the bit patterns of floats, not integers: 0x42C80000 means 100.0,
    // while a plain conversion would give 1120403456.
    d.x = std::bit_cast<f32>(u32(place[2]));
    d.y = std::bit_cast<f32>(u32(place[3]));
    return d;
}

// Bytes of a picture with 4 << siz bits per pixel; the final shift halves the product because siz
// 0 packs two pixels in a byte. 64 x 32 at siz 2 gives 2048 << 2 = 8192, halved to 4096.
// Dimensions or a siz out of range give 0, so no pixel is written to such a slot.
u32 SlotBytes(const BgImage& img) {
    if (img.width <= 0 || img.height <= 0 || img.siz < 0 || img.siz > 3) return 0;
    return (u32(img.width) * u32(img.height) << img.siz) >> 1;
}

// Replaces the pixels of the slot showing oldRes by those of newRes. The
// slot takes the new id even when the picture is refused, so that the
// screen reset (after Ui_RemapTextures) releases what was really loaded.
void SwapPicture(s32 oldRes, s32 newRes) {
    TexSlot* slot = Ui_FindTexSlot(gUi, oldRes);
    if (!slot) return;  // nothing shows the old picture: nothing to replace
    u8* pixels = slot->img.image;
    u32 room = SlotBytes(slot->img);
    u32 size = Res_GetSize(newRes);
    // The new pixels go into the buffer the old picture owns, and its width, height and format
    // stay as they are. Only the byte count is compared, so the load cannot run past the old
    // picture.
    if (pixels && size <= room) {
        Res_Load(newRes, pixels);
    } else {
        Port_Log("menus: picture %d of %u bytes does not fit the %u bytes of the one it replaces; not shown",
                 newRes, size, room);
        // Blanks the slot so that the old track's picture does not stay up under the new track.
        for (u32 i = 0; pixels && i < room; i++) pixels[i] = 0;
    }
    // The next swap finds this slot by the id stored here.
    slot->id = newRes;
}

void PlaceBg(s32 id, f32 x, f32 y) { Ui_SetElementPos(gUi, kUiKindBg, id, x, y); }

// Centers on x using the width of the text now in the row, so the row has to be printed first. A
// width of 41 around x 250 starts at 250 - 20 = 230.
void CenterText(s32 id, s32 row, s32 x, s32 y) {
    s32 w = Font_GetStringWidth(gSaveSlotText[row], kRecordsStyle);
    Ui_SetElementPos(gUi, kUiKindText, id, f32(x - w / 2), f32(y));
}

void PrintInt(s32 row, s32 v) {
    char line[16];
    snprintf(line, sizeof line, "%d", v);
    Screen_PrintRowText(row, line);
}


void ToMode(s16 mode) { Game_SetNextMode(mode, 1); }

}  // namespace

// Returns the race list only once its count and its whole address range have been checked;
// otherwise null, with *count at 0. The count is bounded before it is multiplied, so the byte size
// passed to the RAM check cannot overflow.
const CupEntry* Cup_CheckedList(s32 cup, s32* count) {
    *count = 0;
    if (cup < 0 || cup > 3) {
        Port_Log("menus: cup %d is not 0-3; its races are not listed", cup);
        return nullptr;
    }
    s32 n = gCupEntryCount[cup];
    u32 at = GamePtr<CupEntry>::toAddr(gCupEntries[cup]);
    if (n < 1 || n > kTrackListMax || !Ui_BytesInRam(at, u32(n) * sizeof(CupEntry))) {
        Port_Log("menus: cup %d names %d races at %08X; its races are not listed", cup, n, at);
        return nullptr;
    }
    *count = n;
    return gCupEntries[cup];
}

// Track of a cup's race, counted from 0, or -1 when the cup, the race or the track is out of
// range. The checked list vouches for its memory only, so the track word needs its own test.
s32 Cup_RaceTrack(s32 cup, s32 race) {
    s32 count = 0;
    const CupEntry* list = Cup_CheckedList(cup, &count);
    if (!list) return -1;
    if (race < 0 || race >= count) {
        Port_Log("menus: race %d of cup %d is not one of its %d races", race, cup, count);
        return -1;
    }
    s32 t = list[race].track;
    if (!IsTrack(t)) {
        Port_Log("menus: race %d of cup %d names track %d, not 0-11", race, cup, t);
        return -1;
    }
    return t;
}

// Time trial and the multiplayer circuit game offer circuits, the other multiplayer games arenas,
// and cup and single races both. Locked tracks are listed too; Enabled is applied later, when a
// track is shown or confirmed.
void Menu_BuildIdList(void) {
    switch (gRaceSetupGameType) {
    case kGameTimeTrial:
        Build(gSaveBlock.unlockedCup, [](s32 t) { return t >= kArenas; });
        break;
    case kGameMulti:
        if (gRaceSetupSubType == kSubCircuit)
            Build(gRaceSetupCup, [](s32 t) { return t >= kArenas; });
        else
            Build(gRaceSetupCup, [](s32 t) { return t < kArenas; });
        break;
    default:
        Build(gRaceSetupCup, [](s32) { return true; });
        break;
    }
}

void TrackMenu_Show(void) {
    Ui* ui = gUi;
    Ui_ResetScreen(kTrackMenuLayoutA, kTrackMenuLayoutB);
    Menu_BuildIdList();
    // A set-up track the list does not offer becomes its first entry.
    s32 at = IndexOf(gRaceSetupTrack);
    if (at < 0) {
        at = 0;
        if (gTrackListCount > 0) gRaceSetupTrack = gTrackList[0];
    }
    // All slots start on the same entry, the one whose pictures are loaded below. Menu_Prev and
    // Menu_Next rely on this match: they pass the entry under the cursor as the picture to
    // replace.
    for (PlayerSlot& s : gPlayerSlots) s.input.cursor = at;
    s32 track = gRaceSetupTrack;
    Ui_AddElement(ui, kUiKindBg, 63);
    Ui_AddElement(ui, kUiKindBg, 157);
    UiElemDesc pic = PictureDesc(kTrackPicPlace, kTrackPictureBase + track);
    Ui_AddSpriteElement(ui, &pic);
    Ui_AddElement(ui, kUiKindBg, kPictureId);
    UiElemDesc name = PictureDesc(kTrackNamePlace, kTrackNameBase + track);
    Ui_AddSpriteElement(ui, &name);
    Ui_AddElement(ui, kUiKindBg, kNameId);
    gTrackPicTrack = track;
    gMenuItemCount = gTrackListCount;
    Ui_AddElement(ui, kTrackMenuExtraKind, kTrackMenuExtraId);
    Ui_AddElement(ui, kUiKindBg, kBgPrevArrow);
    Ui_AddElement(ui, kUiKindBg, kBgNextArrow);
    for (s32 id = 378; id <= 380; id++) Ui_AddElement(ui, kUiKindText, id);
    // -1 because the pictures just added already show this track; only the records, lock and
    // arrows need setting.
    TrackMenu_Highlight(-1, track);
    Cars_FreeObjects();
}

void TrackMenu_Highlight(s32 prev, s32 track) {
    Ui* ui = gUi;
    if (prev != -1) {
        SwapPicture(kTrackPictureBase + prev, kTrackPictureBase + track);
        SwapPicture(kTrackNameBase + prev, kTrackNameBase + track);
    }
    // A team game shows its own box whatever the track is.
    s32 kind = TeamGame() ? kBoxTeam : track >= kArenas ? kBoxCircuit : kBoxArena;
    if (kind != gTrackRecordsBox) {
        s32 old = gTrackRecordsBox;
        if (old >= 0 && old <= 2) Ui_RemoveElement(ui, kBoxIds[old]);
        Ui_PushElementFront(ui, kUiKindBg, kBoxIds[kind]);
        gTrackRecordsBox = kind;
    }
    // Has to precede CenterText, which measures the printed rows.
    TrackMenu_FormatRecords(track);
    if (kind == kBoxArena) {
        CenterText(378, 0, 250, 164);
    } else {
        CenterText(378, 0, 250, 134);
        if (kind == kBoxTeam) {
            CenterText(379, 1, 250, 164);
            CenterText(380, 2, 250, 196);
        }
    }
    // An enabled track has its lock picture parked far off screen instead of removed.
    PlaceBg(kBgLock, Enabled(track) ? -1000.0f : 68.0f, 103.0f);
    s32 at = IndexOf(track);
    // With a single entry both are true and both arrows are parked at x -20. A track not in the
    // list gives -1, which leaves both arrows in place.
    bool first = at == 0, last = at >= 0 && at == gTrackListCount - 1;
    if (first) PlaceBg(kBgPrevArrow, -20.0f, 73.0f);
    if (last) PlaceBg(kBgNextArrow, -20.0f, 73.0f);
    if (!first) PlaceBg(kBgPrevArrow, 197.0f, 73.0f);
    if (!last) PlaceBg(kBgNextArrow, 289.0f, 73.0f);
}

// Fills the three text rows. The multiplayer records do not depend on the track and are handled
// before its range check; the multiplayer circuit game falls through to the track's own records.
// Unused rows are emptied, or they would keep the text of the track shown before.
void TrackMenu_FormatRecords(s32 track) {
    const SaveBlock& save = gSaveBlock;
    if (Multi() && gRaceSetupSubType == kSubBombTag) {
        PrintInt(0, save.overall[0].value);
        Screen_PrintRowText(1, "");
        Screen_PrintRowText(2, "");
        return;
    }
    if (TeamGame()) {
        for (s32 r = 0; r < 3; r++) PrintInt(r, save.overall[r + 1].value);
        return;
    }
    if (!IsTrack(track)) {
        for (s32 r = 0; r < 3; r++) Screen_PrintRowText(r, "");
        return;
    }
    const TrackRecord& rec = save.tracks[track];
    PrintInt(0, rec.bestScore);
    if (track < kArenas) {
        Screen_PrintRowText(1, "");
        Screen_PrintRowText(2, "");
        return;
    }
    Screen_PrintRowTime(1, rec.bestLap);
    Screen_PrintRowTime(2, rec.bestRace);
}

u8 Menu_Prev(PlayerInput* in) {
    Timer_Start(in, kGate);
    s32 c = in->cursor;
    // The list does not wrap: at cursor 0, EntryAt(-1) is -1 and nothing moves.
    if (EntryAt(c) < 0 || EntryAt(c - 1) < 0) return 0;
    TrackMenu_Highlight(gTrackList[c], gTrackList[c - 1]);
    in->cursor = c - 1;
    return 1;
}

u8 Menu_Next(PlayerInput* in) {
    Timer_Start(in, kGate);
    s32 c = in->cursor;
    // On the last entry c + 1 equals the count, so EntryAt gives -1 and the cursor stays.
    if (EntryAt(c) < 0 || EntryAt(c + 1) < 0) return 0;
    TrackMenu_Highlight(gTrackList[c], gTrackList[c + 1]);
    in->cursor = c + 1;
    return 1;
}

u8 Menu_ConfirmTrackSelect(PlayerInput* in) {
    Timer_Start(in, kGate);
    s32 track = EntryAt(in->cursor);
    if (!Enabled(track)) return 0;  // locked (or off the list): no click
    gRaceSetupTrack = track;
    gCarSelectConfirmCount = 0;
    gMenuItemCount = kCarTypes;
    s32 players = gRaceSetupPlayers;
    s32* cars = gRaceSetupCars;
    if (players <= 1) {
        in->cursor = cars[0];
    } else if (TeamGame() && players == 4) {
        // Players 1 and 2 drive one car, players 3 and 4 another.
        for (PlayerSlot& s : gPlayerSlots) s.input.syncKind = kSyncTeammate;
        s32 a = cars[0];
        s32 b = cars[2];
        // The teams must not share a car. If both ask for car 3, the second gets 4; the last car
        // wraps to 0, and a negative id becomes 0.
        if (b == a) b = b >= 0 ? (b + 1) % kCarTypes : 0;
        const s32 team[4] = {a, a, b, b};
        for (s32 i = 0; i < 4; i++) {
            cars[i] = team[i];
            gPlayerSlots[i].input.cursor = team[i];
            gCarSelectConfirmed[i] = 0;
        }
    } else {
        s32 n = players < 4 ? players : 4;
        for (s32 i = 0; i < n; i++) {
            PlayerInput& p = gPlayerSlots[i].input;
            p.syncKind = kSyncNone;
            // Cars 5, 5, 6 become 5, 6, 7: player 2 moves on to 6, and player 3 then finds 6
            // taken. This works because each settled car is written back to cars before the next
            // player is placed.
            s32 car = cars[i];
            // Players are placed in order, each on a car no earlier player
            // holds, so the later of two players on one car moves on. At
            // most three hold a car: this ends within four steps.
            for (bool taken = true; taken;) {
                taken = false;
                for (s32 j = 0; j < i; j++)
                    if (cars[j] == car) taken = true;
                if (taken) car = car >= 0 ? (car + 1) % kCarTypes : 0;
            }
            p.cursor = car;
            cars[i] = car;
            gCarSelectConfirmed[i] = 0;
        }
    }
    Ui_RemapTextures();
    ToMode(kModeCarSelect);
    // TrackMenu_Show does not set this itself, so both ways out put it back for the next entry,
    // where TrackMenu_Highlight uses it to decide which box to remove.
    gTrackRecordsBox = kBoxCircuit;
    return 1;
}

u8 TrackMenu_Back(PlayerInput* in) {
    Timer_Start(in, kGate);
    s32 cursor = 0;
    // Each game type returns to the menu it came through, with the cursor on the choice made
    // there: the cup, the game type or the multiplayer game.
    switch (gRaceSetupGameType) {
    case kGameCup:
    case kGameSingle:
        ToMode(20);
        cursor = gRaceSetupCup;
        break;
    case kGameTimeTrial:
        ToMode(19);
        cursor = gRaceSetupGameType;
        break;
    default:
        ToMode(21);
        cursor = gRaceSetupSubType;
        break;
    }
    // Read before the cursor is overwritten below, so the menu can reopen on the track last shown,
    // even a locked one.
    s32 shown = EntryAt(in->cursor);
    if (shown >= 0) gRaceSetupTrack = shown;
    Ui_RemapTextures();
    gTrackRecordsBox = kBoxCircuit;
    in->cursor = cursor;
    return 1;
}
