// Controller Pak images: formatting, loading without losing a byte, the file
// system calls on the console layout, and saves that fail without harm.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/pak.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/port/src/temp_folder.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr u32 kPakSize = 32768;
constexpr u16 kCompany = 0x3459;
constexpr u32 kGame = 0x4E475245;

u64 fixedWall() { return 0x0123456789ABCDEFull; }
u64 fixedMono() { return 0x1111111122222222ull; }

template <typename T>
T* Ram(u32 addr) {
    return reinterpret_cast<T*>(uintptr_t(addr));
}

u16 Be16(const Bytes& b, size_t at) { return u16(b[at] << 8 | b[at + 1]); }
void Put16(Bytes& b, size_t at, u16 v) {
    b[at] = u8(v >> 8);
    b[at + 1] = u8(v);
}

// The ID block a new pak gets from the fixed clocks above.
Bytes GoldenId() {
    const char* hex =
        "ffffffffab89efcd103254760a5a5a5ad7c1b1bd0000000000010100ef2f10c3";
    Bytes id;
    for (int i = 0; i < 64; i += 2) id.push_back(u8(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return id;
}

Bytes GoldenImage() {
    Bytes m(kPakSize, 0);
    Bytes id = GoldenId();
    for (size_t at : {0x20, 0x60, 0x80, 0xC0}) memcpy(&m[at], id.data(), 32);
    for (int page = 5; page < 128; page++) Put16(m, 0x100 + 2 * page, 3);
    m[0x101] = 0x71;
    memcpy(&m[0x200], &m[0x100], 256);
    return m;
}

// Index checksum of a page as the console computes it.
u8 IndexSum(const Bytes& m, size_t page) {
    u32 s = 0;
    for (size_t i = 10; i < 256; i++) s += m[page + i];
    return u8(s);
}
void SealIndex(Bytes& m) {
    m[0x101] = IndexSum(m, 0x100);
    memcpy(&m[0x200], &m[0x100], 256);
}
// A note in slot i starting at page first.
void PutNote(Bytes& m, int i, u16 first) {
    size_t at = 0x300 + 32 * size_t(i);
    memset(&m[at], 0, 32);
    m[at] = 0x4E;
    m[at + 1] = 0x47;
    m[at + 2] = 0x52;
    m[at + 3] = 0x45;
    Put16(m, at + 4, kCompany);
    Put16(m, at + 6, first);
    m[at + 8] = 2;
}
bool NoteUsed(const Bytes& m, int i) { return Be16(m, 0x300 + 32 * size_t(i) + 4) != 0; }

class Pak : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        Port_ConfigReset(dir.path().c_str());
        gPortConfig.pakOnAllPorts = 0;
        gPortConfig.keyboardPlayer = 1;
        gPortConfig.raphnet = 0;
        Port_InputTestReset();
        Port_PakReset();
        Port_PakSetClock(fixedWall, fixedMono);
        mkdir((dir / "Data").c_str(), 0755);
        mkdir(saves().c_str(), 0755);
    }
    void TearDown() override {
        Port_PakReset();
        Port_PakSetClock(nullptr, nullptr);
    }
    std::string saves() const { return dir / "Data/Saves/"; }
    std::string pak(int n = 1) const { return saves() + "pak" + std::to_string(n) + ".mpk"; }
    OSPfs* pfs = Ram<OSPfs>(0x80200000);
    u8* name = Ram<u8>(0x80200100);  // 16 bytes, console order
    u8* ext = Ram<u8>(0x80200120);
    s32* file = Ram<s32>(0x80200130);
    s32 Init(s32 ch = 0) { return osPfsInitPak(nullptr, pfs, ch); }
    s32 Alloc(s32 length, u32 game = kGame) {
        return osPfsAllocateFile(pfs, kCompany, game, name, ext, length, file);
    }
    s32 FileNo() { return s32(Port_Rd32(file)); }
    TempFolder dir;
};

