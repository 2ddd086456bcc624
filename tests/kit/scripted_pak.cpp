/*
 * The wraps stand in for the pak routines without calling the real ones, so the errors a caller
 * sees come from gScriptedPak, which stays as set until something changes it.
 */
#include "tests/kit/scripted_pak.h"

#include "game/frontend/pak_save.h"
#include "port/game/pak_auto.h"
#include "tests/kit/call_trace.h"

// No pak unless a test says so.
ScriptedPak gScriptedPak = {1, -1, 0, 0, 0, 0, 0, -1};

extern "C" {

u8 __wrap__Z8Pak_OpenPi(s32* error) {
    CallTrace_Note("Pak_Open");
    *error = gScriptedPak.openError;
    gSaveFileNo = gScriptedPak.openNote;
    // The error and note number are stored first, so a request made in the middle of an open
    // already finds them.
    if (gScriptedPak.reenterMode) gScriptedPak.reenterResult = Port_PakAuto(gScriptedPak.reenterMode);
    return gScriptedPak.openError == 1 ? 0 : 1;
}
void __wrap__Z12Pak_LoadSavePi(s32* error) {
    CallTrace_Note("Pak_LoadSave");
    *error = gScriptedPak.loadError;
}
void __wrap__Z12Pak_SaveGamePi(s32* error) {
    CallTrace_Note("Pak_SaveGame");
    *error = gScriptedPak.saveError;
}
void __wrap__Z13Pak_WriteSavePi(s32* error) {
    CallTrace_Note("Pak_WriteSave");
    *error = gScriptedPak.writeError;
}
s32 __wrap__Z16Save_RefusedNotev(void) { return gScriptedPak.refusedNote; }
}  // extern "C"
