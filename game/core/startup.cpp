/*
 * Decides what the game shows first and keeps the cheat entries. The start-up pass checks the TV
 * type, then controller 0, then the pak, and the first check that fails picks the scene and mode.
 * Whatever the outcome, it then resets the four player slots and all cheat state. Later, each
 * input step turns button presses into letters in a per-controller entry and compares the whole
 * entry with the eight cheat words.
 */
#include "game/core/startup.h"

#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/frontend/pak_save.h"
#include "game/race/player_slot.h"
#include "game/race/slots.h"
#include "port/src/os_hw.h"

namespace {
enum : s32 { kTvNtsc = 1, kTvMpal = 2 };

void Request(s16 scene, s16 mode) {
    Game_RequestScene(scene);
    Game_SetNextMode(mode, 1);
}

// Only these codes can lead to the damaged-pak screen; another nonzero code goes on to the logo
// even with Start held.
bool DamagedPak(s32 error) { return error == 3 || error == 4 || error == 10; }

// The cheat words of the game data, in the order of their effects.
const char* Word(s32 i) {
    static char* const kWords[8] = {kCheatWord1, kCheatWord2, kCheatWord3, kCheatWord4,
                                    kCheatWord5, kCheatWord6, kCheatWord7, kCheatWord8};
    return kWords[i];
}

// A byte loop rather than strcmp: the words live in game memory.
bool Same(const char* a, const char* b) {
    for (;; a++, b++) {
        if (*a != *b) return false;
        if (!*a) return true;
    }
}
}  // namespace

void Game_RunStartupChecks(void) {
    gGameRoot.humanCount = 1;
    Pad_LatchAll();
    if (osTvType != kTvNtsc && osTvType != kTvMpal) {
        Request(kSceneMenus, kModeWrongVideo);
    } else if (gControllers[0].type == 0) {
        Request(kSceneMenus, kModeNoController);
    } else {
        s32 error = 0;
        u8 present = Pak_Open(&error);
        bool startHeld = (gControllers[0].buttons & kBtnStart) != 0;
        if (present && Port_PakScreens()) {
            if (error != 0) {
                if (startHeld) {
                    gPakManagerWanted = 1;
                    if (DamagedPak(error)) Request(kSceneMenus, kModeDamagedPak);
                }
                // Tests the mode requested just above, so the logo does not replace the
                // damaged-pak screen. With Start held, error 3 stays there, while error 5 goes to
                // the logo with gPakManagerWanted set.
                if (gNextMode != kModeDamagedPak) Request(kSceneStartup, kModeLogo);
            } else if (startHeld) {
                Request(kSceneMenus, kModePakManager);
            } else {
                Request(kSceneStartup, kModeLogo);
            }
        } else {
            Request(kSceneStartup, kModeLogo);
        }
    }
    for (s32 i = 0; i < 4; i++) {
        PlayerSlot_Init(&gPlayerSlots[i], u8(i));
        gRaceSetupCars[i] = -1;
    }
    Cheat_ResetAll();
}

void Cheat_ResetAll(void) {
    gCheatCars = 0;
    gCheatCups = 0;
    for (CheatEntry& e : gCheatEntries)
        for (u8& f : e.flags) f = 0;
    for (s32 i = 0; i < 4; i++) Cheat_ResetInput(i);
}

// Clears only the typed letters; cheat flags already earned stay until Cheat_ResetAll.
void Cheat_ResetInput(s32 i) {
    if (i < 0 || i > 3) return;
    CheatEntry* e = &gCheatEntries[i];
    for (char& c : e->letters) c = 0;
    e->count = 0;
}

void Cheat_UpdateInput(void) {
    for (s32 i = 0; i < 4; i++) {
        const Controller* p = &gControllersLatched[i];
        CheatEntry* e = &gCheatEntries[i];
        u32 pressed = p->pressed;
        if (pressed & kBtnR) {
            Cheat_ResetInput(i);
            continue;
        }
        // The last index written is 9, so letters[10] keeps the NUL that Same needs to stop.
        if (e->count > kCheatMaxLetters - 1 || !(p->buttons & kBtnR)) continue;
        char* slot = &e->letters[e->count];
        // At most one letter is taken per step, and later tests win: A with B gives B, C-up with
        // C-down gives D.
        if (pressed & kBtnA) *slot = 'A';
        if (pressed & kBtnB) *slot = 'B';
        if (pressed & kBtnCRight) *slot = 'R';
        if (pressed & kBtnCLeft) *slot = 'L';
        if (pressed & kBtnCUp) {
            *slot = (pressed & kBtnCDown) ? 'D' : 'U';
            e->count++;
        } else if (pressed & kBtnCDown) {
            *slot = 'D';
            e->count++;
        } else if (*slot) {
            e->count++;
        }
        for (s32 w = 0; w < 8; w++) {
            if (!Same(e->letters, Word(w))) continue;
            // Words 0 and 1 unlock for everyone; words 2 to 6 set flags 0 to 4 of the controller
            // that typed them.
            if (w == 0) gCheatCars = 1;
            else if (w == 1) gCheatCups = 1;
            else if (w < 7) e->flags[w - 2] = 1;
            else Game_SetNextMode(kModeCredits, 1);
        }
    }
}

s32 AnyEntryFlag10(void) {
    for (const Controller& c : gControllersLatched)
        if (c.buttons & kBtnR) return 1;
    return 0;
}