// ---- formatting and loading

TEST_F(Pak, FreshPakIsTheConsoleLayoutAndReachesItsFileAtOnce) {
    ASSERT_EQ(Init(), 0);
    Bytes disk = ReadFileBytes(pak());
    ASSERT_EQ(disk.size(), kPakSize);
    EXPECT_TRUE(disk == GoldenImage());
    // The record the game gets: initialised, ID in console order, the layout.
    EXPECT_EQ(Port_Rd32(&pfs->status), 1u);
    u8 id[32];
    Port_ReadN64Bytes(id, pfs->id, 32);
    EXPECT_EQ(Bytes(id, id + 32), GoldenId());
    EXPECT_EQ(Port_Rd32(&pfs->dir_size), 16u);
    EXPECT_EQ(Port_Rd32(&pfs->inode_table), 8u);
    EXPECT_EQ(Port_Rd32(&pfs->minode_table), 16u);
    EXPECT_EQ(Port_Rd32(&pfs->dir_table), 24u);
    EXPECT_EQ(Port_Rd32(&pfs->inode_start_page), 5u);
    EXPECT_EQ(Port_Rd8(&pfs->banks), 1);
    s32* bytes = Ram<s32>(0x80200140);
    EXPECT_EQ(osPfsFreeBlocks(pfs, bytes), 0);
    EXPECT_EQ(Port_Rd32(bytes), 123u * 256u);
}

TEST_F(Pak, OtherControllersHaveImagesOnlyWithPaksOnAllPorts) {
    gPortConfig.keyboardPlayer = 2;  // controller 2 connected
    EXPECT_EQ(Port_PakPresent(1), 0);
    EXPECT_EQ(Init(1), 1);
    EXPECT_EQ(ReadFile(pak(2)), "<missing>");
    gPortConfig.pakOnAllPorts = 1;
    EXPECT_EQ(Port_PakPresent(1), 1);
    EXPECT_EQ(Init(1), 0);
    EXPECT_EQ(ReadFileBytes(pak(2)).size(), kPakSize);
    // Not connected, or outside 0 to 3: no pak.
    EXPECT_EQ(Port_PakPresent(2), 0);
    EXPECT_EQ(Init(2), 1);
    EXPECT_EQ(Port_PakPresent(4), 0);
    EXPECT_EQ(Port_PakPresent(-1), 0);
}

