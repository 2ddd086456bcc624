// The report of what a run read of the cart's data: the cart's bytes marked
// not yet read, noted at their first read by game code or a host reader and
// never once the game has stored to them, named by the registry's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game_addr.h"
#include "port/fast3d/gfx_read.h"
#include "port/src/cart_data.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "port/src/shadow_reads.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/port/shadow_game_fixture.h"
#include "tests/port/src/temp_folder.h"

namespace {

u8* at(u32 a) { return reinterpret_cast<u8*>(uintptr_t(a)); }
template <typename T>
T* as(u32 a) {
    return reinterpret_cast<T*>(uintptr_t(a));
}
std::string marks(u32 a, u32 n) {
    std::string s;
    char b[4];
    for (u32 i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02X", Port_ShadowOf(a)[i]);
        s += b;
    }
    return s;
}
std::string rowLine(const char* name, u32 addr, u32 first, u32 last) {
    char b[160];
    snprintf(b, sizeof b, "row %s 0x%08X bytes %u-%u\n", name, addr, first, last);
    return b;
}

// kSinsTable: 2 KB of the data segment, one row; its first 16 bytes as the
// cart holds them.
constexpr u32 kTable = GameAddr::kSinsTable;
constexpr u8 kCartBytes[16] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                               0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Native memory of the heap, zero.
constexpr u32 kScratch = 0x80200000;

class CartReads : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        Port_CartReadsReset();
        Port_CartReadsStart(path_.c_str());
        PlantBEBytes(kTable, kCartBytes, sizeof kCartBytes);
        Port_CartReadsArm(kTable, sizeof kCartBytes);
    }
    void TearDown() override { Port_CartReadsReset(); }
    TempFolder dir_;
    std::string path_ = dir_ / "reads.txt";
};

TEST_F(CartReads, TheCartsBytesWaitForTheirFirstRead) {
    EXPECT_EQ(marks(kTable, 16), "03030303030303030303030303030303");
    EXPECT_EQ(Port_CartReadsText(), "") << "nothing read yet";
}

// Each width of game load notes exactly its own bytes, reads the console's
// value, and leaves the marks a run without the report would have.
TEST_F(CartReads, AGameLoadNotesItsBytesAndReadsTheConsolesValue) {
    struct Case {
        u32 offset, width;
        u64 value;
        const char* marksAfter;
    } kCases[] = {
        {3, 1, 0x78, "01"},
        {4, 2, 0x9ABC, "2020"},
        {8, 4, 0x01234567, "40404040"},
        {8, 8, 0x0123456789ABCDEFull, "8080808080808080"},
    };
    for (const Case& c : kCases) {
        SetUp();
        const u32 a = kTable + c.offset;
        LogCapture log;
        u64 v = 0;
        switch (c.width) {
        case 1: v = Fix_Load8(as<u8>(a)); break;
        case 2: v = Fix_Load16(as<u16>(a)); break;
        case 4: v = Fix_Load32(as<u32>(a)); break;
        case 8: v = Fix_Load64(as<u64>(a)); break;
        }
        EXPECT_EQ(v, c.value) << c.width;
        EXPECT_EQ(marks(a, c.width), c.marksAfter) << c.width;
        EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, c.offset, c.offset + c.width - 1)) << c.width;
        const std::string t = log.text();
        EXPECT_EQ(CountOf(t, "shadow: "), 0u) << t;
        TearDown();
    }
}

// A byte the game stores to before reading it is the game's: its read is
// not the cart's. A byte store keeps the byte big-endian, so the word
// around it still converts whole at its first load: on the hooks' slow path
// (the first store after a reset, which looks for a watch), on their fast
// path and from the host.
TEST_F(CartReads, AStoreBeforeTheFirstReadMakesTheBytesTheGames) {
    LogCapture log;
    Fix_Store8(at(kTable), 0xAA);
    EXPECT_EQ(marks(kTable, 4), "01030303");
    EXPECT_EQ(Fix_Load32(as<u32>(kTable)), 0xAA345678u);
    EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, 1, 3));
    // A word stored and loaded elsewhere: the watch looked for, no byte's
    // mark handed over, so the next byte store takes the fast path.
    Fix_Store32(as<u32>(kScratch), 0);
    EXPECT_EQ(Fix_Load32(as<u32>(kScratch)), 0u);
    Fix_Store8(at(kTable + 4), 0xBB);
    EXPECT_EQ(marks(kTable + 4, 4), "01030303");
    EXPECT_EQ(Fix_Load32(as<u32>(kTable + 4)), 0xBBBCDEF0u);
    EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, 1, 3) + rowLine("kSinsTable", kTable, 5, 7));
    Fix_Store32(as<u32>(kTable + 8), 7);
    EXPECT_EQ(Fix_Load32(as<u32>(kTable + 8)), 7u);
    EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, 1, 3) + rowLine("kSinsTable", kTable, 5, 7))
        << "a stored word is not read from the cart";
    Port_Wr8(at(kTable + 12), 0x55);
    EXPECT_EQ(marks(kTable + 12, 1), "01") << "a host's byte store keeps it big-endian too";
    EXPECT_EQ(Fix_Load32(as<u32>(kTable + 12)), 0x55ABCDEFu);
    EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, 1, 3) + rowLine("kSinsTable", kTable, 5, 7) +
                                        rowLine("kSinsTable", kTable, 13, 15));
    const std::string t = log.text();
    EXPECT_EQ(CountOf(t, "shadow: "), 0u) << t;
}

