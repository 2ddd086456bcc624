// The Controller Pak screens (see pak_screens.h). Every decision about a pak
// result goes through Pak_HandleError, which requests the screen of the
// error; a handler falls back to its own next screen only when no mode is
// pending.
#include "game/frontend/pak_screens.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/car_select.h"
#include "game/frontend/hud.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"

namespace {

// Builds the menu screens for memory pak states, reads the player's choices and asks for the next
// mode. An enter handler resets the UI, writes its strings into the shared rows of gSaveSlotText,
// adds the text elements that show them and sets the item count. Button and tick handlers then
// work from the cursor in PlayerInput, open the pak again before they touch it, and leave through
// ToMode or ToScene. gPakLoadRequest and gPakSaveRequest carry the purpose of the visit from
// screen to screen, so a handler that ends the visit has to clear them.
constexpr s32 kRowChars = kSaveSlotRowBytes - 1;
constexpr s32 kLitQ = 70132, kNormalQ = 70136, kNormalNewPak = 70134;
constexpr s32 kLitList = 70142, kNormalList = 70144;
constexpr u64 kGate250 = 250000000, kGate300 = 300000000;
constexpr u64 kBusyActNs = 1000000000, kBusyLeaveNs = 3000000000;
constexpr s32 kNotes = 16;
// Text element 378 + r shows row r, so the 33 rows of the pak manager take ids 378 to 410.
constexpr s32 kTextFirst = 378;

u64 SceneNs() { return Time_Get(&gGame->sceneClock); }
// A request counts as pending when gNextMode differs from the current mode, so asking for the mode
// that already runs does not show up here.
bool Pending() { return gNextMode != gGame->mode; }

u32 RowAddr(s32 r) { return GamePtr<char>::toAddr(gSaveSlotText[r]); }

// Cuts s to what fits and always ends the row with a zero; a row number out of range is ignored. s
// must not be null, which Screen_PrintRowText sees to for its callers.
void PrintHost(s32 r, const char* s) {
    if (r < 0 || r >= kSaveSlotRows) return;
    char* row = gSaveSlotText[r];
    s32 i = 0;
    for (; i < kRowChars && s[i]; i++) row[i] = s[i];
    row[i] = 0;
}

void Texts(s32 first, s32 last) {
    for (s32 id = first; id <= last; id++) Ui_AddElement(gUi, kUiKindText, id);
}
void ShowBg(s32 id) { Ui_AddElement(gUi, kUiKindBg, id); }

void CursorsZero() {
    for (PlayerSlot& s : gPlayerSlots) s.input.cursor = 0;
}

void Screen(s32 a, s32 b, s32 items) {
    Ui_ResetScreen(a, b);
    gMenuItemCount = items;
}

// The normal colour is set before the lit one, so when both addresses name the same row it ends up
// lit.
void Light(u32 rowLit, u32 rowNormal, s32 lit, s32 normal) {
    Ui_SetElementColor(Ui_LookupTextId(rowNormal), normal);
    Ui_SetElementColor(Ui_LookupTextId(rowLit), lit);
}

void ToMode(s16 mode) { Game_SetNextMode(mode, 1); }
void ToScene(s16 scene, s16 mode) {
    Game_RequestScene(scene);
    Game_SetNextMode(mode, 1);
}
// After the pak work: the credits when due, else the title over the attract race.
void ToTitleOrCredits(PlayerInput* in) {
    if (gCreditsPending)
        ToMode(kModeCredits);
    else
        ToScene(kSceneRace, kModeTitleScreen);
    in->cursor = 0;
}
void ClearRequests() {
    gPakLoadRequest = 0;
    gPakSaveRequest = 0;
}
// The screen after the note was found: loading, saving or none asked.
void AfterFound() {
    if (gPakLoadRequest)
        ToMode(kModeNoteFound);
    else if (gPakSaveRequest)
        ToMode(kModePakBusy);
    else
        ToMode(kModeNoPak);
}

// An input without an owner counts as player one.
bool IsPlayerOne(PlayerInput* in) {
    PlayerSlot* s = in->owner;
    return !s || s->padIndex == 0;
}

// Two-item questions: the cursor swaps between 0 and 1; items' rows given.
u8 Toggle(PlayerInput* in, u32 row0, u32 row1, s32 lit, s32 normal, u64 gate) {
    in->cursor = in->cursor ? 0 : 1;
    if (in->cursor)
        Light(row1, row0, lit, normal);
    else
        Light(row0, row1, lit, normal);
    Timer_Start(in, gate);
    return 1;
}

// Three-item menus with wrap-around; the items' rows given.
u8 Move3(PlayerInput* in, const u32 rows[3], s32 dir, s32 lit, s32 normal) {
    s32 old = in->cursor;
    // Without a valid item count the menu is taken to have three items. Stepping up from 0 gives
    // -1 and lands on 2; stepping down from 2 gives 3 and lands on 0.
    s32 count = gMenuItemCount > 0 ? gMenuItemCount : 3;
    s32 now = old + dir;
    if (now < 0) now = 2;
    if (now > count - 1) now = 0;
    // A cursor left over from another screen could lie outside rows[], so it is brought into range
    // before it serves as an index.
    if (old < 0 || old > 2) old = 0;
    in->cursor = now;
    Light(rows[now], rows[old], lit, normal);
    Timer_Start(in, kGate250);
    return 1;
}

// A file size of 0 marks a free entry; Save_DeleteSlot relies on this when it zeroes a slot.
bool Used(s32 i) { return gSaveSlots[i].file_size != 0; }
s32 UsedCount() {
    s32 n = 0;
    for (s32 i = 0; i < kNotes; i++) n += Used(i);
    return n;
}

// Each note has two rows, the name in row i and the size in row 16 + i, and both change colour
// together. A negative dim means that no note was lit before. Dimming comes first, so a note that
// is both old and new stays lit.
void LightNote(s32 lit, s32 dim) {
    if (dim >= 0) {
        Ui_SetElementColor(Ui_LookupTextId(RowAddr(dim)), kNormalList);
        Ui_SetElementColor(Ui_LookupTextId(RowAddr(16 + dim)), kNormalList);
    }
    Ui_SetElementColor(Ui_LookupTextId(RowAddr(lit)), kLitList);
    Ui_SetElementColor(Ui_LookupTextId(RowAddr(16 + lit)), kLitList);
}

u8 StepNote(PlayerInput* in, s32 dir) {
    // With fewer than two notes there is nowhere to go, so the press is reported as unused and no
    // timer starts.
    if (UsedCount() < 2) return 0;
    Timer_Start(in, kGate250);
    s32 old = in->cursor;
    s32 i = old;
    for (s32 k = 0; k < kNotes; k++) {
        // Adding kNotes keeps the remainder from going negative: from note 0 with dir -1 this
        // gives 15 % 16 = 15. Free entries are skipped, and the loop ends after at most one full
        // round.
        i = (i + dir + kNotes) % kNotes;
        if (Used(i)) break;
    }
    in->cursor = i;
    LightNote(i, old);
    return 1;
}

}  // namespace