TEST_F(Pak, LoadingNeverLosesTheFileItFinds) {
    struct Case {
        const char* what;
        int badCopiesBefore;  // .bad, .bad2 ... already there
        size_t size;          // 0: no file
        bool directory;
        s32 init;
        const char* keptAs;  // where the old bytes must now be, or ""
    };
    const Case cases[] = {
        {"no file", 0, 0, false, 0, ""},
        {"1,000 bytes", 0, 1000, false, 0, ".bad"},
        {"32,767 bytes", 0, 32767, false, 0, ".bad"},
        {"32,769 bytes", 0, 32769, false, 0, ".bad"},
        {"a .bad is there", 1, 1000, false, 0, ".bad2"},
        {"eight copies are there", 8, 1000, false, 0, ".bad9"},
        {"nine copies are there", 9, 1000, false, 1, ""},
        {"a directory", 0, 0, true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder fresh;
        Port_ConfigReset(fresh.path().c_str());
        Port_PakReset();
        std::string path = fresh / "Data/Saves/pak1.mpk";
        mkdir((fresh / "Data").c_str(), 0755);
        mkdir((fresh / "Data/Saves").c_str(), 0755);
        Bytes old(c.size);
        for (size_t i = 0; i < old.size(); i++) old[i] = u8(i * 7 + 1);
        if (c.size) ASSERT_TRUE(WriteFileBytes(path, old));
        if (c.directory) mkdir(path.c_str(), 0755);
        for (int k = 1; k <= c.badCopiesBefore; k++)
            WriteFile(path + (k == 1 ? ".bad" : ".bad" + std::to_string(k)), "older");
        EXPECT_EQ(Init(), c.init);
        if (c.init == 0) {
            EXPECT_TRUE(ReadFileBytes(path) == GoldenImage());
        } else if (c.directory) {
            struct stat st;
            EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        } else {
            EXPECT_TRUE(ReadFileBytes(path) == old);  // untouched
        }
        if (*c.keptAs) EXPECT_TRUE(ReadFileBytes(path + c.keptAs) == old);
        if (c.badCopiesBefore) EXPECT_EQ(ReadFile(path + ".bad"), "older");
        // Absent for the run: a second call does not try again.
        if (c.init) EXPECT_EQ(Init(), 1);
    }
}

TEST_F(Pak, BrokenIdIsRestoredFromAValidCopyAndTheOriginalKept) {
    Bytes m = GoldenImage();
    m[0x20 + 4] ^= 0xFF;  // ID checksum no longer agrees
    m[0x60 + 5] ^= 0xFF;  // first copy broken too: the second one serves
    ASSERT_TRUE(WriteFileBytes(pak(), m));
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Port_Rd32(&pfs->status), 1u);
    Bytes disk = ReadFileBytes(pak());
    EXPECT_TRUE(Bytes(disk.begin() + 0x20, disk.begin() + 0x40) == GoldenId());
    EXPECT_TRUE(ReadFileBytes(pak() + ".bad") == m);

    // No valid copy at all: left as it is, and the game is told (bit 2).
    Bytes none = GoldenImage();
    for (size_t at : {0x20, 0x60, 0x80, 0xC0}) none[at + 0x19] = 0;  // not a valid pak
    Port_PakReset();
    ASSERT_TRUE(WriteFileBytes(pak(), none));
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Port_Rd32(&pfs->status), 5u);
    EXPECT_TRUE(ReadFileBytes(pak()) == none);
    EXPECT_EQ(Pfs_RepairId(pfs), 0);
    EXPECT_EQ(Port_Rd32(&pfs->status), 1u);
}

// ---- the checker

