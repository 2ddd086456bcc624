// What a synthetic cart planted, as mkcart writes it beside the cart.
#include "tools/mkcart/cart_planted.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "game_addr.h"
#include "port/src/ram.h"
#include "src/res.h"
#include "src/romfile/romfile.h"
#include "tests/kit/archive_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/dataseg.h"

namespace {

std::string rowLine(const char* name, u32 addr, u32 first, u32 last) {
    char b[160];
    snprintf(b, sizeof b, "row %s 0x%08X bytes %u-%u\n", name, addr, first, last);
    return b;
}

// Rows are planted by the bytes placed in them, zeros placed on purpose
// among them, wherever the boot finds them: in the data segment or in a
// block it loads. Bytes merely left zero are not planted.
TEST(CartPlanted, RowsAreThoseWhoseBytesWerePlaced) {
    Cart cart;
    Cart_Init(&cart);
    EXPECT_EQ(Cart_PlantedText(&cart), "") << "a fresh cart plants nothing (the header lies outside the data)";
    const u8 zeros[2] = {0, 0};
    ASSERT_EQ(Cart_PutData(&cart, GameAddr::kSinsTable + 4, zeros, 2), 0);
    ASSERT_EQ(Cart_PutData32(&cart, GameAddr::gSoundIdVolume, 7), 0);
    const u8 one = 1;
    ASSERT_EQ(Cart_Put(&cart, Cart_DataOffset(GameAddr::kSinsTable) + 9, &one, 1), 0) << "by its cart offset";
    ASSERT_EQ(Cart_Put(&cart, kResBlobRom, &one, 1), 0) << "the resource blob is no row";
    EXPECT_EQ(Cart_PlantedText(&cart), rowLine("kSinsTable", GameAddr::kSinsTable, 4, 5) +
                                           rowLine("kSinsTable", GameAddr::kSinsTable, 9, 9) +
                                           rowLine("gSoundIdVolume", GameAddr::gSoundIdVolume, 0, 3));
}

// The first and last byte of the data segment and of each block are the
// cart's data, the bytes beside them in the image are not (the data segment
// and the two blocks lie end to end in the image, from kRomDataStart to the
// resource blob). A byte before the first row is named by its address.
TEST(CartPlanted, TheEndsOfTheDataAndTheBlocksAreTheirsAndTheBytesBesideThemAreNot) {
    const PortBootBlock& b0 = kPortBootBlocks[0];
    const PortBootBlock& b1 = kPortBootBlocks[1];
    struct Case {
        u32 rom;
        std::string line;
    } kCases[] = {
        {kRomDataStart - 1, ""},
        {kRomDataStart, "row @8007ADD0 0x8007ADD0 bytes 0-0\n"},
        {kRomDataEnd - 1, rowLine("kLogLn2", GameAddr::kLogLn2, 159, 159)},
        {b0.rom, rowLine("gSoundIdDuration", GameAddr::gSoundIdDuration, 0, 0)},
        {b1.rom + b1.size - 1, rowLine("kUiFontStyles", GameAddr::kUiFontStyles, 107, 107)},
        {b1.rom + b1.size, ""},
    };
    ASSERT_EQ(kRomDataEnd, b0.rom);
    ASSERT_EQ(b0.rom + b0.size, b1.rom);
    for (const Case& c : kCases) {
        Cart cart;
        Cart_Init(&cart);
        const u8 one = 1;
        ASSERT_EQ(Cart_Put(&cart, c.rom, &one, 1), 0);
        EXPECT_EQ(Cart_PlantedText(&cart), c.line) << std::hex << c.rom;
    }
}

// The resource table's rows up to its count; a count the game refuses (below
// zero, or more rows than fit before the count) plants none, as the game
// then sees none.
TEST(CartPlanted, ResourcesAreTheTablesRowsUpToItsCount) {
    constexpr u32 kMaxRows = (GameAddr::gNumResTypes - GameAddr::gResTypes) / sizeof(ResType);
    struct Case {
        s32 count;
        size_t lines;
    } kCases[] = {{-1, 0}, {0, 0}, {2, 2}, {s32(kMaxRows), kMaxRows}, {s32(kMaxRows) + 1, 0}};
    for (const Case& c : kCases) {
        Cart cart;
        Cart_Init(&cart);
        std::vector<CartResource> rows(kMaxRows);
        for (u32 i = 0; i < kMaxRows; i++) rows[i] = {s32(70000 + i), 8 * i, 0, 0, 0};
        ASSERT_EQ(Cart_PutResources(&cart, rows.data(), kMaxRows), 0);
        ASSERT_EQ(Cart_PutBE32(&cart, Cart_DataOffset(GameAddr::gNumResTypes), u32(c.count)), 0);
        const std::string text = Cart_PlantedText(&cart);
        size_t lines = 0;
        for (size_t at = text.find("resource "); at != std::string::npos; at = text.find("resource ", at + 1)) lines++;
        EXPECT_EQ(lines, c.lines) << c.count;
        if (c.lines >= 2) {
            EXPECT_NE(text.find("resource 70000\nresource 70001\n"), std::string::npos) << c.count;
        }
    }
}

// The archive's files by their base names; a range without an archive has
// none.
TEST(CartPlanted, FilesAreTheArchivesByTheirBaseNames) {
    Cart cart;
    Cart_Init(&cart);
    EXPECT_EQ(Cart_PlantedText(&cart).find("file "), std::string::npos);
    const Bytes zip = BuildZip({{"tracks/oval.o", TextData(100, 1)}, {"sky.bin", TextData(50, 2), true}}, "",
                               kRomArchiveEnd - kRomArchiveStart);
    ASSERT_EQ(Cart_Put(&cart, kRomArchiveStart, zip.data(), u32(zip.size())), 0);
    const std::string text = Cart_PlantedText(&cart);
    EXPECT_NE(text.find("file oval.o\nfile sky.bin\n"), std::string::npos) << text;
}

TEST(CartPlanted, TheToolWritesItBesideTheCart) {
    TempFolder dir;
    const std::string out = dir / "cart.z64";
    const std::string cmd = std::string(GMOR_MKCART) + " " + out + " @0x800B4E80=0102";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(ReadFile(out + ".planted"), rowLine("kSinsTable", GameAddr::kSinsTable, 0, 1));
    // A planted file that cannot be written fails the tool as the cart would.
    const std::string other = dir / "other.z64";
    ASSERT_EQ(mkdir((other + ".planted").c_str(), 0700), 0);
    const std::string bad = std::string(GMOR_MKCART) + " " + other + " 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(system(bad.c_str())), 1);
}

}  // namespace