// A copy reads its source: the cart's bytes copied are noted where they lie,
// and the copy holds plain big-endian bytes, converted at their first load.
TEST_F(CartReads, ACopyReadsItsSource) {
    constexpr u32 kDst = 0x80200000;
    struct Case {
        const char* how;
        void (*copy)(FixRec*, const FixRec*);
    } kCases[] = {
        {"memcpy", Fix_MemcpyRec},
        {"struct assignment", Fix_AssignRec},
    };
    for (const Case& c : kCases) {
        SetUp();
        LogCapture log;
        c.copy(as<FixRec>(kDst), as<FixRec>(kTable));
        EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, 0, 15)) << c.how;
        EXPECT_EQ(marks(kDst, 16), "01010101010101010101010101010101") << c.how;
        EXPECT_EQ(Fix_Load32(as<u32>(kDst + 4)), 0x9ABCDEF0u) << c.how;
        EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, 0, 15)) << "the copy is not the cart's data";
        const std::string t = log.text();
        EXPECT_EQ(CountOf(t, "shadow: "), 0u) << c.how << t;
        TearDown();
    }
}

// Host readers (the renderer, the audio interpreter) note what they read of
// the cart's bytes and leave the marks to the game's thread.
TEST_F(CartReads, HostReadersNoteWhatTheyReadAndLeaveTheMarks) {
    struct Case {
        const char* reader;
        u32 offset, width;
        u64 (*read)(u32 a);
        u64 value;
    } kCases[] = {
        {"Port_Rd8", 5, 1, [](u32 a) { return u64(Port_Rd8(at(a))); }, 0xBC},
        {"Port_Rd16", 6, 2, [](u32 a) { return u64(Port_Rd16(at(a))); }, 0xDEF0},
        {"Port_Rd32", 8, 4, [](u32 a) { return u64(Port_Rd32(at(a))); }, 0x01234567},
        {"rd32", 12, 4, [](u32 a) { return u64(rd32(at(a))); }, 0x89ABCDEF},
        {"Port_Rd64", 0, 8, [](u32 a) { return Port_Rd64(at(a)); }, 0x123456789ABCDEF0ull},
        {"Port_ReadN64Bytes", 8, 8,
         [](u32 a) {
             u8 b[8];
             Port_ReadN64Bytes(b, at(a), 8);
             u64 v = 0;
             for (u8 x : b) v = v << 8 | x;
             return v;
         },
         0x0123456789ABCDEFull},
    };
    for (const Case& c : kCases) {
        SetUp();
        EXPECT_EQ(c.read(kTable + c.offset), c.value) << c.reader;
        EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, c.offset, c.offset + c.width - 1)) << c.reader;
        std::string unread;
        for (u32 i = 0; i < c.width; i++) unread += "03";
        EXPECT_EQ(marks(kTable + c.offset, c.width), unread) << c.reader;
        TearDown();
    }
}

// Converting the cart's values is the game's way of reading them.
TEST_F(CartReads, ConvertingTheCartsBytesReadsThem) {
    Port_Convert(at(kTable + 4), 2, 4);
    EXPECT_EQ(marks(kTable + 4, 8), "4040404040404040");
    EXPECT_EQ(Fix_Load32(as<u32>(kTable + 8)), 0x01234567u);
    EXPECT_EQ(Port_CartReadsText(), rowLine("kSinsTable", kTable, 4, 11));
}

TEST_F(CartReads, TheBootsBlocksAreTheCartsToo) {
    const u32 a = GameAddr::gSoundIdVolume;
    PlantBE32(a, 0x11223344);
    Port_BlockLoaded(kPortBootBlocks[0].ram, kPortBootBlocks[0].size);
    EXPECT_EQ(marks(a, 4), "03030303");
    EXPECT_EQ(Fix_Load32(as<u32>(a)), 0x11223344u);
    EXPECT_EQ(Port_CartReadsText(), rowLine("gSoundIdVolume", a, 0, 3));
}

TEST_F(CartReads, OffNothingIsMarkedOrNoted) {
    Port_CartReadsReset();
    PlantBEBytes(kTable, kCartBytes, sizeof kCartBytes);
    Port_CartReadsArm(kTable, sizeof kCartBytes);
    EXPECT_EQ(marks(kTable, 4), "01010101");
    EXPECT_EQ(Fix_Load32(as<u32>(kTable)), 0x12345678u);
    Port_CartReadsNoteResource(5);
    EXPECT_EQ(Port_CartReadsText(), "");
    EXPECT_EQ(Port_CartReadsWrite(), -1);
}

