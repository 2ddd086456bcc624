// Save data on Controller Pak 1: the note's identity, finding, loading,
// writing and creating the note, the note list, and the screen each pak
// result leads to. Game code, main game thread.
//
// The note is the player's progress and the pak is not ours to clean up: a
// note the game cannot load (another version, or values out of range) is
// kept untouched and refused, never deleted, and a write never goes to a note
// that does not carry the game's identity.
#include "game/frontend/pak_save.h"

#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/frontend/save.h"
#include "game/race/player_slot.h"
#include "game/race/race_start.h"
#include "port/src/log.h"
#include "src/mem/mem.h"

#include <cstdio>

namespace {

enum : s16 {
    kModeNoNote = 7,
    kModePakFull = 12,
    kModeDamaged = 13,
    kModeNewPak = 14,
};
constexpr s32 kNoteSlots = 16;
constexpr s32 kNotePagesBytes = 1024;
constexpr s32 kMaxCup = 3;
constexpr s32 kMaxTrack = kSaveTracks - 1;

// The note refused by the last load, -1 when none; lifted by the player's
// choice or another pak.
s32 sRefused = -1;

// The controller bracket: pak traffic never overlaps the background pad read.
// Nested inside Pak_Open (gPakBusy) or another bracket, the outer one holds it,
// so that one pad read is started when the pak work ends, not one per level.
s32 sBracketDepth;
struct Bracket {
    bool own;
    Bracket() : own(!gPakBusy && sBracketDepth == 0) {
        sBracketDepth++;
        if (own) Cont_ReadAll();
    }
    ~Bracket() {
        sBracketDepth--;
        if (own) Pad_StartRead();
    }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;
};

bool SameBytes(const u8* a, const u8* b, s32 n) {
    for (s32 i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// True when note `no` exists and carries the game's identity: a stale note
// number may name another game's note after a pak change.
bool IsOurNote(s32 no) {
    if (no < 0 || no >= kNoteSlots) return false;
    OSPfsState st;
    if (Pak_FileState(0, &st, no) != 0) return false;
    return st.file_size != 0 && st.company_code == kNoteCompany && st.game_code == kNoteGameCode &&
           SameBytes(st.game_name, kNoteGameName, 16) && SameBytes(st.ext_name, kNoteExtName, 4);
}

void CopyName(char* dst, const char* src, s32 n) {
    for (s32 i = 0; i < n; i++) dst[i] = src[i];
}

bool AllZero(const u8* p, s32 n) {
    for (s32 i = 0; i < n; i++)
        if (p[i]) return false;
    return true;
}

// The open of Pak_Open's steps, the bracket held by the caller.
void OpenInside(s32* out) {
    gPakBusy = 1;
    if (gPakFirstOpen) {
        gPakFirstOpen = 0;
        *out = Pak_SetGameInfo(kNoteCompany, kNoteGameCode, kNoteGameName, kNoteExtName, &gSiMesgQueue);
    } else {
        *out = Pak_Init(&gSiMesgQueue);
        if (*out == 0) Pak_FindSave(out);
    }
    // Another pak: whatever was refused belongs to the pak that went.
    if (*out == kPakNewPak) sRefused = -1;
    gPakBusy = 0;
}

void RequestScreen(s16 mode) {
    if (gGame->kind != kSceneMenus) Game_RequestScene(kSceneMenus);
    Game_SetNextMode(mode, 1);
}

}  // namespace

u8 Pak_Open(s32* out) {
    Cont_ReadAll();
    OpenInside(out);
    Pad_StartRead();
    return *out != kPakNoPak;
}

void Pak_FindSave(s32* out) {
    s32 no = -1;
    Bracket b;
    *out = Pak_FindFile(0, &no);
    if (*out == 0)
        gSaveFileNo = no;
    else
        gSaveFileNo = -1;
}

void Save_CopyToGlobal(const u8* bytes) {
    const SaveBlock* note = reinterpret_cast<const SaveBlock*>(bytes);
    SaveBlock& s = gSaveBlock;
    s.version = note->version;
    s.unlockedCup = note->unlockedCup;
    for (s32 t = 0; t < kSaveTracks; t++) {
        const TrackRecord& from = note->tracks[t];
        TrackRecord& to = s.tracks[t];
        for (s32 h = 0; h < 3; h++) CopyName(to.holders[h], from.holders[h], kSaveNameChars);
        to.bestScore = from.bestScore;
        to.bestLap = from.bestLap;
        to.bestRace = from.bestRace;
        s.bonusCarFlags[t] = note->bonusCarFlags[t];
    }
    for (s32 r = 0; r < kSaveOverallRecords; r++) {
        const OverallRecord& from = note->overall[r];
        OverallRecord& to = s.overall[r];
        to.track = from.track;
        to.value = from.value;
        CopyName(to.holder, from.holder, kSaveNameChars);
    }
}

void Pak_LoadSave(s32* out) {
    // 8-byte alignment: the note's 64-bit times are read in place.
    u8* buf = static_cast<u8*>(Mem_AllocAligned(kSaveNoteSize, 7, 0));
    if (!buf) {
        *out = kPakBadData;
        Port_Log("save: no room to read the note");
        return;
    }
    const s32 no = gSaveFileNo;
    {
        Bracket b;
        if (!IsOurNote(no)) {
            *out = kPakNoNote;
        } else {
            *out = Pak_ReadFile(0, no, 0, kSaveNoteSize, buf);
        }
    }
    if (*out != 0) {
        Mem_Free(buf);
        return;
    }
    // A crash between allocating and writing leaves the note all zero: it
    // holds nothing, and the next save writes over it.
    if (AllZero(buf, kSaveNoteSize)) {
        Mem_Free(buf);
        return;
    }
    const SaveBlock* note = reinterpret_cast<const SaveBlock*>(buf);
    char why[48];
    why[0] = 0;
    u32 version = note->version, running = gSaveBlock.version;
    s32 cup = note->unlockedCup, track = note->overall[0].track;
    if (version != running)
        snprintf(why, sizeof why, "version %08X, expected %08X", version, running);
    else if (cup < 0 || cup > kMaxCup)
        snprintf(why, sizeof why, "cup %d", cup);
    else if (track < 0 || track > kMaxTrack)
        snprintf(why, sizeof why, "track %d", track);
    if (why[0]) {
        Port_Log("save: note %d on Controller Pak 1 refused (%s); kept, not loaded", no, why);
        sRefused = no;
        gSaveFileNo = -1;
        *out = kPakBadData;
        Mem_Free(buf);
        return;
    }
    Save_CopyToGlobal(buf);
    Cup_Begin(gSaveBlock.unlockedCup);
    Mem_Free(buf);
}

void Pak_WriteSave(s32* out) {
    const s32 no = gSaveFileNo;
    Bracket b;
    if (!IsOurNote(no)) {
        *out = kPakNoNote;
        return;
    }
    if (no == sRefused) {
        *out = kPakBadData;
        return;
    }
    // One call: the pak layer writes the whole note or none of it.
    *out = Pak_WriteFile(0, no, 0, kSaveNoteSize, reinterpret_cast<u8*>(&gSaveBlock));
}

void Pak_SaveGame(s32* out) {
    Bracket b;
    s32 no = -1;
    *out = Pak_AllocateFile(0, kSaveNoteSize, &no);
    if (*out != 0) return;
    gSaveFileNo = no;
    Pak_WriteSave(out);
}

void Pak_RefreshSaveSlots(void) {
    Bracket b;
    for (s32 i = 0; i < kNoteSlots; i++) {
        OSPfsState* st = &gSaveSlots[i];
        if (Pak_FileState(0, st, i) != 0) {
            u8* p = reinterpret_cast<u8*>(st);
            for (u32 k = 0; k < sizeof(OSPfsState); k++) p[k] = 0;
        }
    }
    s32 freeBytes = 0;
    if (Pak_FreeBlocks(0, &freeBytes) != 0) freeBytes = 0;
    gPakFreeBytes = freeBytes;
}

void Pak_RepairId(void) {
    Bracket b;
    Pak_RecheckId(0);
}

u8 Pak_HandleError(s32 code) {
    switch (code) {
    case kPakOk:
        return 1;
    case kPakNewPak:
        RequestScreen(kModeNewPak);
        return 0;
    case kPakInconsistent:
    case kPakContFail:
        RequestScreen(kModeDamaged);
        return 0;
    case kPakNoNote: {
        Pak_RefreshSaveSlots();
        s32 used = 0;
        for (s32 i = 0; i < kNoteSlots; i++)
            if (gSaveSlots[i].file_size != 0) used++;
        RequestScreen(used < kNoteSlots && gPakFreeBytes >= kNotePagesBytes ? kModeNoNote : kModePakFull);
        return 0;
    }
    case kPakFull:
    case kPakDirFull:
        RequestScreen(kModePakFull);
        return 0;
    case kPakIdFatal:
        // A Rumble Pak answering in the pak slot is no damaged pak.
        if (gControllers[0].status != 0) RequestScreen(kModeDamaged);
        return 0;
    default:
        return 0;
    }
}

u8 Cont_AllPaksOk(void) {
    Cont_ReadAll();
    u8 ok = 1;
    for (s32 i = 0; i < gRaceSetupPlayers && i < 4; i++)
        if (gControllers[i].status != 0) ok = 0;
    Pad_StartRead();
    return ok;
}

s32 Save_RefusedNote(void) { return sRefused; }
void Save_AllowOverwrite(void) { sRefused = -1; }
