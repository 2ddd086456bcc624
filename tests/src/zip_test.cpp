// The ROM archive reader over synthetic archives in the cart image.
#include <gtest/gtest.h>

#include <cstring>

#include "port/src/shadow.h"
#include "port/src/shadow_reads.h"
#include "src/inflate.h"
#include "src/mem/mem.h"
#include "src/romfile/romfile.h"
#include "src/zip.h"
#include "tests/kit/archive_kit.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/cart.h"

namespace {

// Runs the archive reader against archives built in memory and written over the cart's archive
// region. Each archive is built to the region's exact size, which puts its end record at a known
// place, so tests can damage single fields by offset. The fixture plants the strings the reader
// takes from game memory, and its helpers run the reader on the game stack and copy results out.
// Most checks go either through a load by name or through open, read the next entry, extract and
// close, in that order.
constexpr size_t kArchiveSize = kRomArchiveEnd - kRomArchiveStart;

class Zip : public GameHeap {
protected:
    void SetUp() override {
        GameHeap::SetUp();
        // The signature is four bare bytes, while the two strings below include their terminating
        // zero: 4 + 1 and 8 + 1.
        PlantBEBytes(GameAddr::gZipEndSignature, "PK\5\6", 4);
        PlantBEBytes(GameAddr::gZipCrcFormat, "%08X", 5);
        PlantBEBytes(GameAddr::gZipArchiveName, "DATA.ZIP", 9);
    }
    // Overwrites the region with zeros, so no archive is left in the cart after the test.
    void TearDown() override { install(Bytes(kArchiveSize)); }
    // Puts an archive into the cart so that it fills the archive region.
    Bytes install(const std::vector<ZipMember>& members, const std::string& comment = "") {
        Bytes zip = BuildZip(members, comment, kArchiveSize);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(zip.size(), kArchiveSize);
        install(zip);
        return zip;
    }
    void install(const Bytes& zip) {
        ASSERT_EQ(Cart_Put(TestCartImage(), kRomArchiveStart, zip.data(), u32(zip.size())), 0);
    }
    // Loads a member by name; returns the result and its bytes.
    s32 load(const char* name, Bytes* out) {
        s32 r = 0;
        RunOnGameStack([&] {
            // Starts non-null, so the null check after a failed load proves that Zip_LoadFile
            // itself cleared the pointer.
            void* buf = reinterpret_cast<void*>(1);
            s32 size = -1;
            r = Zip_LoadFile(name, &buf, &size);
            if (r == 0) {
                out->resize(size_t(size));
                Port_ReadN64Bytes(out->data(), buf, u32(size));
                // An empty member has no byte whose mark could be checked.
                if (size) {
                    EXPECT_EQ(*Port_ShadowOf(uintptr_t(buf)), kMarkBE);
                }
                // A successful load hands the buffer to the caller, who must free it.
                Mem_Free(buf);
            } else {
                EXPECT_EQ(buf, nullptr) << "a failed load leaves the buffer pointer null";
            }
        });
        return r;
    }
    // Extracts the first entry straight into a buffer; returns the result.
    s32 extractFirst(Bytes* out = nullptr) {
        // 99 is a result no case expects. An ASSERT inside the lambda leaves only the lambda, so r
        // would still be 99 and the caller's comparison would fail too.
        s32 r = 99;
        RunOnGameStack([&] {
            ZipFile* z = Zip_Open("DATA.ZIP");
            ASSERT_NE(z, nullptr);
            CdirEntry* e = Zip_ReadNextEntry(z);
            ASSERT_NE(e, nullptr);
            // 16 guard bytes follow the declared size.
            u8* dst = static_cast<u8*>(Mem_Alloc(e->ucsize + 16));
            memset(dst, 0xEE, e->ucsize + 16);
            r = Zip_ExtractEntry(z, e, dst);
            // Checked after failed extractions as well: a member that decodes to more than ucsize
            // must not be written past it.
            for (int i = 0; i < 16; i++) EXPECT_EQ(dst[e->ucsize + i], 0xEE);
            if (out) {
                out->resize(e->ucsize);
                Port_ReadN64Bytes(out->data(), dst, e->ucsize);
            }
            Mem_Free(dst);
            Zip_Close(z);
        });
        return r;
    }
};

TEST_F(Zip, FindsMembersByBaseNameAndCrcText) {
    Bytes text = TextData(150000, 2), table = RandomData(5000, 3), third = MixedData(70000, 4);
    // Different sizes and contents, so a match on the wrong member cannot pass the comparison.
    install({{"tracks/Oval.ELF", table},
             {"ui/menus/Text.bin", text, true},
             {"misc/other-name.dat", third, true}});
    char crc[16];
    // The same format as the one planted in SetUp, so the text is what the reader would produce
    // for this member.
    snprintf(crc, sizeof crc, "%08X", Crc32(third));
    struct {
        const char* name;
        const Bytes* want;
    } cases[] = {
        {"oval.elf", &table},  // stored, found by base name in another letter case
        {"TEXT.BIN", &text},   // deflated
        {crc, &third},         // deflated, by its CRC text
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes got;
        // load returns 0 only for a match; the comparison that follows then shows it was the right
        // member.
        ASSERT_EQ(load(c.name, &got), 0);
        EXPECT_TRUE(got == *c.want);
    }
    Bytes got;
    EXPECT_EQ(load("menus", &got), -1);            // a directory part is not a base name
    EXPECT_EQ(load("ui/menus/Text.bin", &got), -1);  // nor is the whole path
    EXPECT_EQ(load("missing.bin", &got), -1);
}

// Every file asked for, by name or for its entry, found or not, goes in the
// report of what a run read of the cart (the whole-game runs' check).
TEST_F(Zip, EveryFileAskedForIsNotedForTheCartReadsReport) {
    install({{"tracks/Oval.ELF", TextData(100, 1)}});
    Port_CartReadsReset();
    Port_CartReadsStart(nullptr);
    Bytes got;
    EXPECT_EQ(load("oval.elf", &got), 0);
    EXPECT_EQ(load("missing.bin", &got), -1);
    RunOnGameStack([&] {
        s32 size = 0;
        u32 crc = 0;
        // With crc 0 the search by CRC has nothing to match either, so this lookup fails and must
        // still be noted.
        EXPECT_EQ(Zip_FindEntry("DATA.ZIP", "entry.bin", &size, &crc), -1);
    });
    // Lines come in alphabetical order, not in the order of the lookups, and carry the name as it
    // was asked for: oval.elf, not the archive's Oval.ELF.
    EXPECT_EQ(Port_CartReadsText(), "file entry.bin\nfile missing.bin\nfile oval.elf\n");
    Port_CartReadsReset();
}

TEST_F(Zip, FindsTheEndRecordBehindLongComments) {
    // The comment follows the end record, so the reader has to search backwards for the signature.
    // 65535 is the most the 16-bit comment length can hold and puts the record farthest from the
    // end.
    for (size_t len : {size_t(0), size_t(1003), size_t(5000), size_t(65535)}) {
        SCOPED_TRACE(len);
        install({{"a.bin", TextData(3000, 9), true}}, std::string(len, 'c'));
        Bytes got;
        EXPECT_EQ(load("A.BIN", &got), 0);
        // TextData gives the same bytes for the same size and seed, so the expected data is simply
        // built again.
        EXPECT_TRUE(got == TextData(3000, 9));
    }
}

TEST_F(Zip, FindEntryReportsSizeAndCrc) {
    Bytes data = TextData(1234, 1);
    install({{"x/first.bin", RandomData(10, 1)}, {"x/second.bin", data, true}});
    RunOnGameStack([&] {
        s32 size = 0;
        u32 crc = 0;
        EXPECT_EQ(Zip_FindEntry("DATA.ZIP", "SECOND.BIN", &size, &crc), 0);
        EXPECT_EQ(size, 1234);
        EXPECT_EQ(crc, Crc32(data));
        // Cleared so that the 1234 below can only come from the second call.
        size = 0;
        // crc is read as well as written: on entry it is the CRC to look for when no name matches,
        // and on success it holds the CRC of the entry found.
        crc = Crc32(data);
        EXPECT_EQ(Zip_FindEntry("DATA.ZIP", "nothing", &size, &crc), 0);  // second pass: by CRC
        EXPECT_EQ(size, 1234);
        // Neither the name nor this CRC is in the archive, so both passes fail.
        crc = 0;
        EXPECT_EQ(Zip_FindEntry("DATA.ZIP", "nothing", &size, &crc), -1);
    });
}

TEST_F(Zip, ExtractResults) {
    Bytes data = TextData(20000, 6);
    ZipMember m{"m.bin", data};
    // Results fall into three groups: 0 for success, -3 when the byte count does not agree with
    // ucsize, and -2 for a method, version or host system the reader does not handle. The data is
    // 20000 bytes, so a ucsize of 20001 decodes one byte short and 19000 decodes 1000 too many.
    struct {
        const char* name;
        ZipMember member;
        s32 result;
    } cases[] = {
        {"stored", m, 0},
        {"stored with sizes differing", [&] { auto x = m; x.ucsize = 19999; return x; }(), -3},
        {"deflated", [&] { auto x = m; x.deflate = true; return x; }(), 0},
        {"deflated decoding short", [&] { auto x = m; x.deflate = true; x.ucsize = 20001; return x; }(), -3},
        {"deflated decoding long", [&] { auto x = m; x.deflate = true; x.ucsize = 19000; return x; }(), -3},
        {"method 12", [&] { auto x = m; x.method = 12; return x; }(), -2},
        {"needs version 4.5", [&] { auto x = m; x.deflate = true; x.versionNeeded = 45; return x; }(), -2},
        {"needs another host system", [&] { auto x = m; x.deflate = true; x.hostSystem = 3; return x; }(), -2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        install({c.member});
        Bytes got;
        // When ucsize is 19000 the buffer is 19016 bytes, so the guard check in extractFirst also
        // shows that decoding stopped in time.
        EXPECT_EQ(extractFirst(&got), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(got == data);
        }
    }
}

// Patches a little-endian field of an installed archive.
static void put32(Bytes& z, size_t at, u32 v) {
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; i++) z[at + i] = u8(v >> (8 * i));
}
// Stores the low 16 bits only and leaves the neighbouring bytes alone.
static void put16(Bytes& z, size_t at, u32 v) { z[at] = u8(v), z[at + 1] = u8(v >> 8); }

TEST_F(Zip, RefusesDamagedArchives) {
    const std::vector<ZipMember> members = {{"dir/a.bin", TextData(3000, 1), true}, {"b.bin", TextData(100, 2)}};
    const Bytes good = BuildZip(members, "", kArchiveSize);
    // An end record without a comment is 22 bytes and closes the archive.
    const size_t eocd = kArchiveSize - 22;
    struct {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; the record's position is passed
        // in. The fields used are the directory's disk at +6, the entry counts at +8 and +10, the
        // directory's size at +12 and offset at +16, and the comment length at +20. With two
        // members, a count of 1 at +8 disagrees with the 2 at +10.
        void (*damage)(Bytes&, size_t eocd);
    } cases[] = {
        {"no end record", [](Bytes& z, size_t e) { z[e] = 'X'; }},
        {"entries on another disk", [](Bytes& z, size_t e) { put16(z, e + 8, 1); }},
        {"directory on another disk", [](Bytes& z, size_t e) { put16(z, e + 6, 1); }},
        {"no entries", [](Bytes& z, size_t e) { put16(z, e + 8, 0), put16(z, e + 10, 0); }},
        {"directory offset past the end", [](Bytes& z, size_t e) { put32(z, e + 16, 0xFFFFFF00); }},
        {"directory size past the end", [](Bytes& z, size_t e) { put32(z, e + 12, 0x7FFFFFFF); }},
        {"comment longer than the record", [](Bytes& z, size_t e) { put16(z, e + 20, 500); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so just one fault is present at a time.
        Bytes z = good;
        c.damage(z, eocd);
        install(z);
        RunOnGameStack([] { EXPECT_EQ(Zip_Open("DATA.ZIP"), nullptr); });
    }
}

TEST_F(Zip, RefusesEntriesOutsideTheirBuffers) {
    const std::vector<ZipMember> members = {{"a.bin", TextData(3000, 1), true}};
    const Bytes good = BuildZip(members, "", kArchiveSize);
    const size_t eocd = kArchiveSize - 22;
    // Reads the directory offset from the end record, low byte first. Three bytes are enough while
    // the offset is below 0x1000000.
    u32 cdOffset = u32(good[eocd + 16]) | u32(good[eocd + 17]) << 8 | u32(good[eocd + 18]) << 16;
    struct {
        const char* name;
        // at is the field's place in the whole archive. In the first directory header, +20 is the
        // compressed size, +28 the name length and +42 the local header's offset. 0xFFFFFFF0 plus
        // a 30-byte local header wraps to 0xE in 32 bits, so a bounds check that simply adds would
        // let it through; kArchiveSize - 29 leaves room for 29 of the 30 bytes.
        u32 at, value;  // a 16- or 32-bit field of the directory header
        bool wide;
    } cases[] = {
        {"name runs past the directory", cdOffset + 28, 0xFFF0, false},
        {"local header past the end", cdOffset + 42, 0xFFFFFFF0, true},
        {"compressed size past the end", cdOffset + 20, 0x7FFFFFFF, true},
        {"local header one byte short of the end", cdOffset + 42, u32(kArchiveSize - 29), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes z = good;
        if (c.wide) put32(z, c.at, c.value);
        else put16(z, c.at, c.value);
        install(z);
        Bytes got;
        // The load fails as a whole, and the helper also checks that the buffer pointer was left
        // null.
        EXPECT_EQ(load("a.bin", &got), -1);
    }
}

TEST_F(Zip, DirectoryHeadersMustLieInsideTheDirectory) {
    // One stored member with a 5-byte name, so its single 46-byte header and name make up the
    // directory.
    const Bytes good = BuildZip({{"a.bin", TextData(300, 1)}}, "", kArchiveSize);
    const size_t eocd = kArchiveSize - 22;
    u32 cdOffset = u32(good[eocd + 16]) | u32(good[eocd + 17]) << 8 | u32(good[eocd + 18]) << 16;
    struct {
        const char* name;
        size_t at;
        u32 value;
    } cases[] = {
        {"directory shorter than one header", eocd + 12, 45},
        {"name longer than the directory holds", cdOffset + 28, 100},
        {"comment longer than the directory holds", cdOffset + 32, 100},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes z = good;
        // 16 bits are enough for the directory size too, because the upper half is already zero
        // for so small a directory.
        put16(z, c.at, c.value);
        install(z);
        RunOnGameStack([] {
            ZipFile* zf = Zip_Open("DATA.ZIP");
            // These archives do open: the end record is acceptable, and the header is only checked
            // when the entry is read.
            ASSERT_NE(zf, nullptr);
            EXPECT_EQ(Zip_ReadNextEntry(zf), nullptr);
            Zip_Close(zf);
        });
    }
}

TEST_F(Zip, CrcTextUsesOnlyAPlainNumberFormat) {
    Bytes data = TextData(500, 8);
    install({{"d/file.bin", data, true}});
    char crc[16];
    // Lower-case digits this time, to go with the format planted below in place of the one from
    // SetUp.
    snprintf(crc, sizeof crc, "%08x", Crc32(data));
    Bytes got;
    PlantBEBytes(GameAddr::gZipCrcFormat, "%08x", 5);
    EXPECT_EQ(load(crc, &got), 0);
    // A format from a damaged image that is not one number conversion is not
    // used: names still match, CRC texts never do.
    for (const char* bad : {"%s", "%08X%n", "%08X%08X", "crc"}) {
        SCOPED_TRACE(bad);
        // The length includes the terminating zero, so nothing of a longer earlier format is left
        // on the end.
        PlantBEBytes(GameAddr::gZipCrcFormat, bad, u32(strlen(bad) + 1));
        EXPECT_EQ(load(crc, &got), -1);
        // The same archive still answers to the member's name, so the failure above comes from the
        // format alone.
        EXPECT_EQ(load("FILE.BIN", &got), 0);
    }
}

TEST_F(Zip, ClosedStreamIsReopenedAndTheCursorRewinds) {
    Bytes data = RandomData(700, 4);
    install({{"one.bin", data}, {"two.bin", TextData(50, 1)}});
    RunOnGameStack([&] {
        ZipFile* z = Zip_Open("DATA.ZIP");
        ASSERT_NE(z, nullptr);
        CdirEntry* e = Zip_ReadNextEntry(z);
        ASSERT_NE(e, nullptr);
        // Closes only the stream; z and the entry already read stay usable.
        Zip_CloseFile(z);
        EXPECT_EQ(z->file, nullptr);
        u8* dst = static_cast<u8*>(Mem_Alloc(700));
        // Has to reopen the stream, since z->file is null at this point.
        EXPECT_EQ(Zip_ReadStoredEntry(z, e, dst), 0);
        EXPECT_EQ(memcmp(dst, data.data(), 700), 0);
        // Reopening and reading data did not move the directory cursor: the next entry is the
        // second one, not the first again.
        EXPECT_STREQ(Zip_ReadNextEntry(z)->name, "two.bin");
        // Past the last entry the reader returns null, and Zip_Rewind makes the first one
        // available again.
        EXPECT_EQ(Zip_ReadNextEntry(z), nullptr);
        Zip_Rewind(z);
        EXPECT_STREQ(Zip_ReadNextEntry(z)->name, "one.bin");
        Zip_Close(z);
    });
}

}  // namespace
