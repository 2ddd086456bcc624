// Loading and saving without the Controller Pak screens: game code, on the
// game's main thread, in place of the screens the front end would show.
#include "port/game/pak_auto.h"

#include "game/core/game.h"
#include "game/frontend/pak_save.h"
#include "port/src/log.h"
#include "port/src/pak.h"

namespace {

enum : s16 {
    kModePakFirst = 3,
    kModeNoSaveNote = 7,
    kModeNoteExists = 9,
    kModePakLast = 14,
    kModeRumbleCheckA = 15,
    kModeRumbleCheckB = 16,
    kModeTitle = 25,
    kModeCourseIntro = 26,
    kModeCredits = 46,
};

// A pak routine may itself request a mode; that request passes unchanged.
bool sRunning;
// The save note was refused (kept, not loaded or written over): the pak
// screens put the choice to the player, so modes pass unchanged until the
// title or the credits.
bool sPassing;

// Causes already told to the player (one bit per pak result): a pak that
// cannot keep the save costs the whole session's records, and nothing on the
// screen says so while the pak screens are skipped.
u32 sLostTold;

// Says once per cause, in words, that the session's saves are lost.
void tellLost(s32 err) {
    if (err == kPakOk || err == kPakBadData) return;  // a refused note has a line of its own
    u32 bit = err > 0 && err < 32 ? 1u << err : 1u;
    if (sLostTold & bit) return;
    sLostTold |= bit;
    const char* why;
    switch (err) {
    case kPakNoPak: why = "controller 1 has no Controller Pak (its image could not be read or made)"; break;
    case kPakInconsistent: why = "the Controller Pak's notes are damaged"; break;
    case kPakContFail: why = "the Controller Pak image could not be written to disk"; break;
    case kPakFull: why = "the Controller Pak is full: no room for the save note"; break;
    case kPakDirFull: why = "the Controller Pak has no free note for the save"; break;
    default: why = "the Controller Pak did not take the save"; break;
    }
    Port_Log("pak: this session's records and saves will not be kept: %s (%d)", why, err);
}

// Writes the save over its note, or creates the note when there is none.
s32 save() {
    s32 err = 0;
    if (!Pak_Open(&err)) return err;
    if (err == 0 && gSaveFileNo != -1)
        Pak_WriteSave(&err);
    else if (err == 0 || err == 5)
        Pak_SaveGame(&err);
    return err;
}

// A refused note keeps the request and goes to the note's question.
s16 refused(s32 err) {
    if (err != kPakBadData) return 0;
    Port_Log("pak: the save note is kept; the pak screens ask what to do");
    sPassing = true;
    Game* game = gGame;
    if (!game || game->kind != kSceneMenus) Game_RequestScene(kSceneMenus);
    return kModeNoteExists;
}

// Loads the save from its note, or makes the note when the pak has none.
s32 load() {
    s32 err = 0;
    if (Pak_Open(&err)) {
        if (err == 0) {
            Pak_LoadSave(&err);
            // A note of another version was deleted: make the new one.
            if (err == 5) Pak_SaveGame(&err);
        } else if (err == 5) {
            Pak_SaveGame(&err);
        }
    }
    Port_Log("pak: loaded the save (%d)", err);
    tellLost(err);
    return err;
}

s16 pakScreen(s16 mode) {
    if (gPakLoadRequest) {
        s32 err = load();
        if (s16 m = refused(err)) return m;
    } else if (gPakSaveRequest) {
        s32 err = save();
        Port_Log("pak: saved (%d)", err);
        tellLost(err);
        if (s16 m = refused(err)) return m;
    } else if (mode == kModeNoSaveNote) {
        s32 err = save();
        Port_Log("pak: made the save note (%d)", err);
        tellLost(err);
    } else {
        Port_Log("pak: screen %d skipped", mode);
    }
    gPakLoadRequest = 0;
    gPakSaveRequest = 0;
    if (gCreditsPending) return kModeCredits;
    Game_RequestScene(kSceneRace);
    return kModeTitle;
}

}  // namespace

void Port_PakAutoLoad(void) {
    // A mode a pak routine requests on the way passes unchanged; the
    // caller chooses the scene and the mode that follow.
    sRunning = true;
    s32 err = load();
    sRunning = false;
    if (err == kPakBadData) Port_Log("pak: the save note is kept; this session's records are not saved");
    gPakLoadRequest = 0;
    gPakSaveRequest = 0;
}

s16 Port_PakAuto(s16 mode) {
    if (Port_PakScreens() || sRunning) return mode;
    if (sPassing) {
        if (mode == kModeTitle || mode == kModeCredits) sPassing = false;
        return mode;
    }
    if (mode == kModeRumbleCheckA || mode == kModeRumbleCheckB) {
        Game_RequestScene(kSceneRace);
        return kModeCourseIntro;
    }
    if (mode < kModePakFirst || mode > kModePakLast) return mode;
    sRunning = true;
    s16 next = pakScreen(mode);
    sRunning = false;
    return next;
}

void Port_PakAutoReset(void) {
    sRunning = false;
    sPassing = false;
    sLostTold = 0;
}