void Screen_PrintRow(s32 r, u32 addr) {
    if (r < 0 || r >= kSaveSlotRows) return;
    // The address is read directly as a pointer below, so it has to pass this test first; a bad
    // one empties the row instead of leaving the old text.
    if (!Ui_StringInRam(addr)) {
        gSaveSlotText[r][0] = 0;
        return;
    }
    PrintHost(r, reinterpret_cast<const char*>(uintptr_t(addr)));
}

void Screen_PrintRowText(s32 r, const char* text) { PrintHost(r, text ? text : ""); }

void Screen_PrintRowTime(s32 r, u64 ns) {
    char text[kSaveSlotRowBytes];
    // Starts as an empty string, and the last byte is forced to zero after formatting, so the row
    // copy finds an end in either case.
    text[0] = 0;
    Time_Format(Time_Split(ns), text, 8);
    text[kSaveSlotRowBytes - 1] = 0;
    Screen_PrintRowText(r, text);
}

void Screen_PrintRowInt(s32 r, u32 fmtAddr, s32 value) {
    if (r < 0 || r >= kSaveSlotRows) return;
    char line[kSaveSlotRowBytes];
    line[0] = 0;
    if (Ui_StringInRam(fmtAddr)) {
        char fmt[kSaveSlotRowBytes];
        // The row itself serves as a bounded buffer: PrintHost cuts the cart format to row length,
        // and the copy in fmt is then used for formatting. The result replaces it in the row at
        // the end. With a bad format address, line stays empty and so does the row.
        PrintHost(r, reinterpret_cast<const char*>(uintptr_t(fmtAddr)));
        for (s32 i = 0; i < kSaveSlotRowBytes; i++) fmt[i] = gSaveSlotText[r][i];
        Fmt_Format(line, sizeof line, "d", fmt, value);
    }
    PrintHost(r, line);
}

// ---- mode 3, the pak manager