// Resources and archive files once each, ascending, after the rows; a file
// named by the game's string as the console holds it.
TEST_F(CartReads, TheReportListsEachResourceAndFileOnceInOrder) {
    constexpr u32 kName = 0x80200000;
    PlantBEString(kName, "track04.o");
    Port_CartReadsNoteResource(72001);
    Port_CartReadsNoteResource(-1);
    Port_CartReadsNoteResource(72001);
    Port_CartReadsNoteFile(reinterpret_cast<const char*>(at(kName)));
    Port_CartReadsNoteFile("menus.o");
    Port_CartReadsNoteFile("track04.o");
    (void)Fix_Load8(at(kTable));
    const std::string want =
        rowLine("kSinsTable", kTable, 0, 0) + "resource -1\nresource 72001\nfile menus.o\nfile track04.o\n";
    EXPECT_EQ(Port_CartReadsText(), want);
    ASSERT_EQ(Port_CartReadsWrite(), 0);
    EXPECT_EQ(ReadFile(path_), want);
}

TEST_F(CartReads, AReportThatCannotBeWrittenSaysWhyOnce) {
    Port_CartReadsReset();
    Port_CartReadsStart("/nonexistent-folder/reads.txt");
    LogCapture log;
    EXPECT_EQ(Port_CartReadsWrite(), -1);
    const std::string t = log.text();
    EXPECT_EQ(CountOf(t, "cartreads: cannot write /nonexistent-folder/reads.txt"), 1u) << t;
}

// ---- The cart's data as one run of indices, and its bytes named by rows.

TEST(CartData, IndicesRunOverTheDataSegmentThenTheBootBlocks) {
    struct Case {
        uintptr_t addr;
        s64 index;
    } kCases[] = {
        {kRamStart - 1, -1},
        {kRamStart, 0},
        {kDataSegEnd - 1, kCartDataSegBytes - 1},
        {kDataSegEnd, -1},
        {kCartBootStart - 1, -1},
        {kCartBootStart, kCartDataSegBytes},
        {kCartBootEnd - 1, kCartDataBytes - 1},
        {kCartBootEnd, -1},
    };
    for (const Case& c : kCases) EXPECT_EQ(Port_CartDataIndex(c.addr), c.index) << std::hex << c.addr;
}

TEST(CartData, CartOffsetsGiveTheIndexOfWhereTheirByteLands) {
    const PortBootBlock& b1 = kPortBootBlocks[0];
    const PortBootBlock& b2 = kPortBootBlocks[1];
    struct Case {
        u32 rom;
        s64 index;
    } kCases[] = {
        {kRomDataStart - 1, -1},
        {kRomDataStart, 0},
        {kRomDataEnd - 1, kCartDataSegBytes - 1},
        {b1.rom, Port_CartDataIndex(b1.ram)},
        {b1.rom + b1.size - 1, Port_CartDataIndex(b1.ram + b1.size - 1)},
        {b2.rom, Port_CartDataIndex(b2.ram)},
        {b2.rom + b2.size - 1, kCartDataBytes - 1},
        {b2.rom + b2.size, -1},
    };
    for (const Case& c : kCases) EXPECT_EQ(Port_CartDataIndexOfRom(c.rom), c.index) << std::hex << c.rom;
}

// A run of bytes is cut where a row starts and where a range of the cart's
// data ends; bytes below the first row of their range are named by the
// range's start.
TEST(CartData, BytesAreNamedByTheRowTheyLieIn) {
    const u32 firstRow = kGameRamRows[0].addr;
    struct Case {
        const char* what;
        std::vector<u32> addrs;
        std::string lines;
    } kCases[] = {
        {"a run across a row's start", {firstRow - 1, firstRow},
         rowLine("@8007ADD0", kRamStart, firstRow - 1 - kRamStart, firstRow - 1 - kRamStart) +
             rowLine(kGameRamRows[0].name, firstRow, 0, 0)},
        {"the data segment's last byte and the boot blocks' first", {kDataSegEnd - 1, kCartBootStart},
         rowLine("kLogLn2", GameAddr::kLogLn2, kDataSegEnd - 1 - GameAddr::kLogLn2,
                 kDataSegEnd - 1 - GameAddr::kLogLn2) +
             rowLine("gSoundIdDuration", kCartBootStart, 0, 0)},
        {"two runs of one row", {kTable, kTable + 1, kTable + 3},
         rowLine("kSinsTable", kTable, 0, 1) + rowLine("kSinsTable", kTable, 3, 3)},
    };
    for (const Case& c : kCases) {
        auto has = [&](u32 i) {
            for (u32 a : c.addrs)
                if (Port_CartDataIndex(a) == s64(i)) return true;
            return false;
        };
        EXPECT_EQ(Port_CartDataRows(has), c.lines) << c.what;
    }
}

}  // namespace
