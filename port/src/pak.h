// Controller Pak images: one 32 KiB image per controller in the console's pak
// layout, kept in Data/Saves/pak1.mpk to pak4.mpk, served to the game through
// the system library's Controller Pak file system calls. Every call that
// changes an image replaces its file at once (Port_ReplaceFile), so no crash
// leaves a half-written pak. The calls run on the game's threads, one at a
// time; the images have no lock of their own.
#pragma once
#include <stddef.h>

#include "types.h"
#include "ultra64.h"

// 1 when a pak is inserted in the controller on that channel.
int Port_PakPresent(s32 channel);

// One note's state as osPfsFileState reports it (console layout).
struct OSPfsState {
    u32 file_size;     // 0: pages x 256
    u32 game_code;     // 4
    u16 company_code;  // 8
    u8 ext_name[4];    // 10: N64 byte order
    u8 game_name[16];  // 14: N64 byte order
};
static_assert(sizeof(OSPfsState) == 32 && offsetof(OSPfsState, ext_name) == 10 &&
              offsetof(OSPfsState, game_name) == 14);

// Results of the file system calls (the system library's values).
enum : s32 {
    PFS_OK = 0,
    PFS_ERR_NOPACK = 1,
    PFS_ERR_INCONSISTENT = 3,
    PFS_ERR_CONTRFAIL = 4,  // the image could not be saved
    PFS_ERR_INVALID = 5,    // invalid argument, or the note was not found
    PFS_DATA_FULL = 7,      // not enough free pages
    PFS_DIR_FULL = 8,       // no free note
    PFS_ERR_EXIST = 9,      // the note exists already
};

// Pattern bit 0: controller 1 connected; bits 1 to 3: that controller
// connected and pak_on_all_ports on. Returns 0.
s32 osPfsIsPlug(OSMesgQueue* queue, u8* pattern);
// Fills pfs for the controller's pak (1 when it has none).
s32 osPfsInitPak(OSMesgQueue* queue, OSPfs* pfs, s32 channel);
// The game's pak-ID repair entry: clears the broken-ID status bit.
s32 Pfs_RepairId(OSPfs* pfs);
// Repairs the index and deletes broken notes; 4 when the save failed.
s32 osPfsChecker(OSPfs* pfs);
s32 osPfsFreeBlocks(OSPfs* pfs, s32* bytes);
// name (16 bytes) and ext (4 bytes) are game memory in N64 byte order, or null.
s32 osPfsFindFile(OSPfs* pfs, u16 company, u32 game, u8* name, u8* ext, s32* file);
s32 osPfsAllocateFile(OSPfs* pfs, u16 company, u32 game, u8* name, u8* ext, s32 length,
                      s32* file);
s32 osPfsDeleteFile(OSPfs* pfs, u16 company, u32 game, u8* name, u8* ext);
// flag 0 reads the note into data, 1 writes data into it; offset and size
// are multiples of 32 within the note.
s32 osPfsReadWriteFile(OSPfs* pfs, s32 file, u8 flag, s32 offset, s32 size, u8* data);
s32 osPfsFileState(OSPfs* pfs, s32 file, OSPfsState* state);

// The pak_screens setting as 0 or 1.
s32 Port_PakScreens(void);

// Writes every loaded image that differs from its file (the exit handler).
void Port_PakSaveAll(void);

// Tests: forget every image (nothing is saved), and replace the two clocks
// a new pak's ID block is made from (null restores the real ones).
void Port_PakReset(void);
void Port_PakSetClock(u64 (*wallNs)(void), u64 (*monoNs)(void));
// Tests: the pages of note 0 to 15 of a 32,768-byte image in chain order
// into pages (room for 128 written at most), their count, or -1 for a
// broken chain.
int Port_PakTestNotePages(const u8* image, int note, u8* pages);