TEST_F(Pak, CheckerDeletesBrokenNotesAndRepairsTheIndex) {
    struct Case {
        const char* what;
        void (*build)(Bytes&);
        std::vector<int> kept;     // notes still in use afterwards
        std::vector<int> deleted;  // notes deleted (each logged)
        bool repaired;             // the old file is kept as .bad
    };
    const Case cases[] = {
        {"a sound note", [](Bytes& m) { PutNote(m, 0, 5); Put16(m, 0x100 + 10, 6); Put16(m, 0x100 + 12, 1); SealIndex(m); },
         {0}, {}, false},
        {"a loop", [](Bytes& m) { PutNote(m, 0, 5); Put16(m, 0x100 + 10, 6); Put16(m, 0x100 + 12, 5); SealIndex(m); },
         {}, {0}, true},
        {"page 4 in the chain", [](Bytes& m) { PutNote(m, 0, 5); Put16(m, 0x100 + 10, 4); SealIndex(m); },
         {}, {0}, true},
        {"page 128 in the chain", [](Bytes& m) { PutNote(m, 0, 5); Put16(m, 0x100 + 10, 128); SealIndex(m); },
         {}, {0}, true},
        {"page 127 in the chain", [](Bytes& m) { PutNote(m, 0, 5); Put16(m, 0x100 + 10, 127); Put16(m, 0x100 + 254, 1); SealIndex(m); },
         {0}, {}, false},
        {"a shared page", [](Bytes& m) {
             PutNote(m, 0, 5); Put16(m, 0x100 + 10, 1);
             PutNote(m, 1, 6); Put16(m, 0x100 + 12, 5); SealIndex(m); },
         {0}, {1}, true},
        {"an empty chain", [](Bytes& m) { PutNote(m, 2, 1); SealIndex(m); }, {}, {2}, true},
        {"page 1 bad, page 2 good", [](Bytes& m) {
             PutNote(m, 0, 5); Put16(m, 0x100 + 10, 1); SealIndex(m); m[0x101] ^= 1; },
         {0}, {}, true},
        {"both index checksums bad", [](Bytes& m) {
             PutNote(m, 0, 5); Put16(m, 0x100 + 10, 1); SealIndex(m); m[0x101] ^= 1; m[0x201] ^= 1; },
         {0}, {}, true},
        {"an orphan page", [](Bytes& m) { Put16(m, 0x100 + 40, 1); SealIndex(m); }, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port_PakReset();
        unlink((pak() + ".bad").c_str());
        Bytes m = GoldenImage();
        c.build(m);
        ASSERT_TRUE(WriteFileBytes(pak(), m));
        ASSERT_EQ(Init(), 0);
        LogCapture log;
        EXPECT_EQ(osPfsChecker(pfs), 0);
        std::string text = log.text();
        Bytes disk = ReadFileBytes(pak());
        for (int i : c.kept) EXPECT_TRUE(NoteUsed(disk, i)) << "note " << i;
        for (int i : c.deleted) {
            EXPECT_FALSE(NoteUsed(disk, i)) << "note " << i;
            EXPECT_EQ(CountOf(text, "pak: note " + std::to_string(i) + " is broken; deleted"), 1u);
        }
        // The index is whole again: its checksum, its copy, and every page
        // no note uses free.
        EXPECT_EQ(disk[0x101], IndexSum(disk, 0x100));
        EXPECT_EQ(memcmp(&disk[0x100], &disk[0x200], 256), 0);
        EXPECT_EQ(c.repaired, ReadFileBytes(pak() + ".bad") == m);
        if (c.kept.empty()) EXPECT_TRUE(disk == GoldenImage());
    }
}

TEST_F(Pak, BrokenChainReadsAsInconsistent) {
    Bytes m = GoldenImage();
    PutNote(m, 0, 5);
    Put16(m, 0x100 + 10, 5);  // loops on itself
    SealIndex(m);
    ASSERT_TRUE(WriteFileBytes(pak(), m));
    ASSERT_EQ(Init(), 0);
    u8* data = Ram<u8>(0x80201000);
    EXPECT_EQ(osPfsReadWriteFile(pfs, 0, 0, 0, 32, data), 3);
    EXPECT_EQ(osPfsFileState(pfs, 0, Ram<OSPfsState>(0x80201400)), 3);
}

// A chain is read into room for the pak's 128 pages: the longest chain (every
// data page, 123) is whole, and one that loops stops at 128 pages, broken,
// without writing a page past the room.
TEST(PakChain, ALoopingChainStopsAtThePageCount) {
    struct Case {
        const char* what;
        void (*build)(Bytes&);
        int count;
        int written;  // pages filled in
    } cases[] = {
        {"every data page", [](Bytes& m) {
             PutNote(m, 0, 5);
             for (int pg = 5; pg < 127; pg++) Put16(m, 0x100 + 2 * pg, u16(pg + 1));
             Put16(m, 0x100 + 2 * 127, 1); }, 123, 123},
        {"a loop on itself", [](Bytes& m) { PutNote(m, 0, 5); Put16(m, 0x100 + 10, 5); }, -1, 128},
        {"a loop of two", [](Bytes& m) { PutNote(m, 0, 5); Put16(m, 0x100 + 10, 6); Put16(m, 0x100 + 12, 5); },
         -1, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes m = GoldenImage();
        c.build(m);
        u8 pages[130];
        memset(pages, 0xEE, sizeof pages);
        EXPECT_EQ(Port_PakTestNotePages(m.data(), 0, pages), c.count);
        EXPECT_NE(pages[c.written - 1], 0xEE) << "the last page of the room";
        EXPECT_EQ(pages[c.written], 0xEE) << "one page past what the chain may fill";
        EXPECT_EQ(pages[129], 0xEE);
    }
}

// ---- notes

TEST_F(Pak, AllocatingTakesTheFirstFreePagesInOrder) {
    PlantBEString(0x80200100, "GRINDMOOR SAVE");
    PlantBEBytes(0x80200120, "A\0\0\0", 4);
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Alloc(800), 0);
    EXPECT_EQ(FileNo(), 0);
    Bytes disk = ReadFileBytes(pak());
    EXPECT_EQ(Be16(disk, 0x306), 5);
    EXPECT_EQ(Be16(disk, 0x100 + 10), 6);
    EXPECT_EQ(Be16(disk, 0x100 + 12), 7);
    EXPECT_EQ(Be16(disk, 0x100 + 14), 8);
    EXPECT_EQ(Be16(disk, 0x100 + 16), 1);
    EXPECT_EQ(Be16(disk, 0x100 + 18), 3);
    EXPECT_EQ(disk[0x308], 2);
    EXPECT_EQ(memcmp(&disk[0x310], "GRINDMOOR SAVE", 14), 0);
    EXPECT_EQ(disk[0x30C], 'A');
    s32* bytes = Ram<s32>(0x80200140);
    ASSERT_EQ(osPfsFreeBlocks(pfs, bytes), 0);
    EXPECT_EQ(Port_Rd32(bytes), 30464u);
    // Found again by its names; the state the game reads.
    EXPECT_EQ(osPfsFindFile(pfs, kCompany, kGame, name, ext, file), 0);
    EXPECT_EQ(FileNo(), 0);
    OSPfsState* st = Ram<OSPfsState>(0x80200200);
    ASSERT_EQ(osPfsFileState(pfs, 0, st), 0);
    EXPECT_EQ(Port_Rd32(&st->file_size), 1024u);
    EXPECT_EQ(Port_Rd32(&st->game_code), kGame);
    EXPECT_EQ(Port_Rd16(&st->company_code), kCompany);
    u8 n[16];
    Port_ReadN64Bytes(n, st->game_name, 16);
    EXPECT_EQ(memcmp(n, "GRINDMOOR SAVE", 14), 0);
    // Deleted: every page free again.
    EXPECT_EQ(osPfsDeleteFile(pfs, kCompany, kGame, name, ext), 0);
    EXPECT_TRUE(ReadFileBytes(pak()) == GoldenImage());
    EXPECT_EQ(osPfsDeleteFile(pfs, kCompany, kGame, name, ext), 5);
    EXPECT_EQ(osPfsFindFile(pfs, kCompany, kGame, name, ext, file), 5);
    EXPECT_EQ(FileNo(), -1);
}

TEST_F(Pak, AllocationResults) {
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Alloc(800, 0), 5);                                                   // no game code
    EXPECT_EQ(osPfsAllocateFile(pfs, 0, kGame, name, ext, 800, file), 5);         // no company
    EXPECT_EQ(Alloc(0), 5);
    EXPECT_EQ(Alloc(123 * 256 + 1), 7);  // one byte more than the pak holds
    ASSERT_EQ(Alloc(123 * 256), 0);      // exactly all of it
    EXPECT_EQ(Alloc(32), 9);             // the same names again
    ASSERT_EQ(osPfsDeleteFile(pfs, kCompany, kGame, name, ext), 0);
    // Sixteen notes fill the table; the seventeenth has no slot.
    for (int i = 0; i < 16; i++) {
        PlantBE8(0x80200100, u8('A' + i));
        ASSERT_EQ(Alloc(256), 0) << i;
    }
    PlantBE8(0x80200100, 'Z');
    EXPECT_EQ(Alloc(256), 8);
}

