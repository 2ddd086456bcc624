#include <gtest/gtest.h>

#include <vector>

#include "port/src/shadow.h"
#include "src/romfile/romfile.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
// A counting-byte archive: every cart byte tells where it came from.
u8 cartByte(u32 off) { return u8(off ^ (off >> 8) ^ (off >> 16)); }

class RomFileTest : public GameMemory {
protected:
    static void SetUpTestSuite() {
        u8* cart = TestCart();
        for (u32 off = kRomArchiveStart - 0x100; off < kRomArchiveEnd; off++) cart[off] = cartByte(off);
    }
    // The console bytes of n game bytes at addr.
    std::vector<u8> bytesAt(u32 addr, u32 n) {
        std::vector<u8> v(n);
        Port_ReadN64Bytes(v.data(), At(addr), n);
        return v;
    }
    std::vector<u8> cartAt(u32 off, u32 n) {
        std::vector<u8> v(n);
        for (u32 i = 0; i < n; i++) v[i] = cartByte(off + i);
        return v;
    }
    u32 read(u32 buf, u32 itemSize, u32 count) {
        u32 got = 0;
        RunOnGameStack([&] { got = RomFile_Read(At(buf), itemSize, count, &gRomFile); });
        return got;
    }
    void seek(s32 off, s32 whence) {
        RunOnGameStack([&] { EXPECT_EQ(RomFile_Seek(&gRomFile, off, whence), 0); });
    }
    s32 tell() {
        s32 t = 0;
        RunOnGameStack([&] { t = RomFile_Tell(&gRomFile); });
        return t;
    }
};
}  // namespace

TEST_F(RomFileTest, OpenCoversTheArchive) {
    RunOnGameStack([] { EXPECT_EQ(RomFile_Open(), &gRomFile); });
    EXPECT_EQ(Rd32(GameAddr::gRomFile), kRomArchiveStart);
    EXPECT_EQ(Rd32(GameAddr::gRomFile + 4), kRomArchiveEnd);
    EXPECT_EQ(Rd32(GameAddr::gRomFile + 8), kRomArchiveStart);
    EXPECT_EQ(tell(), 0);
}

// Direct DMA and the bounce buffer must give the same bytes.
TEST_F(RomFileTest, AlignedAndOddReadsAgree) {
    struct Case { u32 pos, buf, bytes; } cases[] = {
        {0, 0x80200000, 1000},      // even position, 8-aligned buffer, even size: direct
        {1, 0x80200000, 1000},      // odd position
        {0, 0x80200003, 1000},      // unaligned buffer
        {0, 0x80200000, 999},       // odd length
        {7, 0x80200005, 20001},     // several bounce chunks, odd everywhere
        {2, 0x80200004, 8192 * 2},  // 4-aligned buffer: bounced, whole chunks
    };
    for (const Case& c : cases) {
        RunOnGameStack([] { RomFile_Open(); });
        seek(s32(c.pos), 0);
        EXPECT_EQ(read(c.buf, 1, c.bytes), c.bytes);
        EXPECT_EQ(bytesAt(c.buf, c.bytes), cartAt(kRomArchiveStart + c.pos, c.bytes)) << c.pos << "/" << c.buf;
        EXPECT_EQ(tell(), s32(c.pos + c.bytes));
    }
}

TEST_F(RomFileTest, ReadsWholeItemsUpToTheEnd) {
    RunOnGameStack([] { RomFile_Open(); });
    seek(250, 2);                                   // 250 bytes left
    EXPECT_EQ(read(0x80200000, 100, 3), 2u);        // two whole items
    EXPECT_EQ(tell(), s32(kRomArchiveEnd - kRomArchiveStart - 50));
    EXPECT_EQ(bytesAt(0x80200000, 200), cartAt(kRomArchiveEnd - 250, 200));
    EXPECT_EQ(read(0x80200000, 100, 1), 0u);        // 50 left: no whole item
    seek(0, 2);
    EXPECT_EQ(read(0x80200000, 1, 10), 0u);         // at the end
    seek(100, 1);                                   // past the end (seeks are not checked)
    EXPECT_EQ(read(0x80200000, 1, 10), 0u);
    EXPECT_EQ(read(0x80200000, 0, 10), 0u);
}

TEST_F(RomFileTest, SeekTellAndClose) {
    RunOnGameStack([] { RomFile_Open(); });
    seek(1000, 0);
    EXPECT_EQ(tell(), 1000);
    seek(-10, 1);
    EXPECT_EQ(tell(), 990);
    seek(5, 7);  // unknown whence: nothing changes
    EXPECT_EQ(tell(), 990);
    seek(0, 2);
    EXPECT_EQ(tell(), s32(kRomArchiveEnd - kRomArchiveStart));
    RunOnGameStack([] { EXPECT_EQ(RomFile_Close(&gRomFile), 0); });
    EXPECT_EQ(Rd32(GameAddr::gRomFile), 0u);
    EXPECT_EQ(Rd32(GameAddr::gRomFile + 4), 0u);
    EXPECT_EQ(Rd32(GameAddr::gRomFile + 8), 0u);
}