void PakMenu_BuildSlotList(void) {
    s32 code = 0;
    u8 present = Pak_Open(&code);
    // A pak without the game's own note is fine here, since the manager lists every note on it.
    // Other errors lead back to the logo before the slot list is read.
    if (present && code != 0 && code != kPakNoNote) {
        ToScene(kSceneStartup, kModeLogo);
        return;
    }
    Pak_RefreshSaveSlots();
    gPakManagerWanted = 0;
    Ui_ResetScreen(70340, 70341);
    ShowBg(1);
    s32 used = 0;
    for (s32 i = 0; i < kNotes; i++) {
        char name[17], ext[5];
        Text_MapChars2(gSaveSlots[i].game_name, reinterpret_cast<u8*>(name), 16);
        Text_MapChars2(gSaveSlots[i].ext_name, reinterpret_cast<u8*>(ext), 4);
        // The mapped characters are ended by hand, hence the one extra byte in each buffer.
        name[16] = ext[4] = 0;
        // The first character decides for the whole name, before any of it
        // is rewritten: a leading space dashes all sixteen.
        const bool spaceFirst = name[0] == ' ';
        bool blank = true;
        for (s32 k = 0; k < 16; k++) {
            if (spaceFirst)
                name[k] = '-';
            else if (name[k] == '\\')
                name[k] = ' ';
            if (name[k] != ' ') blank = false;
        }
        // A name made up of backslashes has turned into spaces by now and counts as empty, while
        // one that began with a space has turned into dashes and is listed.
        if (blank) {
            PrintHost(i, "EMPTY");
            PrintHost(16 + i, " ");
            continue;
        }
        bool extBlank = true;
        for (s32 k = 0; k < 4; k++) {
            if (ext[k] == '\\') ext[k] = ' ';
            if (ext[k] != ' ') extBlank = false;
        }
        char row[kSaveSlotRowBytes];
        s32 n = 0;
        for (s32 k = 0; k < 16; k++) row[n++] = name[k];
        row[n] = 0;
        // Name, separator and extension take 16 + 3 + 4 = 23 characters, which leaves room for the
        // tail from the cart; the bound on n still protects the row if that string is long.
        if (!extBlank) {
            const char* tail = Ui_StringInRam(0x800B9DF8u) ? reinterpret_cast<const char*>(uintptr_t(0x800B9DF8u)) : "";
            for (const char* p = " - "; *p && n < kRowChars; p++) row[n++] = *p;
            for (s32 k = 0; k < 4 && n < kRowChars; k++) row[n++] = ext[k];
            for (const char* p = tail; *p && n < kRowChars; p++) row[n++] = *p;
            row[n] = 0;
        }
        PrintHost(i, row);
        // Sizes are shown in pak pages of 256 bytes, so a note of 1280 bytes prints as 5.
        Screen_PrintRowInt(16 + i, 0x800B9E00u, s32(gSaveSlots[i].file_size / 256));
        used++;
    }
    Texts(kTextFirst, kTextFirst + 32);
    s32 first = -1;
    for (s32 i = 0; i < kNotes; i++)
        if (Used(i) && first < 0) first = i;
    // All 32 name and size rows get the normal colour first; lighting the first used note has to
    // come after this or it would be undone. The cursor is placed on the same note, since StepNote
    // dims whatever the cursor points at.
    for (s32 r = 0; r < 32; r++) Ui_SetElementColor(Ui_LookupTextId(RowAddr(r)), kNormalList);
    if (first >= 0) {
        LightNote(first, -1);
        gPlayerSlots[0].input.cursor = first;
    }
    Screen_PrintRowInt(32, 0x800B9E00u, gPakFreeBytes / 256);
    gMenuItemCount = used;
}

u8 SaveMenu_PrevSlot(PlayerInput* in) { return StepNote(in, -1); }
u8 SaveMenu_NextSlot(PlayerInput* in) { return StepNote(in, 1); }

// The cursor is left alone on purpose of the next screen: Save_DeleteSlot reads the note number
// from it.
u8 SaveMenu_Select(PlayerInput*) {
    if (UsedCount() == 0) return 0;
    ToMode(kModeDeleteNote);
    return 1;
}

u8 Pak_ManagerExit(PlayerInput*) {
    ToScene(kSceneStartup, kModeLogo);
    return 1;
}

// ---- mode 4, delete a note

void SaveMenu_InitDelete(void) {
    ShowBg(2);
    // The answer starts as no, so selecting at once deletes nothing and returns to the manager.
    gDeleteConfirmed = 0;
}