TEST_F(Pak, NotesRoundTripInConsoleOrder) {
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Alloc(800), 0);
    Bytes save(800);
    for (size_t i = 0; i < save.size(); i++) save[i] = u8(i * 13 + 5);
    PlantBEBytes(0x80202000, save.data(), 800);
    u8* src = Ram<u8>(0x80202000);
    ASSERT_EQ(osPfsReadWriteFile(pfs, 0, 1, 0, 800, src), 0);
    Bytes disk = ReadFileBytes(pak());
    EXPECT_EQ(memcmp(&disk[5 * 256], save.data(), 800), 0);  // pages 5 to 8 in order
    // Values the game stored as words reach the image in console order.
    Port_Wr32(src, 0x11223344u);
    ASSERT_EQ(osPfsReadWriteFile(pfs, 0, 1, 0, 32, src), 0);
    disk = ReadFileBytes(pak());
    EXPECT_EQ(disk[5 * 256], 0x11);
    EXPECT_EQ(disk[5 * 256 + 3], 0x44);
    u8* dst = Ram<u8>(0x80203000);
    ASSERT_EQ(osPfsReadWriteFile(pfs, 0, 0, 256, 64, dst), 0);
    EXPECT_EQ(Port_Rd8(dst), save[256]);
    EXPECT_EQ(Port_Rd32(dst + 4), u32(save[260]) << 24 | u32(save[261]) << 16 | u32(save[262]) << 8 | save[263]);
}

