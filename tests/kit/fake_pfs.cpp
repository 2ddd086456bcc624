// FakePfs: the wrapped pak file-system calls (their C++ names).
#include "tests/kit/fake_pfs.h"

#include "port/src/pak.h"
#include "port/src/shadow.h"

// The one record shared by the test, which scripts the answers, and the wraps, which log into it.
FakePfs gFakePfs;

void FakePfs_Reset(void) { gFakePfs = FakePfs{}; }

// Appends "name:channel" to the call log and hands back the scripted result, so a wrap with
// nothing else to answer is one call to it. The channel comes from the pfs record itself; a null
// pfs is logged as -1.
static s32 note(const char* name, const OSPfs* pfs) {
    if (!gFakePfs.calls.empty()) gFakePfs.calls += ' ';
    gFakePfs.calls += name;
    gFakePfs.calls += ':' + std::to_string(pfs ? s32(Port_Rd32(&pfs->channel)) : -1);
    return gFakePfs.result;
}

extern "C" {
s32 __wrap__Z12osPfsInitPakP11OSMesgQueueP5OSPfsi(OSMesgQueue*, OSPfs* pfs, s32 channel) {
    // Stored before note, which reads the channel back from the record for its log entry.
    Port_Wr32(&pfs->channel, u32(channel));
    note("osPfsInitPak", pfs);
    s32 i = gFakePfs.initCalls++;
    // With numInitResults 2 and initResults {0, 1}, the first call gives 0, the second 1 and the
    // third falls through to 1. The array holds 8 answers, so numInitResults must not go above 8.
    return i < gFakePfs.numInitResults ? gFakePfs.initResults[i] : 1;
}
s32 __wrap__Z12osPfsCheckerP5OSPfs(OSPfs* pfs) { return note("osPfsChecker", pfs); }
s32 __wrap__Z13osPfsFindFileP5OSPfstjPhS1_Pi(OSPfs* pfs, u16, u32, u8*, u8*, s32*) {
    return note("osPfsFindFile", pfs);
}
s32 __wrap__Z17osPfsAllocateFileP5OSPfstjPhS1_iPi(OSPfs* pfs, u16, u32, u8*, u8*, s32, s32*) {
    return note("osPfsAllocateFile", pfs);
}
s32 __wrap__Z15osPfsDeleteFileP5OSPfstjPhS1_(OSPfs* pfs, u16, u32, u8*, u8*) {
    return note("osPfsDeleteFile", pfs);
}
s32 __wrap__Z15osPfsFreeBlocksP5OSPfsPi(OSPfs* pfs, s32* bytes) {
    s32 r = note("osPfsFreeBlocks", pfs);
    if (!gFakePfs.notes) return r;
    Port_Wr32(bytes, u32(gFakePfs.freeBytes));
    return PFS_OK;
}
s32 __wrap__Z18osPfsReadWriteFileP5OSPfsihiiPh(OSPfs* pfs, s32, u8 flag, s32, s32, u8*) {
    return note(flag ? "osPfsReadWriteFile(write)" : "osPfsReadWriteFile(read)", pfs);
}
s32 __wrap__Z14osPfsFileStateP5OSPfsiP10OSPfsState(OSPfs* pfs, s32 file, OSPfsState* state) {
    // Logged before the checks below, so a query for an unused or out-of-range note still shows in
    // calls.
    s32 r = note("osPfsFileState", pfs);
    if (!gFakePfs.notes) return r;
    if (file < 0 || file >= 16 || gFakePfs.notes[file].file_size == 0) return PFS_ERR_INVALID;
    const OSPfsState& n = gFakePfs.notes[file];
    Port_Wr32(&state->file_size, n.file_size);
    Port_Wr32(&state->game_code, n.game_code);
    Port_Wr16(&state->company_code, n.company_code);
    for (s32 i = 0; i < 4; i++) Port_Wr8(&state->ext_name[i], n.ext_name[i]);
    for (s32 i = 0; i < 16; i++) Port_Wr8(&state->game_name[i], n.game_name[i]);
    return PFS_OK;
}
s32 __wrap__Z12Pfs_RepairIdP5OSPfs(OSPfs* pfs) { return note("Pfs_RepairId", pfs); }
s32 __wrap__Z15Port_PakScreensv(void) { return gFakePfs.pakScreens; }
}
