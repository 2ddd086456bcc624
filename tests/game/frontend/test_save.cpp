// Save data on real Controller Pak images: the program's pak wrappers, host
// pak layer and image files under a temporary base folder, with the save
// block, the note identity and the version word planted as the cart has them.
#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/save.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/pak.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/game/frontend/pak_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/os_fixture.h"
#include "tests/port/src/temp_folder.h"

namespace {

using Bytes = std::vector<u8>;

constexpr u32 kVersion = 0x47520103u;
constexpr u16 kCompany = 0x3459;
constexpr u32 kGameCode = 0x4E475245u;
constexpr u8 kName[16] = {0x1A, 0x1B, 0x1C, 0x1D, 0x0F, 0x0F, 0x0F, 0x0F,
                          0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
constexpr u8 kExt[4] = {0x1E, 0, 0, 0};
constexpr u32 kOtherName = 0x80303000u;
constexpr u32 kFileNo = 0x80303020u;

void PutBE32(Bytes& b, u32 at, u32 v) {
    for (int i = 0; i < 4; i++) b[at + i] = u8(v >> (24 - 8 * i));
}
void PutBE64(Bytes& b, u32 at, u64 v) {
    PutBE32(b, at, u32(v >> 32));
    PutBE32(b, at + 4, u32(v));
}
u32 BE32(const Bytes& b, u32 at) { return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3]; }

// The cart's save block: every byte distinct enough that a field copied to
// the wrong place shows.
Bytes DefaultSave() {
    Bytes b(kSaveNoteSize);
    for (u32 i = 0; i < b.size(); i++) b[i] = u8(0x40 + i % 37);
    PutBE32(b, 0, kVersion);
    PutBE32(b, 4, 0);
    for (u32 t = 0; t < 12; t++) {
        u32 at = 0x18 + 56 * t;
        for (u32 h = 0; h < 3; h++) memcpy(&b[at + 9 * h], "DEFAULT\0", 9);
        PutBE32(b, at + 32, 1000 + t);
        PutBE64(b, at + 40, 60000000000ull + t);
        PutBE64(b, at + 48, 180000000000ull + t);
    }
    for (u32 r = 0; r < 4; r++) {
        u32 at = 0x2B8 + 20 * r;
        PutBE32(b, at, r);
        memcpy(&b[at + 4], "HOLDER", 6);
        PutBE32(b, at + 16, 10 * r);
    }
    return b;
}

Bytes SaveBytes() {
    Bytes b(kSaveNoteSize);
    Port_ReadN64Bytes(b.data(), &gSaveBlock, kSaveNoteSize);
    return b;
}

class SaveOnPak : public HostPakScene {
protected:
    void SetUp() override {
        HostPakScene::SetUp();
        CallTrace_Clear();
    }
    void PlantCartData() override {
        defaults = DefaultSave();
        PlantBEBytes(GameAddr::gSaveBlock, defaults.data(), u32(defaults.size()));
        PlantBE16(GameAddr::kNoteCompany, kCompany);
        PlantBE32(GameAddr::kNoteGameCode, kGameCode);
        PlantBEBytes(GameAddr::kNoteGameName, kName, 16);
        PlantBEBytes(GameAddr::kNoteExtName, kExt, 4);
        PlantBE8(GameAddr::gPakFirstOpen, 1);
        PlantBE32(GameAddr::gSaveFileNo, 0xFFFFFFFFu);
    }
    // A fresh start for the next case of a table.
    void Again() {
        TearDown();
        SetUp();
    }
    Bytes PakImage() const {
        std::ifstream f(PakFile(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    static s32 Open() {
        s32 out = -9;
        u8 present = 9;
        RunOnGameStack([&] { present = Pak_Open(&out); });
        EXPECT_EQ(present, out == 1 ? 0 : 1);
        return out;
    }
    static s32 Call(void (*f)(s32*)) {
        s32 out = -9;
        RunOnGameStack([&] { f(&out); });
        return out;
    }
    static s32 FileNo() { return s32(Port_Rd32(&gSaveFileNo)); }
    static void WriteNote(s32 no, const Bytes& b) {
        Port_WriteN64Bytes(At(kNoteIn), b.data(), u32(b.size()));
        s32 r = -9;
        RunOnGameStack([&] { r = Pak_WriteFile(0, no, 0, s32(b.size()), static_cast<u8*>(At(kNoteIn))); });
        ASSERT_EQ(r, 0);
    }
    // First open (identity), second open (no note), the note created: its number.
    s32 CreateNote() {
        EXPECT_EQ(Open(), 0);
        EXPECT_EQ(Open(), 5);
        EXPECT_EQ(Call(Pak_SaveGame), 0);
        return FileNo();
    }
    Bytes defaults;
};

// ---- opening, creating and writing

TEST_F(SaveOnPak, TheFirstOpenSetsTheIdentityOnlyAndTheSecondFindsTheNote) {
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(FileNo(), -1) << "the first open does not look the note up";
    EXPECT_EQ(Port_Rd8(&gPakFirstOpen), 0);
    EXPECT_EQ(Open(), 5) << "no note yet";
    EXPECT_EQ(Call(Pak_SaveGame), 0);
    const s32 no = FileNo();
    ASSERT_GE(no, 0);
    Port_Wr32(&gSaveFileNo, 0xFFFFFFFFu);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(FileNo(), no);
    EXPECT_EQ(Port_Rd8(&gPakBusy), 0);
}

TEST_F(SaveOnPak, TheNoteIsTheSaveBlockInConsoleOrderWithTheFieldsTheGameChanged) {
    // Fields the game stored natively go to the note big-endian as well.
    Port_Wr32(&gSaveBlock.unlockedCup, 2);
    Port_Wr8(&gSaveBlock.bonusCarFlags[3], 1);
    Port_Wr32(&gSaveBlock.tracks[5].bestScore, 123456);
    Port_Wr64(&gSaveBlock.tracks[5].bestLap, 0x0102030405060708ull);
    Port_Wr64(&gSaveBlock.tracks[11].bestRace, 0x1112131415161718ull);
    Port_Wr32(&gSaveBlock.overall[0].track, 9);
    Port_WrBytes(gSaveBlock.tracks[5].holders[1], "ZED", 4);
    Bytes want = defaults;
    PutBE32(want, 4, 2);
    want[8 + 3] = 1;
    PutBE32(want, 0x18 + 56 * 5 + 32, 123456);
    PutBE64(want, 0x18 + 56 * 5 + 40, 0x0102030405060708ull);
    PutBE64(want, 0x18 + 56 * 11 + 48, 0x1112131415161718ull);
    PutBE32(want, 0x2B8, 9);
    memcpy(&want[0x18 + 56 * 5 + 9], "ZED", 4);

    const s32 no = CreateNote();
    ASSERT_GE(no, 0);
    EXPECT_TRUE(ReadNote(no) == want);
    // The image file holds the note's bytes.
    Bytes image = PakImage();
    EXPECT_NE(std::search(image.begin(), image.end(), want.begin(), want.begin() + 256), image.end());

    // A later write replaces the note whole.
    Port_Wr32(&gSaveBlock.unlockedCup, 3);
    PutBE32(want, 4, 3);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Call(Pak_WriteSave), 0);
    EXPECT_TRUE(ReadNote(no) == want);
}

// ---- loading

TEST_F(SaveOnPak, ALoadRestoresEveryFieldCutsNamesToEightAndKeepsTheSkippedBytes) {
    const s32 no = CreateNote();
    ASSERT_GE(no, 0);
    Bytes note(kSaveNoteSize, 0xEE);  // skipped bytes differ from memory's
    PutBE32(note, 0, kVersion);
    PutBE32(note, 4, 3);
    Port_Wr32(&gCupRaceIndex, 7);
    for (u32 i = 0; i < 12; i++) note[8 + i] = u8(i + 1);
    for (u32 t = 0; t < 12; t++) {
        u32 at = 0x18 + 56 * t;
        for (u32 h = 0; h < 3; h++) {
            char name[10];
            snprintf(name, sizeof name, "%c%uABCDEFG", 'K' + h, t % 10);  // 9 characters
            memcpy(&note[at + 9 * h], name, 9);
        }
        PutBE32(note, at + 32, 5000 + t);
        PutBE64(note, at + 40, 0x0000000A00000000ull + t);
        PutBE64(note, at + 48, 0x0000001B00000000ull + t);
    }
    for (u32 r = 0; r < 4; r++) {
        u32 at = 0x2B8 + 20 * r;
        PutBE32(note, at, r == 0 ? 11 : 40 + r);
        memcpy(&note[at + 4], "PLAYERXY", 8);
        PutBE32(note, at + 16, 700 + r);
    }
    WriteNote(no, note);

    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Call(Pak_LoadSave), 0);
    Bytes got = SaveBytes();
    Bytes want = defaults;
    // The fields the load copies, from the note; everything else as it was.
    memcpy(&want[0], &note[0], 8);
    memcpy(&want[8], &note[8], 12);
    for (u32 t = 0; t < 12; t++) {
        u32 at = 0x18 + 56 * t;
        for (u32 h = 0; h < 3; h++) memcpy(&want[at + 9 * h], &note[at + 9 * h], 8);
        memcpy(&want[at + 32], &note[at + 32], 4);
        memcpy(&want[at + 40], &note[at + 40], 16);
    }
    for (u32 r = 0; r < 4; r++) {
        u32 at = 0x2B8 + 20 * r;
        memcpy(&want[at], &note[at], 12);
        memcpy(&want[at + 16], &note[at + 16], 4);
    }
    for (u32 i = 0; i < kSaveNoteSize; i++) ASSERT_EQ(got[i], want[i]) << "byte " << i;
    EXPECT_EQ(Port_Rd8(&gSaveBlock.tracks[0].holders[0][8]), defaults[0x18 + 8]) << "the ninth byte is kept";
    EXPECT_EQ(s32(Port_Rd32(&gCupRaceIndex)), 0) << "the unlocked cup begins";
}

TEST_F(SaveOnPak, AnAllZeroNoteIsEmptyLoadsNothingAndIsWrittenOver) {
    const s32 no = CreateNote();
    WriteNote(no, Bytes(kSaveNoteSize, 0));
    Port_Wr32(&gSaveBlock.unlockedCup, 1);
    Bytes before = SaveBytes();
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Call(Pak_LoadSave), 0);
    EXPECT_TRUE(SaveBytes() == before);
    EXPECT_EQ(FileNo(), no);
    EXPECT_EQ(Save_RefusedNote(), -1);
    EXPECT_EQ(Call(Pak_WriteSave), 0);
    EXPECT_TRUE(ReadNote(no) == before);
}

// A note the running game cannot take is refused and kept: the block, the
// pak image and the note stay as they were, writes over it are refused
// until the player allows them.
TEST_F(SaveOnPak, ANoteOfAnotherVersionOrOutOfRangeIsRefusedAndKept) {
    struct Case {
        const char* what;
        u32 version;
        s32 cup, track;
        const char* why;  // null: loaded
    };
    const Case cases[] = {
        {"another version", kVersion + 1, 0, 0, "version 47520104, expected 47520103"},
        {"cup 7", kVersion, 7, 0, "cup 7"},
        {"cup 4", kVersion, 4, 0, "cup 4"},
        {"cup 3", kVersion, 3, 0, nullptr},
        {"cup 0", kVersion, 0, 0, nullptr},
        {"cup -1", kVersion, -1, 0, "cup -1"},
        {"track 12", kVersion, 0, 12, "track 12"},
        {"track 11", kVersion, 0, 11, nullptr},
        {"track -1", kVersion, 0, -1, "track -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) Again();
        const s32 no = CreateNote();
        ASSERT_GE(no, 0);
        Bytes note = defaults;
        PutBE32(note, 0, c.version);
        PutBE32(note, 4, u32(c.cup));
        PutBE32(note, 0x2B8, u32(c.track));
        memcpy(&note[0x18], "NOTEHOLD", 8);
        WriteNote(no, note);
        Port_Wr32(&gSaveBlock.unlockedCup, 1);  // a value of this run, not the note's
        const Bytes block = SaveBytes();
        const Bytes image = PakImage();
        CallTrace_Clear();

        EXPECT_EQ(Open(), 0);
        s32 out = -9;
        std::string text;
        {
            LogCapture log;
            out = Call(Pak_LoadSave);
            text = log.text();
        }
        if (!c.why) {
            EXPECT_EQ(out, 0);
            EXPECT_EQ(BE32(SaveBytes(), 4), u32(c.cup));
            EXPECT_EQ(FileNo(), no);
            EXPECT_EQ(Save_RefusedNote(), -1);
            continue;
        }
        EXPECT_EQ(out, 6);
        EXPECT_EQ(FileNo(), -1);
        EXPECT_TRUE(SaveBytes() == block) << "the save block is untouched";
        char line[160];
        snprintf(line, sizeof line, "save: note %d on Controller Pak 1 refused (%s); kept, not loaded", no, c.why);
        EXPECT_EQ(CountOf(text, line), 1u) << text;
        EXPECT_EQ(std::string(CallTrace_Text()), "") << "no cup begun";
        EXPECT_TRUE(ReadNote(no) == note) << "never deleted";

        // The automatic saves find the note again and are refused.
        EXPECT_EQ(Open(), 0);
        EXPECT_EQ(FileNo(), no);
        EXPECT_EQ(Call(Pak_WriteSave), 6);
        EXPECT_EQ(Call(Pak_SaveGame), 9) << "the note exists";
        EXPECT_TRUE(ReadNote(no) == note);
        EXPECT_TRUE(PakImage() == image) << "the image file is unchanged";

        // The player confirms the overwrite.
        Save_AllowOverwrite();
        EXPECT_EQ(Call(Pak_WriteSave), 0);
        EXPECT_TRUE(ReadNote(no) == block);
    }
}

TEST_F(SaveOnPak, AStaleNoteNumberOnAnotherGamesNoteTouchesNothing) {
    // Another game's note first, made under that game's identity.
    const u8 other[16] = {0x20, 0x21, 0x22};
    Port_WriteN64Bytes(At(kOtherName), other, 16);
    s32 r = -9;
    RunOnGameStack([&] {
        r = Pak_SetGameInfo(0x1111, 0x22222222u, static_cast<u8*>(At(kOtherName)), static_cast<u8*>(At(kOtherName)),
                            &gSiMesgQueue);
    });
    ASSERT_EQ(r, 0);
    RunOnGameStack([&] { r = Pak_AllocateFile(0, kSaveNoteSize, static_cast<s32*>(At(kFileNo))); });
    ASSERT_EQ(r, 0);
    const s32 theirs = s32(Rd32(kFileNo));
    Bytes theirNote(kSaveNoteSize);
    for (u32 i = 0; i < kSaveNoteSize; i++) theirNote[i] = u8(i * 3);
    WriteNote(theirs, theirNote);

    EXPECT_EQ(Open(), 0);  // our identity
    Port_Wr32(&gSaveFileNo, u32(theirs));  // a number from before the pak changed
    const Bytes block = SaveBytes();
    EXPECT_EQ(Call(Pak_WriteSave), 5);
    EXPECT_EQ(Call(Pak_LoadSave), 5);
    EXPECT_TRUE(ReadNote(theirs) == theirNote);
    EXPECT_TRUE(SaveBytes() == block);
    for (s32 bad : {-1, 16, 15}) {
        Port_Wr32(&gSaveFileNo, u32(bad));
        EXPECT_EQ(Call(Pak_WriteSave), 5) << bad;
    }
}

// A note is the game's only when every field of its identity is: a note that
// differs in one field alone (company, game code, a byte of the name, a byte
// of the extension) is another game's, neither written over nor loaded.
TEST_F(SaveOnPak, ANoteThatDiffersInOneFieldOfTheIdentityIsAnotherGames) {
    struct Case {
        const char* what;
        u16 company;
        u32 game;
        s32 nameByte, extByte;  // the byte changed, -1 none
        bool ours;
    };
    const Case cases[] = {
        {"the same identity", kCompany, kGameCode, -1, -1, true},
        {"another company", kCompany ^ 1, kGameCode, -1, -1, false},
        {"another game code", kCompany, kGameCode ^ 0x100, -1, -1, false},
        {"the name's first byte", kCompany, kGameCode, 0, -1, false},
        {"the name's last byte", kCompany, kGameCode, 15, -1, false},
        {"the extension's first byte", kCompany, kGameCode, -1, 0, false},
        {"the extension's last byte", kCompany, kGameCode, -1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) Again();
        u8 name[16], ext[4];
        memcpy(name, kName, 16);
        memcpy(ext, kExt, 4);
        if (c.nameByte >= 0) name[c.nameByte] ^= 0x01;
        if (c.extByte >= 0) ext[c.extByte] ^= 0x01;
        Port_WriteN64Bytes(At(kOtherName), name, 16);
        Port_WriteN64Bytes(At(kOtherName + 16), ext, 4);
        s32 r = -9;
        RunOnGameStack([&] {
            r = Pak_SetGameInfo(c.company, c.game, static_cast<u8*>(At(kOtherName)),
                                static_cast<u8*>(At(kOtherName + 16)), &gSiMesgQueue);
        });
        ASSERT_EQ(r, 0);
        RunOnGameStack([&] { r = Pak_AllocateFile(0, kSaveNoteSize, static_cast<s32*>(At(kFileNo))); });
        ASSERT_EQ(r, 0);
        const s32 no = s32(Rd32(kFileNo));
        Bytes note = defaults;
        PutBE32(note, 0x18 + 32, 4321);  // track 0's best score: a load would show it
        WriteNote(no, note);

        EXPECT_EQ(Open(), 0);  // the identity
        EXPECT_EQ(Open(), c.ours ? 0 : 5) << "the pak's own look-up finds only the game's note";
        // A note number that names the note (as one from before a pak change
        // would): the game's own check of the identity decides.
        Port_Wr32(&gSaveFileNo, u32(no));
        const Bytes block = SaveBytes();
        EXPECT_EQ(Call(Pak_LoadSave), c.ours ? 0 : 5);
        EXPECT_EQ(s32(Port_Rd32(&gSaveBlock.tracks[0].bestScore)), c.ours ? 4321 : 1000);
        Port_Wr32(&gSaveFileNo, u32(no));
        EXPECT_EQ(Call(Pak_WriteSave), c.ours ? 0 : 5);
        if (!c.ours) {
            EXPECT_TRUE(ReadNote(no) == note) << "another game's note is not written over";
            EXPECT_TRUE(SaveBytes() == block);
        }
    }
}

// ---- the screen each result leads to

TEST_F(SaveOnPak, EachPakResultRequestsItsScreen) {
    struct Case {
        s32 code;
        s32 rumbleStatus;
        u8 ret;
        s16 mode;  // -1: none
    };
    const Case cases[] = {
        {0, 0, 1, -1}, {1, 0, 0, -1}, {2, 0, 0, 14}, {3, 0, 0, 13}, {4, 0, 0, 13}, {6, 0, 0, -1},
        {7, 0, 0, 12}, {8, 0, 0, 12}, {9, 0, 0, -1}, {10, 1, 0, 13}, {10, 0, 0, -1}, {11, 0, 0, -1},
        {12, 0, 0, -1}, {5, 0, 0, 7},  // a fresh pak has room for the note
    };
    EXPECT_EQ(Open(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Port_Wr16(&gNextMode, u16(-1));
        Port_Wr32(&gControllers[0].status, u32(c.rumbleStatus));
        u8 ret = 9;
        RunOnGameStack([&] { ret = Pak_HandleError(c.code); });
        EXPECT_EQ(ret, c.ret);
        EXPECT_EQ(Port_Rds16(&gNextMode), c.mode);
        EXPECT_EQ(Port_Rds16(&gRequestedScene), -1) << "the menus scene runs already";
    }
    // From another scene the menus scene is requested first.
    Port_Wr16(&gGame->kind, u16(kSceneStartup));
    RunOnGameStack([] { Pak_HandleError(3); });
    EXPECT_EQ(Port_Rds16(&gRequestedScene), kSceneMenus);
}

// A missing note leads to the create question while the pak has a free note
// and four free pages, else to the pak-full screen.
TEST_F(SaveOnPak, AMissingNoteAsksToCreateOnlyWithANoteAndFourPagesFree) {
    struct Case {
        const char* what;
        s32 notes;      // other notes of 256 bytes
        s32 bigPages;   // plus one note of this many pages (0: none)
        s16 mode;
    };
    const Case cases[] = {
        {"15 notes", 15, 0, 7},
        {"16 notes", 16, 0, 12},
        {"four pages free", 0, 119, 7},
        {"three pages free", 0, 120, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) Again();
        EXPECT_EQ(Open(), 0);
        for (s32 i = 0; i < c.notes + (c.bigPages ? 1 : 0); i++) {
            u8 name[16] = {u8(0x1A + i % 10), u8(0x1A + i / 10)};
            Port_WriteN64Bytes(At(kOtherName), name, 16);
            s32 r = -9;
            s32 size = i < c.notes ? 256 : c.bigPages * 256;
            RunOnGameStack([&] {
                Pak_SetGameInfo(0x1111, 0x22222222u, static_cast<u8*>(At(kOtherName)),
                                static_cast<u8*>(At(kOtherName)) + 12, &gSiMesgQueue);
                r = Pak_AllocateFile(0, size, static_cast<s32*>(At(kFileNo)));
            });
            ASSERT_EQ(r, 0) << i;
        }
        Port_Wr16(&gNextMode, u16(-1));
        RunOnGameStack([] { Pak_HandleError(5); });
        EXPECT_EQ(Port_Rds16(&gNextMode), c.mode);
    }
}

TEST_F(SaveOnPak, TheNoteListHoldsEachNotesStateAndTheFreeBytes) {
    const s32 no = CreateNote();
    RunOnGameStack([] { Pak_RefreshSaveSlots(); });
    EXPECT_EQ(Port_Rd32(&gSaveSlots[no].file_size), 1024u);
    EXPECT_EQ(Port_Rd32(&gSaveSlots[no].game_code), kGameCode);
    EXPECT_EQ(s32(Port_Rd32(&gPakFreeBytes)), (123 - 4) * 256);
    for (s32 i = 0; i < 16; i++)
        if (i != no) EXPECT_EQ(Port_Rd32(&gSaveSlots[i].file_size), 0u) << i;
}

TEST_F(SaveOnPak, EveryPlayersControllerMustHoldAWorkingRumblePak) {
    struct Case {
        s32 players;
        s32 status[4];
        u8 ok;
    };
    const Case cases[] = {
        {1, {0, 1, 1, 1}, 1},  // one player: controller 1 only
        {1, {1, 0, 0, 0}, 0},
        {2, {0, 1, 0, 0}, 0},
        {2, {0, 0, 1, 1}, 1},
        {4, {0, 0, 0, 1}, 0},
        {4, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        Port_Wr32(&gRaceSetupPlayers, u32(c.players));
        for (s32 i = 0; i < 4; i++) Port_Wr32(&gControllers[i].status, u32(c.status[i]));
        u8 ok = 9;
        RunOnGameStack([&] { ok = Cont_AllPaksOk(); });
        EXPECT_EQ(ok, c.ok) << c.players << " players";
    }
}

}  // namespace