TEST_F(Pak, ReadWriteRefusesWhatLiesOutsideTheNote) {
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Alloc(800), 0);  // four pages: 1,024 bytes
    u8* data = Ram<u8>(0x80202000);
    struct Case {
        s32 file, offset, size;
        s32 result;
    };
    const Case cases[] = {
        {0, 0, 32, 0},      {0, 16, 32, 5},    {0, 0, 16, 5},     {0, 992, 32, 0},
        {0, 1024, 32, 5},   {0, 992, 64, 5},   {0, -32, 32, 5},   {0, 0, 0, 5},
        {-1, 0, 32, 5},     {-1000, 0, 32, 5}, {15, 0, 32, 5},    {16, 0, 32, 5},
        {0, 0x7FFFFFE0, 0x7FFFFFE0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.offset << " " << c.size);
        EXPECT_EQ(osPfsReadWriteFile(pfs, c.file, 0, c.offset, c.size, data), c.result);
    }
    // A record the pak calls never initialised.
    OSPfs* blank = Ram<OSPfs>(0x80204000);
    EXPECT_EQ(osPfsReadWriteFile(blank, 0, 0, 0, 32, data), 5);
    EXPECT_EQ(osPfsReadWriteFile(nullptr, 0, 0, 0, 32, data), 5);
    EXPECT_EQ(osPfsChecker(blank), 5);
}

// ---- saves that fail

TEST_F(Pak, FailedSaveKeepsTheOldFileAndIsWrittenLater) {
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Alloc(800), 0);
    Bytes before = ReadFileBytes(pak());
    u8* src = Ram<u8>(0x80202000);
    PlantBE8(0x80202000, 0xAB);

    // The temporary file's name is taken by a folder.
    mkdir((pak() + ".tmp").c_str(), 0755);
    EXPECT_EQ(osPfsReadWriteFile(pfs, 0, 1, 0, 32, src), 4);
    EXPECT_TRUE(ReadFileBytes(pak()) == before);
    rmdir((pak() + ".tmp").c_str());

    // The disk takes only part of the file.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 16384;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    s32 r = osPfsReadWriteFile(pfs, 0, 1, 0, 32, src);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(r, 4);
    EXPECT_TRUE(ReadFileBytes(pak()) == before);
    EXPECT_EQ(ReadFile(pak() + ".tmp"), "<missing>");

    // At exit the change reaches the file.
    Port_PakSaveAll();
    Bytes after = ReadFileBytes(pak());
    ASSERT_EQ(after.size(), kPakSize);
    EXPECT_EQ(after[5 * 256], 0xAB);
}