u8 SaveMenu_ToggleDelete(PlayerInput* in) {
    if (!gDeleteConfirmed) {
        ShowBg(3);
        gDeleteConfirmed = 1;
    } else {
        Ui_RemoveElement(gUi, 3);
        gDeleteConfirmed = 0;
    }
    Timer_Start(in, kGate250);
    return 1;
}

u8 Save_DeleteSlot(PlayerInput* in) {
    if (gDeleteConfirmed) {
        s32 code = 0;
        // The pak may have been pulled or swapped while the question was up, so it is opened again
        // before anything is deleted.
        u8 present = Pak_Open(&code);
        s32 note = in->cursor;
        if (!present || (code != 0 && code != kPakNoNote)) {
            ToScene(kSceneStartup, kModeLogo);
        } else if (note >= 0 && note < kNotes) {
            // Pads and pak share one serial bus on the console, so the delete stands between
            // collecting the pad read and starting the next one. Keep these three calls in this
            // order.
            Cont_ReadAll();
            Pak_DeleteNote(0, &gSaveSlots[note]);
            Pad_StartRead();
            u8* p = reinterpret_cast<u8*>(&gSaveSlots[note]);
            for (u32 k = 0; k < sizeof(OSPfsState); k++) p[k] = 0;
            // The player chose to delete: nothing is refused any longer.
            Save_AllowOverwrite();
        }
    }
    // Covers the answer no as well as a finished delete; after a pak error the logo is already
    // pending and stays.
    if (!Pending()) ToMode(kModePakManager);
    return 1;
}

// ---- mode 5, the check after the logos

u8 Pak_CheckAfterLogos(PlayerInput*) {
    if (gGame->kind != kSceneMenus) Game_RequestScene(kSceneMenus);
    s32 code = 0;
    u8 present = Pak_Open(&code);
    if (!present) {
        ToMode(kModeNoPak);
    } else if (!Pak_HandleError(code)) {
        if (!Pending()) ToMode(kModeNoPak);
        if (gPakManagerWanted) {
            ToMode(kModePakManager);
            gPakManagerWanted = 0;
        }
    } else if (gPakManagerWanted) {
        ToMode(kModePakManager);
        gPakManagerWanted = 0;
    } else {
        AfterFound();
    }
    return 1;
}

// ---- mode 6, no Controller Pak

void PakMenu_NoPak(void) {
    Screen(70342, 70343, 0);
    ShowBg(34), ShowBg(33), ShowBg(304);
    Screen_PrintRow(0, 0x800B9E04u);
    Screen_PrintRow(1, 0x800B9E20u);
    Screen_PrintRow(2, gPakLoadRequest ? 0x800B9E40u : 0x800B9E54u);
    // Comes after the row above on purpose of its text, which depends on the request as it was on
    // entry. With neither request set, the visit becomes a load, so AfterFound goes on to the note
    // question once a pak turns up.
    if (!gPakLoadRequest && !gPakSaveRequest) gPakLoadRequest = 1;
    Texts(378, 380);
}

u8 PakMenu_NoPakTick(PlayerInput*) {
    // Spaces out the pak accesses: after a failed try the delay is 5, so five ticks count it down
    // and the sixth opens the pak again.
    if (gNoPakPollDelay > 0) {
        gNoPakPollDelay--;
        return 0;
    }
    s32 code = 0;
    u8 present = Pak_Open(&code);
    if (!present || !Pak_HandleError(code)) {
        gNoPakPollDelay = 5;
        return 0;
    }
    AfterFound();
    return 1;
}

// Pressing the button probes at once, whatever the poll delay says, and then restarts the delay.
// No pak means going on to the no-save question; a pak with an error goes there too, unless
// Pak_HandleError has asked for a screen.
u8 PakMenu_NoPakSelect(PlayerInput* in) {
    s32 code = 0;
    u8 present = Pak_Open(&code);
    if (!present) {
        ToMode(kModeNoSave);
        in->cursor = 0;
    } else if (Pak_HandleError(code)) {
        AfterFound();
    } else if (!Pending()) {
        ToMode(kModeNoSave);
        in->cursor = 0;
    }
    gNoPakPollDelay = 5;
    return 1;
}

// ---- mode 7, no note: create one?

void PakMenu_NoNote(void) {
    Screen(71038, 71039, 2);
    ShowBg(34), ShowBg(33), ShowBg(311);
    Screen_PrintRow(0, 0x800B9E68u);
    Screen_PrintRow(1, 0x800B9E90u);
    Screen_PrintRow(2, 0x800B9EACu);
    Screen_PrintRow(3, 0x800B9EB0u);
    Texts(378, 381);
    CursorsZero();
}

