// The cart-image loader, run in a temporary program folder against the
// synthetic cart this test executable was built to accept.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/src/rom.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart.h"

namespace {

// The build's synthetic cart in .z64 order: its SHA-1 is the digest this
// executable accepts.
const std::vector<u8>& SyntheticCart() {
    static const std::vector<u8> bytes = ReadFileBytes(GMOR_SYNTHETIC_CART);
    return bytes;
}

std::vector<u8> InOrder(const std::vector<u8>& z64, CartOrder order) {
    std::vector<u8> out(z64.size());
    Cart_ToOrder(z64.data(), u32(z64.size()), order, out.data());
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// A fresh program folder (with an empty Data/) for each test; the loaded
// image and GMOR_ROM are cleared after it.
class CartFolder : public ::testing::Test {
protected:
    TempFolder folder;
    std::string base = folder.path();  // ends in '/', as the program's folder does

    void SetUp() override {
        ASSERT_FALSE(base.empty());
        ASSERT_EQ(mkdir((base + "Data").c_str(), 0755), 0);
        unsetenv("GMOR_ROM");
        ASSERT_EQ(gPortRom, nullptr);
    }
    void TearDown() override {
        Unload();
        unsetenv("GMOR_ROM");
    }

    void Unload() {
        free(gPortRom);
        gPortRom = nullptr;
        gPortRomSize = 0;
    }
    std::string Path(const std::string& rel) const { return base + rel; }

    void Write(const std::string& rel, const std::vector<u8>& bytes) {
        ASSERT_TRUE(WriteFileBytes(Path(rel), bytes)) << rel;
    }
    void WriteCart(const std::string& rel, CartOrder order) { Write(rel, InOrder(SyntheticCart(), order)); }
    // A file of that size that occupies no disk space: reading it gives zeros.
    void WriteSized(const std::string& rel, off_t size) {
        WriteFile(Path(rel), "");
        ASSERT_EQ(truncate(Path(rel).c_str(), size), 0) << rel;
    }

    struct Result {
        int ok;
        std::vector<std::string> lines;
    };
    Result Load() {
        ::testing::internal::CaptureStderr();
        int ok = Port_RomLoadFrom(base.c_str());
        return {ok, SplitLines(::testing::internal::GetCapturedStderr())};
    }
    std::string SizeLine(const std::string& rel, unsigned long long size) {
        return Path(rel) + ": " + std::to_string(size) + " bytes, not a 16 MB cart image; skipped";
    }
};

using Lines = std::vector<std::string>;

TEST_F(CartFolder, AcceptsEachByteOrderWhateverTheName) {
    const struct {
        const char* name;
        CartOrder order;
    } kCases[] = {
        {"Data/gmor.v64", kCartV64},
        {"Data/gmor.n64", kCartN64},
        {"Data/gmor.z64", kCartZ64},
        {"Data/gmor.v64", kCartZ64},  // the order comes from the content, not the name
        {"Data/Grindmoor (USA).n64", kCartV64},
        {"Data/baserom.z64", kCartN64},
    };
    ASSERT_EQ(SyntheticCart().size(), kRomSize);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteCart(c.name, c.order);
        Result r = Load();
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.lines, Lines{"Loaded " + Path(c.name)});
        ASSERT_NE(gPortRom, nullptr);
        EXPECT_EQ(gPortRomSize, kRomSize);
        EXPECT_EQ(memcmp(gPortRom, SyntheticCart().data(), kRomSize), 0) << "image not in .z64 order";
        char digest[41];
        Port_RomSha1Hex(gPortRom, gPortRomSize, digest);
        EXPECT_STREQ(digest, gPortRomSha1);
        Unload();
        unlink(Path(c.name).c_str());
    }
}

