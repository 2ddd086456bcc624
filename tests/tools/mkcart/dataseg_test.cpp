#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gmor_addr.h"
#include "port/src/ram.h"
#include "tools/mkcart/dataseg.h"

namespace {
u32 Be32(const Cart& c, u32 off) {
    const u8* b = c.bytes.data() + off;
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}
}  // namespace

TEST(CartDataSegment, GameAddressesMapToTheCartOffsetsTheImageCopies) {
    struct Case { u32 addr, offset; } cases[] = {
        {kRamStart, kRomDataStart},
        {kDataSegEnd - 1, kRomDataEnd - 1},
        {0x80131F90u, 0xBD4A0u},          // the first boot block
        {0x80134280u + 12015, 0xBF790u + 12015},  // the last byte of the second
        {kDataSegEnd, 0}, {0x80137170u, 0}, {0x80000400u, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Cart_GameOffset(c.addr), c.offset) << std::hex << c.addr;
    Cart cart;
    Cart_Init(&cart);
    u8 two[2] = {1, 2};
    EXPECT_EQ(Cart_PutData(&cart, kDataSegEnd - 1, two, 2), -1) << "a value running out of the segment";
    EXPECT_EQ(Cart_PutData(&cart, 0x80200000u, two, 2), -1);
    EXPECT_EQ(Cart_PutData32(&cart, 0x80080000u, 0x11223344u), 0);
    EXPECT_EQ(Be32(cart, kRomDataStart + (0x80080000u - kRamStart)), 0x11223344u);
}

TEST(CartDataSegment, BootDataPlacesTheTablesTheBootReads) {
    Cart cart;
    Cart_Init(&cart);
    CartBootData d = Cart_DefaultBootData();
    d.types.push_back({7, 1, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Update, 0x80001000u, 0});
    d.modes[3].slots[8] = 0x80002000u;  // mode 3's enter handler
    ASSERT_EQ(Cart_PutBootData(&cart, d), 0);
    auto at = [&](u32 addr) { return Be32(cart, Cart_DataOffset(addr)); };
    EXPECT_EQ(at(GameAddr::gTypeHandlerCount), 2u);
    EXPECT_EQ(at(GameAddr::gTypeHandlers), 0x00140100u) << "the screen input, type 20, runs while paused";
    EXPECT_EQ(at(GameAddr::gTypeHandlers + 12), GameAddr::Rules_UpdatePlayer);
    EXPECT_EQ(at(GameAddr::gTypeHandlers + 20), 0x00070100u) << "type 7, runs while paused";
    EXPECT_EQ(at(GameAddr::gTypeHandlers + 24), GameAddr::ObjAdd_Update);
    EXPECT_EQ(at(GameAddr::gTypeHandlers + 32), 0x80001000u);
    EXPECT_EQ(at(GameAddr::gRaceSetupPlayers), 1u);
    EXPECT_EQ(at(GameAddr::gContStartPending), 1u);
    EXPECT_EQ(at(GameAddr::gPadStartPending), 1u);
    EXPECT_EQ(at(GameAddr::gModeHandlers), u32(kCartModeTable));
    EXPECT_EQ(at(kCartModeTable + 3 * 36 + 32), 0x80002000u);
    EXPECT_EQ(at(GameAddr::gViBaseWidths), 320u);
    EXPECT_EQ(at(GameAddr::gViModeTable + 80 * 41), 41u);
    EXPECT_EQ(at(GameAddr::kFrameSeconds), 0x3FF00000u) << "1.0 as a double";
    EXPECT_EQ(at(GameAddr::gNextObjId), 1u);
    d.types.resize(24);
    EXPECT_EQ(Cart_PutBootData(&cart, d), 0);
    d.types.resize(25);
    EXPECT_EQ(Cart_PutBootData(&cart, d), -1) << "the table has room for 24 rows";
}

// The video modes' registers as a video interface takes them, 14 modes a
// standard (NTSC, PAL, MPAL): from the seventh on the 640-wide modes, whose
// width, x-scale and first field's origin for 16-bit pixels are the ones
// the game writes over a high-resolution mode (640, 1024, 1280), before
// them the 320-wide; a PAL field's sync 625 half-lines, the others' 525
// (one less for an interlaced field). The first word stays the mode's
// index.
TEST(CartDataSegment, TheVideoModesRegistersFitTheirPictures) {
    Cart cart;
    Cart_Init(&cart);
    ASSERT_EQ(Cart_PutBootData(&cart, Cart_DefaultBootData()), 0);
    struct Case {
        u32 entry, width, xScale, origin, lines;
    } cases[] = {
        {0, 320, 512, 640, 525},     // NTSC's first: 16-bit, progressive
        {5, 320, 512, 1280, 524},    // its last 320-wide: 32-bit, interlaced
        {6, 640, 1024, 1280, 524},   // its first 640-wide
        {13, 640, 1024, 2560, 524},  // its last: 32-bit
        {14, 320, 512, 640, 625},    // PAL's first
        {27, 640, 1024, 2560, 624},  // PAL's last
        {28, 320, 512, 640, 525},    // MPAL's first
        {41, 640, 1024, 2560, 524},  // the table's last
    };
    for (const Case& c : cases) {
        const u32 at = Cart_DataOffset(GameAddr::gViModeTable + 80 * c.entry);
        EXPECT_EQ(Be32(cart, at), c.entry);
        EXPECT_EQ(Be32(cart, at + 4 * 2), c.width) << "mode " << c.entry << "'s width";
        EXPECT_EQ(Be32(cart, at + 4 * 4), c.lines) << "mode " << c.entry << "'s sync";
        EXPECT_EQ(Be32(cart, at + 4 * 8), c.xScale) << "mode " << c.entry << "'s x-scale";
        EXPECT_EQ(Be32(cart, at + 4 * 10), c.origin) << "mode " << c.entry << "'s first field's origin";
    }
}

TEST(CartDataSegment, ToolWritesBootDataAndAddressPlacements) {
    std::string out = testing::TempDir() + "dataseg_cart.z64";
    std::string cmd = std::string(GMOR_MKCART) + " --boot " + out + " @0x800B4D80=0000002A 0x20=41";
    ASSERT_EQ(system(cmd.c_str()), 0);
    FILE* f = fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Cart cart;
    cart.bytes.resize(kRomSize);
    ASSERT_EQ(fread(cart.bytes.data(), 1, kRomSize, f), size_t(kRomSize));
    fclose(f);
    EXPECT_EQ(Be32(cart, Cart_DataOffset(GameAddr::gNextObjId)), 42u) << "a placement after the boot data wins";
    EXPECT_EQ(Be32(cart, Cart_DataOffset(GameAddr::gViBaseHeights)), 240u);
    EXPECT_EQ(cart.bytes[0x20], 0x41);
    std::string bad = std::string(GMOR_MKCART) + " " + out + " @0x80200000=00 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(system(bad.c_str())), 2) << "an address outside the segment";
    remove(out.c_str());
    remove((out + ".planted").c_str());
}