u8 PakMenu_NoNoteToggle(PlayerInput* in) { return Toggle(in, RowAddr(2), RowAddr(3), kLitQ, kNormalQ, kGate300); }

u8 PakMenu_NoNoteSelect(PlayerInput* in) {
    if (in->cursor == 1) {
        ToMode(kModeNoSave);
        in->cursor = 0;
    } else {
        s32 code = 0;
        Pak_Open(&code);
        // A note is created only if the pak in the slot still lacks one; a swapped pak gets its
        // own result handled instead.
        if (code == kPakNoNote) {
            Pak_SaveGame(&code);
            if (Pak_HandleError(code)) {
                ToScene(kSceneRace, kModeTitleScreen);
                in->cursor = 0;
            }
        } else {
            Pak_HandleError(code);
        }
        // Reached without a request when the pak gave no error screen. The no-pak screen then
        // looks at it afresh, and since the requests are cleared below, it does so as a load.
        if (!Pending()) {
            ToMode(kModeNoPak);
            in->cursor = 0;
        }
    }
    Timer_Start(in, kGate300);
    ClearRequests();
    return 1;
}

// ---- mode 8, continue without saving?

void PakMenu_NoSaveWarning(void) {
    // Taken once, since it decides the picture, the wording of row 1 and, when no request is set,
    // the place of that row's element 379.
    bool request = gPakLoadRequest || gPakSaveRequest;
    Screen(71040, 71041, 2);
    ShowBg(34), ShowBg(33);
    if (request) ShowBg(304);
    Screen_PrintRow(5, 0x800B9EB4u);
    Screen_PrintRow(0, 0x800B9ECCu);
    Screen_PrintRow(1, request ? 0x800B9F04u : 0x800B9F28u);
    Screen_PrintRow(2, 0x800B9EE8u);
    Screen_PrintRow(3, 0x800B9EB0u);
    Screen_PrintRow(4, 0x800B9EACu);
    Texts(378, 383);
    if (!request) Ui_SetElementPos(gUi, kUiKindText, 379, 81.0f, 120.0f);
}

u8 PakMenu_NoSaveToggle(PlayerInput* in) { return Toggle(in, RowAddr(3), RowAddr(4), kLitQ, kNormalQ, kGate300); }

u8 PakMenu_NoSaveSelect(PlayerInput* in) {
    if (in->cursor == 0) {
        ToMode(kModePakCheck);
    } else {
        s32 code = 0;
        if (Pak_Open(&code) && code == 0) ToMode(kModePakBusy);
        s16 next = gNextMode;
        // A pending create-note or pak-full screen would ask again what the player has just
        // declined, so it gives way to the title or credits. Another pending screen, such as the
        // busy screen requested above, is kept together with its load or save request.
        if (next == kModeCreateNote || next == kModePakFullScreen || !Pending()) {
            ToTitleOrCredits(in);
            ClearRequests();
        }
    }
    Timer_Start(in, kGate300);
    return 1;
}

// ---- mode 9, a note exists

void PakMenu_NoteExists(void) {
    Screen(71070, 71071, 3);
    ShowBg(34), ShowBg(33), ShowBg(304), ShowBg(311);
    Screen_PrintRow(0, 0x800B9F40u);
    Screen_PrintRow(1, 0x800B9F4Cu);
    Screen_PrintRow(2, 0x800B9F74u);
    Screen_PrintRow(3, 0x800B9F8Cu);
    Screen_PrintRow(4, 0x800B9FA4u);
    Texts(378, 382);
    CursorsZero();
}

namespace {
// Addresses of rows 2, 3 and 4 at 50 bytes a row, matching the three answers printed by
// PakMenu_NoteExists.
const u32 kNoteExistsRows[3] = {0x80123BC0u + 2 * 50, 0x80123BC0u + 3 * 50, 0x80123BC0u + 4 * 50};
}
u8 PakMenu_NoteExistsUp(PlayerInput* in) { return Move3(in, kNoteExistsRows, -1, kLitQ, kNormalQ); }
u8 PakMenu_NoteExistsDown(PlayerInput* in) { return Move3(in, kNoteExistsRows, 1, kLitQ, kNormalQ); }