TEST_F(CartFolder, RefusesWrongSizeNonCartAndWrongDigestWithOneLineEach) {
    std::vector<u8> otherGame = SyntheticCart();
    otherGame[0x1000] ^= 0x5A;  // a valid cart, just not the accepted one
    char otherDigest[41];
    Port_RomSha1Hex(otherGame.data(), otherGame.size(), otherDigest);

    std::vector<u8> notCart(kRomSize, 0x11);
    std::vector<u8> halvesSwapped = SyntheticCart();  // 12 40 80 37: none of the three orders
    for (u32 i = 0; i < kRomSize; i += 4) {
        std::swap(halvesSwapped[i], halvesSwapped[i + 2]);
        std::swap(halvesSwapped[i + 1], halvesSwapped[i + 3]);
    }
    std::vector<u8> n64Header(kRomSize, 0);  // 40 12 whose reversed word is not 80 37
    n64Header[0] = 0x40;
    n64Header[1] = 0x12;

    struct Case {
        const char* name;
        off_t size;               // a sized file of zeros when bytes is null
        const std::vector<u8>* bytes;
        std::string message;
    };
    const std::string path = "Data/gmor.v64";
    const Case kCases[] = {
        {"8 MB", 8 << 20, nullptr, SizeLine(path, 8388608)},
        {"32 MB", 32 << 20, nullptr, SizeLine(path, 33554432)},
        {"16 MB + 1", (16 << 20) + 1, nullptr, SizeLine(path, 16777217)},
        {"empty", 0, nullptr, SizeLine(path, 0)},
        {"16 MB of zeros", 16 << 20, nullptr, Path(path) + ": not an N64 cart image; skipped"},
        {"16 MB of other bytes", 0, &notCart, Path(path) + ": not an N64 cart image; skipped"},
        {"halves swapped", 0, &halvesSwapped, Path(path) + ": not an N64 cart image; skipped"},
        {"40 12 but no cart", 0, &n64Header, Path(path) + ": not an N64 cart image; skipped"},
        {"another cart", 0, &otherGame,
         Path(path) + ": SHA1 " + otherDigest + " is not Grindmoor (USA); skipped"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.bytes)
            Write(path, *c.bytes);
        else
            WriteSized(path, c.size);
        Result r = Load();
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.lines, Lines{c.message});
        EXPECT_EQ(gPortRom, nullptr);
        EXPECT_EQ(gPortRomSize, 0u);
    }
}

TEST_F(CartFolder, WrongDigestAfterNormalisingIsTheImageDigestInAnyOrder) {
    std::vector<u8> otherGame = SyntheticCart();
    otherGame[0x800001] ^= 0xFF;
    char digest[41];
    Port_RomSha1Hex(otherGame.data(), otherGame.size(), digest);
    Write("Data/gmor.n64", InOrder(otherGame, kCartN64));
    Result r = Load();
    EXPECT_EQ(r.lines, Lines{Path("Data/gmor.n64") + ": SHA1 " + digest + " is not Grindmoor (USA); skipped"});
}

// A file of several gigabytes is refused from its size alone: under an
// address-space limit far below its size, reading it would fail and the file
// would be skipped silently instead. Its size also wraps to exactly 16 MB in
// 32 bits, which must not make it look like a cart.
[[noreturn]] void LoadUnderOneGigabyteLimit(const std::string& base) {
    rlimit lim;
    lim.rlim_cur = lim.rlim_max = 1ull << 30;
    setrlimit(RLIMIT_AS, &lim);
    _exit(Port_RomLoadFrom(base.c_str()) == 0 ? 0 : 1);
}

TEST_F(CartFolder, MultiGigabyteFileIsRefusedWithoutReadingIt) {
    const off_t size = (off_t(4) << 30) + (16 << 20);
    WriteSized("Data/gmor.z64", size);
    EXPECT_EXIT(LoadUnderOneGigabyteLimit(base), ::testing::ExitedWithCode(0),
                "gmor.z64: 4311744512 bytes, not a 16 MB cart image; skipped");
}