// A save folder that cannot be made is the reason every save then fails: the
// log names it, not the temporary file that could not be created in it.
TEST_F(Pak, ASaveFolderThatCannotBeMadeIsNamedAsTheReason) {
    struct Case {
        const char* what;
        bool readOnly;  // else "Data" is a link to nowhere
        const char* reason;
    } cases[] = {
        {"Data is a link to nowhere", false, "Data: File exists"},
        {"a read-only program folder", true, "Data: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Permissions do not stop root: that row needs another user.
        if (c.readOnly && geteuid() == 0) continue;
        TempFolder base;
        Port_ConfigReset(base.path().c_str());
        Port_PakReset();
        if (c.readOnly) chmod(base.path().c_str(), 0555);
        else ASSERT_EQ(symlink((base / "nowhere").c_str(), (base / "Data").c_str()), 0);
        LogCapture log;
        Init();
        std::string text = log.text();
        chmod(base.path().c_str(), 0755);
        std::string want = "pak: cannot replace " + base.path() + "Data/Saves/pak1.mpk: cannot make the folder " +
                           base.path() + c.reason;
        EXPECT_NE(text.find(want), std::string::npos) << text;
    }
}

TEST_F(Pak, LeftoverTemporaryFileIsIgnored) {
    ASSERT_TRUE(WriteFile(pak() + ".tmp", "half a pak"));
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(ReadFileBytes(pak()) == GoldenImage());
    EXPECT_EQ(ReadFile(pak() + ".tmp"), "<missing>");
}

TEST_F(Pak, IsPlugReportsControllersWithPaks) {
    u8* bits = Ram<u8>(0x80200300);
    gPortConfig.keyboardPlayer = 3;
    EXPECT_EQ(osPfsIsPlug(nullptr, bits), 0);
    EXPECT_EQ(Port_Rd8(bits), 0x01);
    gPortConfig.pakOnAllPorts = 1;
    EXPECT_EQ(osPfsIsPlug(nullptr, bits), 0);
    EXPECT_EQ(Port_Rd8(bits), 0x05);
}

}  // namespace

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Rewrites the first note of controller 1's pak until it is killed: every
// generation fills the note's 800 bytes with one value (1, 2, ... 255, 1 ...).
[[noreturn]] void RewriteForever(int ready) {
    Port_PakReset();
    OSPfs* pfs = Ram<OSPfs>(0x80200000);
    u8* data = Ram<u8>(0x80202000);
    if (osPfsInitPak(nullptr, pfs, 0) != 0) _exit(3);
    if (write(ready, "r", 1) != 1) _exit(4);
    for (unsigned gen = 0;; gen++) {
        memset(data, int(gen % 255 + 1), 800);
        Port_MarkBE(data, 800);
        if (osPfsReadWriteFile(pfs, 0, 1, 0, 800, data) != 0) _exit(5);
    }
}

// A writer killed at any moment leaves the whole previous pak or the whole
// new one: 32,768 bytes, a valid index, the note holding one generation.
TEST_F(Pak, KillNineNeverLeavesAHalfWrittenPak) {
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Alloc(800), 0);
    int generationsSeen = 0;
    u8 lastValue = 0;
    for (int round = 0; round < 200; round++) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            freopen("/dev/null", "w", stderr);
            RewriteForever(ready[1]);
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // Spread over 0 to 5 ms after the writer is ready.
        timespec delay{0, long(round % 11) * 500000L};
        nanosleep(&delay, nullptr);
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        Bytes disk = ReadFileBytes(pak());
        ASSERT_EQ(disk.size(), kPakSize) << "round " << round;
        ASSERT_EQ(disk[0x101], IndexSum(disk, 0x100)) << "round " << round;
        ASSERT_EQ(Be16(disk, 0x306), 5);
        const u8* note = &disk[5 * 256];
        for (int i = 1; i < 800; i++) ASSERT_EQ(note[i], note[0]) << "round " << round << " byte " << i;
        if (note[0] != lastValue) generationsSeen++;
        lastValue = note[0];
    }
    EXPECT_GT(generationsSeen, 1);  // the writer did get on between kills
}

}  // namespace
