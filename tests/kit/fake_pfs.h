// FakePfs: a scripted Controller Pak file system where the pak images would
// answer. The test build links with --wrap for the osPfs calls the game's pak
// wrappers make, Pfs_RepairId and Port_PakScreens, so the wrappers' own logic
// runs against calls that are recorded and answered by the test.
#pragma once
#include <string>

#include "port/src/pak.h"
#include "types.h"

struct FakePfs {
    std::string calls;   // "osPfsInitPak:0 osPfsFindFile:0 ...": call and channel
    s32 initResults[8];  // answers of osPfsInitPak in turn; 1 (no pak) once they run out
    s32 numInitResults;
    s32 initCalls;       // osPfsInitPak calls since the reset
    s32 result;          // what every other call returns
    s32 pakScreens;      // what Port_PakScreens answers
    // With `notes` set (16 states), osPfsFileState answers note i with
    // notes[i] (one of size 0 is unused: PFS_ERR_INVALID) and osPfsFreeBlocks
    // with freeBytes; without, both answer `result` and write nothing.
    const OSPfsState* notes;
    s32 freeBytes;
};
extern FakePfs gFakePfs;
// Nothing recorded, every answer 0 (osPfsInitPak: 1).
void FakePfs_Reset(void);