u8 PakMenu_NoteExistsSelect(PlayerInput* in) {
    if (in->cursor == 0) {
        // The busy screen later chooses between loading and saving from gPakLoadRequest alone, so
        // the request is left as it is here.
        s32 code = 0;
        if (Pak_Open(&code) && code == 0)
            ToMode(kModePakBusy);
        else
            ToMode(kModePakCheck);
    } else if (in->cursor == 1) {
        ToMode(kModeOverwrite);
    } else {
        gSaveFileNo = -1;
        ToScene(kSceneRace, kModeTitleScreen);
    }
    in->cursor = 0;
    return 1;
}

// ---- mode 10, overwrite the note?

void PakMenu_ConfirmOverwrite(void) {
    Screen(71072, 71073, 2);
    ShowBg(34), ShowBg(33), ShowBg(311);
    Screen_PrintRow(0, 0x800B9FC0u);
    Screen_PrintRow(1, 0x800B9FE8u);
    Screen_PrintRow(2, 0x800BA014u);
    Screen_PrintRow(3, 0x800B9EB0u);
    Screen_PrintRow(4, 0x800B9EACu);
    Texts(378, 382);
    CursorsZero();
}

u8 PakMenu_OverwriteToggle(PlayerInput* in) { return Toggle(in, RowAddr(3), RowAddr(4), kLitQ, kNormalQ, kGate250); }

u8 PakMenu_OverwriteSelect(PlayerInput* in) {
    if (in->cursor == 0) {
        ToMode(kModeNoteFound);
        return 1;
    }
    s32 code = 0;
    if (Pak_Open(&code) && code == 0) {
        // The player confirmed: the note is written over even if it was refused.
        Save_AllowOverwrite();
        Pak_WriteSave(&code);
        if (code == 0) {
            ToScene(kSceneRace, kModeTitleScreen);
            in->cursor = 0;
            ClearRequests();
        }
    } else {
        ToMode(kModePakCheck);
    }
    return 1;
}

// ---- mode 11, loading or saving

void PakMenu_Busy(void) {
    // Without a load request this screen shows saving, and its tick writes the pak. Whoever
    // requests this mode must have the request set correctly beforehand.
    bool load = gPakLoadRequest != 0;
    Screen(71012, 71013, 0);
    Ui_AddSpriteElement(gUi, reinterpret_cast<const UiElemDesc*>(uintptr_t(load ? 0x800BA068u : 0x800BA0B0u)));
    ShowBg(load ? 177 : 178);
    ShowBg(305);
    Screen_PrintRow(0, 0x800BA0F8u);
    Screen_PrintRow(1, load ? 0x800BA114u : 0x800BA128u);
    Screen_PrintRow(2, 0x800BA13Cu);
    Texts(378, 380);
    gPakBusyStart = SceneNs();
}

u8 PakMenu_AutoSaveTick(PlayerInput* in) {
    // The update may run for several inputs; a single one does the pak work and the timing.
    if (!IsPlayerOne(in)) return 0;
    u64 now = SceneNs();
    // Times count from entry on the scene clock. Entered at 10 s, the pak is used on the first
    // tick after 11 s, so the message is on screen before the access, and the screen is left after
    // 13 s. The flag is set before the work so that it runs once.
    if (now > gPakBusyStart + kBusyActNs && !gPakBusyDone) {
        gPakBusyDone = 1;
        s32 code = 0;
        Pak_Open(&code);
        if (code == 0) {
            if (gPakLoadRequest)
                Pak_LoadSave(&code);
            else
                Pak_WriteSave(&code);
        }
        gPakBusyResult = code;
        Ui_AddElement(gUi, kUiKindText, 381);
        if (Pak_HandleError(code)) {
            PrintHost(3, "     SUCCESSFUL");
            // After an error the requests stay set, so a retry from a later screen still knows
            // whether to load or save.
            ClearRequests();
        } else {
            PrintHost(3, "       ERROR");
        }
    }
    if (gPakBusyDone && now > gPakBusyStart + kBusyLeaveNs) {
        if (gPakBusyResult == 0) {
            ToTitleOrCredits(in);
        } else if (!Pending()) {
            // The error stayed on screen its two seconds; the player decides
            // (a refused note is kept: the note question; else go on without).
            ToMode(Save_RefusedNote() >= 0 ? kModeNoteFound : kModeNoSave);
            in->cursor = 0;
        }
        // Cleared for the next visit, since PakMenu_Busy resets the start time but not this flag.
        gPakBusyDone = 0;
    }
    return 0;
}

// ---- mode 12, pak full