TEST_F(CartFolder, SearchesGmorRomThenDataThenTheProgramFolder) {
    struct File {
        const char* name;
        bool good;  // the accepted cart, else an 8 MB file
    };
    const struct {
        const char* what;
        const char* env;  // GMOR_ROM relative to the folder, or null
        std::vector<File> files;
        Lines expect;  // relative paths; "Loaded " marks the accepted one
    } kCases[] = {
        {"GMOR_ROM refused falls back to Data/", "elsewhere.bin",
         {{"elsewhere.bin", false}, {"Data/gmor.v64", true}},
         {"elsewhere.bin!", "Loaded Data/gmor.v64"}},
        {"GMOR_ROM first", "mine.rom",
         {{"mine.rom", true}, {"Data/gmor.z64", true}},
         {"Loaded mine.rom"}},
        {"Data/ before the program folder", nullptr,
         {{"gmor.z64", true}, {"Data/gmor.n64", true}},
         {"Loaded Data/gmor.n64"}},
        {"the program folder after Data/", nullptr,
         {{"Data/gmor.z64", false}, {"Grindmoor (USA).v64", true}},
         {"Data/gmor.z64!", "Loaded Grindmoor (USA).v64"}},
        {"first accepted stops the search", nullptr,
         {{"Data/gmor.v64", true}, {"Data/gmor.n64", true}, {"Data/a.z64", true}},
         {"Loaded Data/gmor.n64"}},
        {"nothing anywhere", nullptr, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const File& f : c.files) {
            if (f.good)
                WriteCart(f.name, kCartV64);
            else
                WriteSized(f.name, 8 << 20);
        }
        if (c.env) setenv("GMOR_ROM", Path(c.env).c_str(), 1);
        Lines expect;
        for (const std::string& e : c.expect) {
            if (e.rfind("Loaded ", 0) == 0)
                expect.push_back("Loaded " + Path(e.substr(7)));
            else
                expect.push_back(SizeLine(e.substr(0, e.size() - 1), 8 << 20));
        }
        Result r = Load();
        EXPECT_EQ(r.ok, c.expect.empty() || c.expect.back().rfind("Loaded ", 0) != 0 ? 0 : 1);
        EXPECT_EQ(r.lines, expect);
        Unload();
        unsetenv("GMOR_ROM");
        for (const File& f : c.files) unlink(Path(f.name).c_str());
    }
}

// A GMOR_ROM that cannot be opened is refused with a line saying why, and the
// search goes on in the folders.
TEST_F(CartFolder, AGmorRomThatCannotBeOpenedSaysWhyAndTheSearchGoesOn) {
    ASSERT_EQ(mkdir(Path("afolder.z64").c_str(), 0755), 0);
    ASSERT_EQ(symlink(Path("loop.z64").c_str(), Path("loop.z64").c_str()), 0);
    std::string longPath = base + std::string(1100, 'x');
    const struct {
        const char* what;
        std::string env;
        std::string line;
    } kCases[] = {
        {"missing", Path("nothing-here.z64"), "GMOR_ROM: cannot open " + Path("nothing-here.z64") +
                                                  ": No such file or directory; skipped"},
        {"a folder", Path("afolder.z64"), "GMOR_ROM: " + Path("afolder.z64") + " is a folder, not a cart image; skipped"},
        {"a link loop", Path("loop.z64"), "GMOR_ROM: cannot open " + Path("loop.z64") +
                                              ": Too many levels of symbolic links; skipped"},
        {"too long a path", longPath, "GMOR_ROM: a path of " + std::to_string(longPath.size()) +
                                          " characters is longer than 1023; skipped"},
    };
    WriteCart("Data/gmor.n64", kCartZ64);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        setenv("GMOR_ROM", c.env.c_str(), 1);
        Result r = Load();
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.lines, (Lines{c.line, "Loaded " + Path("Data/gmor.n64")}));
        Unload();
    }
}

