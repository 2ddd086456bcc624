// Marked stand-in: the Controller Pak file-system calls the game reaches, as
// the pak images will serve them, declared here until the pak module lands
// (its header then declares them and this file goes). The stand-in bodies in
// port/src/standins.cpp record every call and answer what a test scripts.
#pragma once
#include <cstddef>
#include <string>
#include "ultra64.h"

struct OSPfsState {
    u32 file_size;      // 0x00
    u32 game_code;      // 0x04
    u16 company_code;   // 0x08
    char ext_name[4];   // 0x0A
    char game_name[16]; // 0x0E
};
static_assert(sizeof(OSPfsState) == 32 && offsetof(OSPfsState, ext_name) == 0x0A &&
              offsetof(OSPfsState, game_name) == 0x0E);

s32 osPfsInitPak(OSMesgQueue* queue, OSPfs* pfs, s32 channel);
s32 osPfsChecker(OSPfs* pfs);
s32 osPfsFindFile(OSPfs* pfs, u16 company, u32 gameCode, u8* name, u8* ext, s32* fileNo);
s32 osPfsAllocateFile(OSPfs* pfs, u16 company, u32 gameCode, u8* name, u8* ext, s32 size, s32* fileNo);
s32 osPfsDeleteFile(OSPfs* pfs, u16 company, u32 gameCode, u8* name, u8* ext);
s32 osPfsFreeBlocks(OSPfs* pfs, s32* bytesFree);
s32 osPfsReadWriteFile(OSPfs* pfs, s32 fileNo, u8 flag, s32 offset, s32 size, u8* data);
s32 osPfsFileState(OSPfs* pfs, s32 fileNo, OSPfsState* state);
// The game's pak-ID repair entry.
s32 Pfs_RepairId(OSPfs* pfs);
// The pak_screens setting as 0 or 1.
int Port_PakScreens(void);

// What the stand-ins did and will answer (tests set and read these).
struct PfsStandin {
    std::string calls;     // "osPfsInitPak:0 osPfsFindFile:0 ...": call and channel
    s32 initResults[8];    // answers of osPfsInitPak in turn; 0 once they run out
    s32 numInitResults;
    s32 initCalls;         // osPfsInitPak calls since the reset
    s32 result;            // what every other call returns
    int pakScreens;        // what Port_PakScreens answers
};
extern PfsStandin gPfsStandin;
void PfsStandin_Reset(void);