void PakMenu_PakFull(void) {
    // Must run before the rows are printed: the note count and free pages below come from the
    // slots it refreshes.
    Pak_RefreshSaveSlots();
    Screen(70344, 70345, 3);
    ShowBg(34), ShowBg(33), ShowBg(305), ShowBg(321), ShowBg(322);
    Screen_PrintRow(0, 0x800BA178u);
    Screen_PrintRow(1, 0x800BA198u);
    Screen_PrintRow(2, 0x800BA1B4u);
    Screen_PrintRowInt(3, 0x800BA1BCu, 4);
    Screen_PrintRow(4, 0x800BA1C8u);
    Screen_PrintRowInt(5, 0x800BA1ECu, UsedCount());
    Screen_PrintRowInt(6, 0x800BA1FCu, gPakFreeBytes / 256);
    Screen_PrintRow(7, 0x800BA210u);
    Screen_PrintRow(8, 0x800BA218u);
    Screen_PrintRow(9, 0x800BA220u);
    Texts(378, 387);
    CursorsZero();
}

namespace {
const u32 kPakFullRows[3] = {0x80123BC0u + 7 * 50, 0x80123BC0u + 8 * 50, 0x80123BC0u + 9 * 50};
u8 PakFullMove(PlayerInput* in, s32 dir) {
    s32 old = in->cursor;
    Move3(in, kPakFullRows, dir, kLitQ, kNormalQ);
    // Picture 305 belongs to the first item and 304 to the other two, so they are swapped only
    // when the cursor enters or leaves item 0. Going from 1 to 2 changes colours alone.
    bool wasZero = old == 0, isZero = in->cursor == 0;
    if (wasZero && !isZero) {
        Ui_RemoveElement(gUi, 305);
        ShowBg(304);
    } else if (!wasZero && isZero) {
        Ui_RemoveElement(gUi, 304);
        ShowBg(305);
    }
    return 1;
}
}  // namespace
u8 PakMenu_PakFullUp(PlayerInput* in) { return PakFullMove(in, -1); }
u8 PakMenu_PakFullDown(PlayerInput* in) { return PakFullMove(in, 1); }

// Item 0 opens the manager, item 2 goes on to the no-save question, and item 1 tries to save again
// with whatever pak is now in the slot.
u8 Menu_SaveGameState(PlayerInput* in) {
    if (in->cursor == 0) {
        ToMode(kModePakManager);
        in->cursor = 0;
    } else if (in->cursor == 2) {
        ToMode(kModeNoSave);
        in->cursor = 0;
    } else {
        s32 code = 0;
        if (!Pak_Open(&code)) {
            ToScene(kSceneRace, kModeTitleScreen);
            in->cursor = 0;
        } else if (code != 0) {
            // The retry found a pak that still cannot take the note. The screen is not entered
            // again, so its first line is rewritten in place, and highlight and picture are moved
            // by hand to item 0, as PakFullMove would do for a step from 1 to 0.
            if (!Pak_HandleError(code) && code == kPakNoNote) {
                Ui_SetElementPos(gUi, kUiKindText, 378, 64.0f, 60.0f);
                Ui_SetElementPos(gUi, kUiKindBg, 321, 95.0f, 59.0f);
                PrintHost(0, "YOUR                 IS STILL FULL");
                in->cursor = 0;
                Light(kPakFullRows[0], kPakFullRows[1], kLitQ, kNormalQ);
                Ui_RemoveElement(gUi, 304);
                ShowBg(305);
            }
        } else {
            Pak_SaveGame(&code);
            // Caught before Pak_HandleError so that an existing note leads to the note question
            // with the cursor at 0.
            if (code == kPakNoteExists) {
                ToMode(kModeNoteFound);
                in->cursor = 0;
            } else if (Pak_HandleError(code) && !Pending()) {
                ToScene(kSceneRace, kModeTitleScreen);
                in->cursor = 0;
            }
        }
    }
    return 1;
}

// ---- mode 13, damaged pak

namespace {
void DamagedRows() {
    const u32 rows[7] = {0x800BA238u, 0x800BA250u, 0x800BA270u, 0x800BA2A8u, 0x800BA2C0u, 0x800BA2DCu, 0x800BA2F8u};
    for (s32 r = 0; r < 7; r++) Screen_PrintRow(r, rows[r]);
}
}  // namespace

void PakMenu_Damaged(void) {
    Screen(70346, 70347, 0);
    DamagedRows();
    Texts(378, 384);
}