// What the message box shows: every refusal of the last search, cut with a
// count of the rest when they do not fit.
TEST_F(CartFolder, TheRefusalsOfTheLastSearchAreKeptForTheMessage) {
    WriteSized("Data/gmor.z64", 8 << 20);
    WriteFile(Path("Data/other.v64"), "xx");
    Result r = Load();
    ASSERT_EQ(r.ok, 0);
    std::string sized = SizeLine("Data/gmor.z64", 8 << 20);
    sized.resize(sized.size() - strlen("; skipped"));
    EXPECT_EQ(Port_RomRefusals(640), sized + "\n" + Path("Data/other.v64") + ": 2 bytes, not a 16 MB cart image\n");
    for (int i = 0; i < 30; i++) WriteFile(Path("Data/c" + std::to_string(100 + i) + ".z64"), "xx");
    r = Load();
    std::string text = Port_RomRefusals(640);
    EXPECT_LE(text.size(), 640u);
    size_t more = text.find("... and ");
    ASSERT_NE(more, std::string::npos) << text;
    int shown = int(std::count(text.begin(), text.begin() + long(more), '\n'));
    EXPECT_EQ(text.substr(more), "... and " + std::to_string(32 - shown) + " more in the log\n");
    // A search that refused nothing has nothing to say.
    for (int i = 0; i < 30; i++) unlink(Path("Data/c" + std::to_string(100 + i) + ".z64").c_str());
    unlink(Path("Data/gmor.z64").c_str());
    unlink(Path("Data/other.v64").c_str());
    r = Load();
    EXPECT_EQ(Port_RomRefusals(640), "");
}

// Each refused file leaves exactly one line, so the log shows the order: the
// seven names in their fixed order, then the folder's other cart files in
// name order, matched case-insensitively. Files of other names, folders and
// broken links are never reported.
TEST_F(CartFolder, TriesTheNameListThenTheSortedListingOnce) {
    const char* kListed[] = {"baserom.z64", "Grindmoor (USA).z64", "Grindmoor (USA).n64", "Grindmoor (USA).v64",
                             "gmor.z64", "gmor.n64", "gmor.v64"};
    const char* kGlobbed[] = {"CART.Z64", "a.n64", "b.V64", "c.v64"};  // sorted by byte value
    // Created in an order unlike both lists.
    for (int i = 3; i >= 0; i--) WriteSized(std::string("Data/") + kGlobbed[i], 100 + i);
    for (int i = 6; i >= 0; i--) WriteSized(std::string("Data/") + kListed[i], 1000 + i);
    for (const char* other : {"notes.txt", "cart.z65", "cart.z64.bak", "cart.x64", "z64"})
        WriteSized(std::string("Data/") + other, 200);
    ASSERT_EQ(mkdir(Path("Data/folder.z64").c_str(), 0755), 0);
    ASSERT_EQ(symlink(Path("Data/missing").c_str(), Path("Data/broken.v64").c_str()), 0);

    Lines expect;
    for (int i = 0; i < 7; i++) expect.push_back(SizeLine(std::string("Data/") + kListed[i], 1000 + i));
    for (int i = 0; i < 4; i++) expect.push_back(SizeLine(std::string("Data/") + kGlobbed[i], 100 + i));
    Result r = Load();
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.lines, expect);
}

TEST_F(CartFolder, FindsACartUnderAnyNameWithACartExtension) {
    WriteCart("My Cart.N64", kCartN64);
    WriteCart("Data/cart.bin", kCartZ64);  // not a cart extension: never opened
    Result r = Load();
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.lines, Lines{"Loaded " + Path("My Cart.N64")});
}

TEST_F(CartFolder, Read32GivesBigEndianWordsInsideTheImageOnly) {
    EXPECT_EQ(Port_RomRead32(0), 0u) << "no image loaded";
    WriteCart("Data/gmor.n64", kCartN64);
    ASSERT_EQ(Load().ok, 1);
    const struct {
        u32 offset;
        u32 value;
    } kCases[] = {
        {0, 0x80371240u},         {0x20, 0x474D4F52u},      {0x800000, 0x00112233u},
        {0x800002, 0x22334455u},  {16777208, 0x01234567u},  {16777212, 0x89ABCDEFu},
        {16777213, 0},            {16777215, 0},            {16777216, 0},
        {0xFFFFFFFDu, 0},         {0xFFFFFFFFu, 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(Port_RomRead32(c.offset), c.value) << c.offset;
}

TEST(RomSha1, MatchesTheStandardsTestVectors) {
    const struct {
        const char* text;
        const char* digest;
    } kCases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& c : kCases) {
        char out[41];
        Port_RomSha1Hex(reinterpret_cast<const u8*>(c.text), strlen(c.text), out);
        EXPECT_STREQ(out, c.digest) << c.text;
    }
}

}  // namespace
