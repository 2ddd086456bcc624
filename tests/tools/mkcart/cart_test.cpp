// The synthetic cart builder and the mkcart tool on it.
#include "tools/mkcart/cart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/port/src/temp_folder.h"

namespace {

// Copies n bytes out for comparison; offset + n must lie within b, as nothing here checks it.
std::vector<u8> At(const std::vector<u8>& b, u32 offset, u32 n) {
    return std::vector<u8>(b.begin() + offset, b.begin() + offset + n);
}

TEST(CartBuilder, NewCartIs16MBOfZerosAfterTheHeaderWord) {
    Cart cart;
    Cart_Init(&cart);
    ASSERT_EQ(cart.bytes.size(), 16u * 1024 * 1024);
    EXPECT_EQ(At(cart.bytes, 0, 4), (std::vector<u8>{0x80, 0x37, 0x12, 0x40}));
    EXPECT_TRUE(std::all_of(cart.bytes.begin() + 4, cart.bytes.end(), [](u8 b) { return b == 0; }));
}

TEST(CartBuilder, PutPlacesBytesOnlyWhollyInsideTheImage) {
    Cart cart;
    Cart_Init(&cart);
    const u8 four[4] = {1, 2, 3, 4};
    EXPECT_EQ(Cart_Put(&cart, 0x123456, four, 4), 0);
    // Reads one byte more on either side, so a placement that spilled over or landed one off would
    // show.
    EXPECT_EQ(At(cart.bytes, 0x123455, 6), (std::vector<u8>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(Cart_PutBE32(&cart, kRomSize - 4, 0xA1B2C3D4u), 0);
    EXPECT_EQ(At(cart.bytes, kRomSize - 4, 4), (std::vector<u8>{0xA1, 0xB2, 0xC3, 0xD4}));

    // The first two cases run one byte past the end or start there. In the third, offset + n wraps
    // round to 1 in 32 bits, so a bound check on that sum alone would let it through. The last is
    // too long even from offset 0.
    const struct {
        u32 offset, n;
    } kOutside[] = {{kRomSize - 3, 4}, {kRomSize, 1}, {0xFFFFFFFFu, 2}, {0, kRomSize + 1}};
    std::vector<u8> before = cart.bytes;
    // As long as the longest case, so the source is readable throughout; 0xEE differs from what
    // the cart holds, so even a partial write changes the image.
    std::vector<u8> big(kRomSize + 1, 0xEE);
    for (const auto& c : kOutside) {
        EXPECT_EQ(Cart_Put(&cart, c.offset, big.data(), c.n), -1) << c.offset << "+" << c.n;
    }
    EXPECT_TRUE(cart.bytes == before) << "a refused placement wrote bytes";
}

TEST(CartBuilder, WritesEachByteOrder) {
    Cart cart;
    Cart_Init(&cart);
    const u8 eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Cart_Put(&cart, 0x10, eight, 8);
    // The same eight bytes end the image, to show that the reordering reaches its last word.
    Cart_Put(&cart, kRomSize - 8, eight, 8);
    const struct {
        CartOrder order;
        std::vector<u8> head, placed;
    } kCases[] = {
        {kCartZ64, {0x80, 0x37, 0x12, 0x40}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {kCartV64, {0x37, 0x80, 0x40, 0x12}, {2, 1, 4, 3, 6, 5, 8, 7}},
        {kCartN64, {0x40, 0x12, 0x37, 0x80}, {4, 3, 2, 1, 8, 7, 6, 5}},
    };
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_mkcart_order_test.bin";
    // V64 swaps the bytes of each pair, N64 reverses each group of four. One cart serves all three
    // writes, so a write that reordered the image in place would spoil the next order's file.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.order);
        ASSERT_EQ(Cart_Write(&cart, path.c_str(), c.order), 0);
        std::vector<u8> file = ReadFileBytes(path);
        ASSERT_EQ(file.size(), kRomSize);
        EXPECT_EQ(At(file, 0, 4), c.head);
        EXPECT_EQ(At(file, 0x10, 8), c.placed);
        EXPECT_EQ(At(file, kRomSize - 8, 8), c.placed);
    }
    unlink(path.c_str());
    EXPECT_EQ(Cart_Write(&cart, "/nonexistent-folder/cart.z64", kCartZ64), -1);
}

// The whole name has to match: letter case is ignored, but a trailing space or an empty name is
// refused.
TEST(CartBuilder, ParsesOrderNamesInAnyCase) {
    const struct {
        const char* name;
        int result;
        CartOrder order;
    } kCases[] = {{"z64", 0, kCartZ64}, {"V64", 0, kCartV64}, {"n64", 0, kCartN64},
                  {"x64", -1, kCartZ64}, {"", -1, kCartZ64}, {"z64 ", -1, kCartZ64}};
    for (const auto& c : kCases) {
        CartOrder o = kCartZ64;
        EXPECT_EQ(Cart_ParseOrder(c.name, &o), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(o, c.order) << c.name;
        }
    }
}

// Exit code 2 stands for arguments the tool refuses, 1 for a cart it cannot write. Only the first
// case succeeds, and its decimal offset 16777212 is the image's last word (0x1000000 - 4).
TEST(MkcartTool, WritesPlacementsInTheChosenOrderAndRefusesBadArguments) {
    std::string out = testing::TempDir() + std::to_string(getpid()) + "_mkcart_tool_test.n64";
    const struct {
        std::string args;
        int exitCode;
    } kCases[] = {
        {"--order n64 " + out + " 0x10=0102030405060708 16777212=A1b2C3d4", 0},
        {out + " 0x1000000=00", 2},       // past the end
        {out + " 0xFFFFFE=000000", 2},    // runs past the end
        {out + " 0x10=ABC", 2},           // odd number of digits
        {out + " 0x10=GG", 2},            // not hex
        {out + " 0x10", 2},               // no bytes
        {out + " -1=00", 2},
        {out + " 0x100000000=00", 2},
        {"--order x64 " + out, 2},
        {"--order", 2},
        {"", 2},
        {"/nonexistent-folder/cart.z64", 1},
    };
    for (const auto& c : kCases) {
        std::string cmd = std::string(GMOR_MKCART) + " " + c.args + " 2>/dev/null";
        int status = system(cmd.c_str());
        // The exit code means something only if the command ended by itself, not by a signal.
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
    }
    // Read after the whole loop: the refused runs naming the same output must have left the first
    // run's file as it was.
    std::vector<u8> file = ReadFileBytes(out);
    ASSERT_EQ(file.size(), kRomSize);
    EXPECT_EQ(At(file, 0, 4), (std::vector<u8>{0x40, 0x12, 0x37, 0x80}));
    EXPECT_EQ(At(file, 0x10, 8), (std::vector<u8>{4, 3, 2, 1, 8, 7, 6, 5}));
    EXPECT_EQ(At(file, kRomSize - 4, 4), (std::vector<u8>{0xD4, 0xC3, 0xB2, 0xA1}));
    unlink(out.c_str());
    // The tool also writes a .planted file beside the cart, which has to go too.
    unlink((out + ".planted").c_str());
}

}  // namespace