u8 PakMenu_DamagedRepair(PlayerInput* in) {
    // Repair takes two presses: the first turns the screen into a question and the second does the
    // repair, then sends the pak through the normal check.
    if (!gPakRepairAsked) {
        Ui_RemoveElement(gUi, 378);
        Ui_RemoveElement(gUi, 380);
        Ui_RemoveElement(gUi, 304);
        Screen_PrintRow(1, 0x800BA288u);
        gPakRepairAsked = 1;
    } else {
        Pak_RepairId();
        ToMode(kModePakCheck);
        gPakRepairAsked = 0;
    }
    in->cursor = 0;
    return 1;
}

u8 PakMenu_DamagedContinue(PlayerInput* in) {
    // While the repair question is up, this button backs out of it and stays in the mode;
    // otherwise it leaves the screen, to the logo if the manager was wanted. The flag is read here
    // before it is cleared at the end.
    if (gPakRepairAsked) {
        ShowBg(304);
        Ui_AddElement(gUi, kUiKindText, 378);
        Screen_PrintRow(0, 0x800BA238u);
        Screen_PrintRow(1, 0x800BA250u);
        Screen_PrintRow(2, 0x800BA270u);
    } else if (gPakManagerWanted) {
        gPakManagerWanted = 0;
        ToScene(kSceneStartup, kModeLogo);
    } else {
        ToScene(kSceneRace, kModeTitleScreen);
    }
    in->cursor = 0;
    gPakRepairAsked = 0;
    return 1;
}

// ---- mode 14, a new pak

void PakMenu_NewPak(void) {
    Screen(70695, 70696, 3);
    ShowBg(34), ShowBg(33), ShowBg(304);
    Screen_PrintRow(3, 0x800BA308u);
    Screen_PrintRow(4, 0x800BA318u);
    Screen_PrintRow(0, 0x800BA324u);
    Screen_PrintRow(1, 0x800BA330u);
    Screen_PrintRow(2, 0x800BA340u);
    Texts(378, 382);
    CursorsZero();
}

namespace {
// Rows 0 to 2 hold the three answers on this screen; the other texts are in rows 3 and 4.
const u32 kNewPakRows[3] = {0x80123BC0u, 0x80123BC0u + 50, 0x80123BC0u + 100};
}
u8 PakMenu_NewPakPrev(PlayerInput* in) { return Move3(in, kNewPakRows, -1, kLitQ, kNormalNewPak); }
u8 PakMenu_NewPakNext(PlayerInput* in) { return Move3(in, kNewPakRows, 1, kLitQ, kNormalNewPak); }

u8 PakMenu_NewPakSelect(PlayerInput* in) {
    s32 item = in->cursor;
    if (item == 0) {
        s32 code = 0;
        if (Pak_Open(&code)) {
            Pak_FindSave(&code);
            if (code == 0) ToMode(kModePakBusy);
        }
        return 1;
    }
    if (item == 1) {
        s32 code = 0;
        if (!Pak_Open(&code)) {
            // The pak is gone, so the visit is turned into a save: once a pak is found, AfterFound
            // goes to the busy screen, which writes it.
            gPakLoadRequest = 0;
            gPakSaveRequest = 1;
            ToMode(kModeNoPak);
            return 1;
        }
        if (code == 0) Pak_WriteSave(&code);
        // On failure the screen chosen by Pak_HandleError takes over. On success the code falls
        // through to the same exit as the third item.
        if (!Pak_HandleError(code)) return 1;
    }
    ToTitleOrCredits(in);
    return 1;
}

// ---- modes 15 and 16, the Rumble Paks

u8 PakMenu_CheckPaks(PlayerInput*) {
    if (Cont_AllPaksOk())
        ToScene(kSceneRace, kModeCourseIntroScreen);
    else
        ToMode(kModeInsertRumble);
    return 1;
}

void PakMenu_InitInsertPaks(void) {
    Cars_FreeObjects();
    PakMenu_InsertPaks();
}

void PakMenu_InsertPaks(void) {
    Screen(70348, 70349, 0);
    ShowBg(34), ShowBg(33), ShowBg(306);
    const u32 rows[5] = {0x800B9D78u, 0x800B9D98u, 0x800B9DB4u, 0x800B9DC4u, 0x800B9DDCu};
    for (s32 r = 0; r < 5; r++) Screen_PrintRow(r, rows[r]);
    Texts(378, 382);
}

u8 PakMenu_InsertPaksSelect(PlayerInput*) {
    // The result does not matter here: the player has seen the notice and goes on to the race with
    // or without the paks.
    Cont_AllPaksOk();
    ToScene(kSceneRace, kModeCourseIntroScreen);
    return 1;
}
