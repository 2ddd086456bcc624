// ScriptedPak: the front end's Controller Pak save routines answered by a
// script, by link-time wraps, for tests of their callers (the start-up
// checks, the PC pak shortcut). Each call records its name in the call
// trace and hands back the error (and Pak_Open's note number) the script
// holds; Pak_Open returns 0 when the script's error is 1 (no pak).
#pragma once
#include "types.h"

struct ScriptedPak {
    s32 openError;
    s32 openNote;     // gSaveFileNo after Pak_Open
    s32 loadError;
    s32 saveError;    // Pak_SaveGame
    s32 writeError;   // Pak_WriteSave
    s16 reenterMode;  // nonzero: Pak_Open asks Port_PakAuto for this mode
    s16 reenterResult;
    s32 refusedNote;  // what Save_RefusedNote answers (-1: none)
};
extern ScriptedPak gScriptedPak;
