// Texture loads, decoding, the texture cache and its clearing, edge fill and
// texture dumps, seen through what the recording backend receives.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "port/fast3d/gfx_state.h"
#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gfx_texkit.h"

using namespace texkit;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Plants console-order texel bytes in game memory, builds a small display list that loads and
// draws them, runs it with gfx_run and compares what the recorder Rec() received: uploaded RGBA8
// pixels, their sizes and the backend calls by name. Most tests share the addresses below, with
// the list at kList, the image at kTex and palettes at kTlut. The recorder, the texture cache and
// the rdp state are globals, so a test that runs several scenes calls GfxTestSetUp between them,
// and one that follows a texture across frames clears only the recorder.
constexpr u32 kList = 0x80100000;
constexpr u32 kTex = 0x80200000;
constexpr u32 kTlut = 0x80210000;

using Rgba = std::vector<u8>;

// Loads the texture at kTex into TMEM 0 by LOADBLOCK through tile 7, describes
// it with tile 0 and draws one rectangle with it.
void blockList(DlBuilder& d, u32 fmt, u32 siz, u32 nbytes, u32 line, u32 palette = 0) {
    // LOADBLOCK counts texels, so the byte count is divided by 2 or 4 for 16-bit and 32-bit
    // texels. For 8-bit and 4-bit images the count stays in bytes: the 8 bytes of kNibbles are
    // loaded with a last index of 7 and still decode to 16 texels.
    u32 shift = siz == k16b ? 1 : siz == k32b ? 2 : 0;
    CombineTexel0(d);
    SetTImg(d, fmt, siz, 1, kTex);
    SetTile(d, {7, fmt, siz, 0, 0});
    // The command takes the index of the last texel, not the count: 8 bytes of RGBA16 give (8 >>
    // 1) - 1 = 3. nbytes must hold at least one texel, or the unsigned subtraction wraps.
    LoadBlock(d, 7, (nbytes >> shift) - 1);
    // Tile 7 only carried the load; tile 0 is the one drawn, and its line (8-byte TMEM words a
    // row) sets the decoded width. A line of 1 makes 4 RGBA16 texels, 8 I8 texels or 16 I4 texels.
    SetTile(d, {0, fmt, siz, line, 0, palette});
    TexRect(d, 0, 0, 0, 16, 16);
}

// One image and its expected upload. w and h are the size the backend must be given, and want
// holds w * h RGBA8 texels in row order. The same want serves for each load command and byte
// marking, as neither may change the picture.
struct DecodeCase {
    const char* name;
    u32 fmt, siz, tlut;  // tlut: other_mode_h TLUT bits (2 RGBA16, 3 IA16)
    Rgba src;            // console byte order
    u32 w, h;
    Rgba want;
};

// 16 nibbles 0..15 in one 8-byte line.
const Rgba kNibbles = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// A 4-bit IA texel is three bits of intensity and one of alpha. Multiplying the three bits by 9
// repeats them into six, and the shift by 2 scales these to eight: nibble 7 has intensity 3, so 27
// << 2 = 108 with alpha 255. Nibble 15 gives 63 << 2 = 252, so full intensity does not reach 255.
Rgba ia4Want() {
    Rgba o;
    for (u32 n = 0; n < 16; n++) {
        u8 i = u8((((n >> 1) * 9) & 0x3F) << 2);
        o.insert(o.end(), {i, i, i, u8(n & 1 ? 255 : 0)});
    }
    return o;
}
// Multiplying by 17 repeats the nibble in both halves of the byte, so 0xA becomes 0xAA and 15
// becomes 255. Alpha follows the intensity, unlike IA4.
Rgba i4Want() {
    Rgba o;
    for (u32 n = 0; n < 16; n++) o.insert(o.end(), {u8(n * 17), u8(n * 17), u8(n * 17), u8(n * 17)});
    return o;
}

// Five-bit channels are expected as v * 255 / 31 rounded down: 0x0843 has 1 in each colour and
// gives 8, while 0x8420 has 16 and gives 131 with alpha 0. The sources fill whole 8-byte lines
// except in the short one, whose 4 bytes must become a single transparent texel rather than a read
// past the source.
const DecodeCase kDecodeCases[] = {
    {"RGBA16", kRgba, k16b, 0,
     {0xF8, 0x01, 0x07, 0xC0, 0x00, 0x3F, 0x08, 0x43, 0xFF, 0xFF, 0x00, 0x00, 0x84, 0x20, 0x00, 0x01},
     4, 2,
     {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 8, 8, 8, 255,
      255, 255, 255, 255, 0, 0, 0, 0, 131, 131, 131, 0, 0, 0, 0, 255}},
    {"RGBA32", kRgba, k32b, 0,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
      29, 30, 31, 32},
     4, 2,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
      29, 30, 31, 32}},
    {"IA16", kIa, k16b, 0,
     {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x7F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
     4, 2,
     {0x10, 0x10, 0x10, 0x20, 0x30, 0x30, 0x30, 0x40, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,
      0x80, 0x80, 0x80, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x03, 0x03, 0x04, 0x05, 0x05, 0x05, 0x06}},
    {"IA8", kIa, k8b, 0,
     {0x00, 0xFF, 0x12, 0xA5, 0x0F, 0xF0, 0x3C, 0x81},
     8, 1,
     {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x11, 0x11, 0x22, 0xAA, 0xAA, 0xAA, 0x55,
      0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x33, 0x33, 0x33, 0xCC, 0x88, 0x88, 0x88, 0x11}},
    {"IA4", kIa, k4b, 0, kNibbles, 16, 1, ia4Want()},
    {"I4", kI, k4b, 0, kNibbles, 16, 1, i4Want()},
    {"I8", kI, k8b, 0,
     {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x10, 0x20},
     8, 1,
     {0, 0, 0, 0, 1, 1, 1, 1, 0x7F, 0x7F, 0x7F, 0x7F, 0x80, 0x80, 0x80, 0x80,
      0xFE, 0xFE, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x10, 0x10, 0x10, 0x20, 0x20, 0x20, 0x20}},
    // An 8-bit RGBA texture has no colour of its own: it reads as intensity.
    {"RGBA8 as intensity", kRgba, k8b, 0,
     {0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x99},
     8, 1,
     {0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42,
      0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x99, 0x99, 0x99, 0x99}},
    {"IA32 is one white texel", kIa, k32b, 0, Rgba(32, 0x12), 1, 1, {255, 255, 255, 255}},
    {"a source shorter than one line", kRgba, k16b, 0, {0xFF, 0xFF, 0xFF, 0xFF}, 1, 1, {0, 0, 0, 0}},
    // Palette below: entry k = RGBA 5-5-5-1 with red k, or IA with intensity 16 k, alpha 255 - k.
    {"I8 under a TLUT mode reads the palette", kI, k8b, 2,
     {3, 2, 1, 0, 3, 2, 1, 0},
     8, 1,
     {24, 0, 0, 255, 16, 0, 0, 255, 8, 0, 0, 255, 0, 0, 0, 255, 24, 0, 0, 255, 16, 0, 0, 255, 8, 0, 0, 255,
      0, 0, 0, 255}},
    {"CI8 RGBA palette", kCi, k8b, 2,
     {0, 1, 2, 31, 0, 1, 2, 31},
     8, 1,
     {0, 0, 0, 255, 8, 0, 0, 255, 16, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 8, 0, 0, 255, 16, 0, 0, 255,
      255, 0, 0, 255}},
    {"CI8 IA palette", kCi, k8b, 3,
     {0, 1, 2, 15, 0, 1, 2, 15},
     8, 1,
     {0, 0, 0, 255, 16, 16, 16, 254, 32, 32, 32, 253, 240, 240, 240, 240, 0, 0, 0, 255, 16, 16, 16, 254,
      32, 32, 32, 253, 240, 240, 240, 240}},
};

// The index can be read back from the colour. RGBA entry 3 is 0x1801, which decodes to red 24 and
// opaque; IA entry 2 is 0x20FD, intensity 32 and alpha 253. IA intensity starts again at 0 from
// entry 16, but alpha still tells the entries apart.
u16 paletteEntry(u32 k, bool ia) { return ia ? u16(((k * 16) & 0xFF) << 8 | (255 - k)) : u16((k & 31) << 11 | 1); }

// 32 palette entries at kTlut, loaded into TMEM 256.
void loadPalette(DlBuilder& d, bool ia) {
    // Entries are written high byte first, the console's order, which is what the BigEndian
    // marking declares.
    Rgba b;
    for (u32 k = 0; k < 32; k++) {
        u16 e = paletteEntry(k, ia);
        b.push_back(u8(e >> 8));
        b.push_back(u8(e));
    }
    PutTexBytes(kTlut, b, TexMarks::BigEndian);
    SetTImg(d, kRgba, k16b, 1, kTlut);
    // TMEM word 256 is the start of the upper half, where palette entry 0 lives. The 31 given to
    // LoadTlut is the last index, so 32 entries are loaded.
    SetTile(d, {7, 0, 0, 0, 256});
    LoadTlut(d, 7, 31);
}

class GfxTextures : public GfxTest {};

// Each case is run by both load commands and under three markings of how the bytes were stored,
// and must give the same pixels every time.
TEST_F(GfxTextures, EveryFormatDecodesByEitherLoadUnderEveryMarking) {
    // The capture spans all the runs because the log is searched once at the end, after the loops.
    CaptureStderr();
    for (bool byTile : {false, true})
    for (TexMarks marks : {TexMarks::BigEndian, TexMarks::Stored16, TexMarks::Stored32}) {
        for (const DecodeCase& c : kDecodeCases) {
            // The size check below leaves out two cases for LOADTILE: IA32 decodes to one texel of
            // 4 bytes from 32, and the short source to 2 bytes from 4.
            u32 bits = c.siz == k32b ? 32 : c.siz == k16b ? 16 : c.siz == k8b ? 8 : 4;
            // A tile load needs the image to be the w x h texels decoded.
            if (byTile && c.w * c.h * bits / 8 != c.src.size()) continue;
            SCOPED_TRACE(std::string(c.name) + (byTile ? " by LOADTILE" : " by LOADBLOCK") + " marks " +
                         std::to_string(int(marks)));
            // A fresh start for each combination: the image address repeats, so a texture cached
            // by the run before could be reused, and the single upload expected below would not
            // hold.
            GfxTestSetUp();
            PutTexBytes(kTex, c.src, marks);
            DlBuilder d(kList);
            // The palette goes first because loading it uses the image pointer and tile 7, which
            // the texture load then sets for itself.
            if (c.tlut) {
                TlutMode(d, c.tlut);
                loadPalette(d, c.tlut == 3);
            }
            if (byTile) {
                CombineTexel0(d);
                SetTImg(d, c.fmt, c.siz, c.w, kTex);
                SetTile(d, {7, c.fmt, c.siz, 1, 0});
                // The corners are inclusive, hence the - 1. The image width given to SetTImg is
                // the row stride in memory, here equal to the window's width.
                LoadTile(d, 7, 0, 0, c.w - 1, c.h - 1);
                SetTile(d, {0, c.fmt, c.siz, 1, 0});
                TexRect(d, 0, 0, 0, 16, 16);
            } else {
                blockList(d, c.fmt, c.siz, u32(c.src.size()), 1);
            }
            d.end();
            gfx_run(d.host(), 0);
            // This must stop the test on failure, since the next lines read element 0.
            ASSERT_EQ(Rec().uploads.size(), 1u);
            EXPECT_EQ(Rec().upload_sizes[0], std::make_pair(c.w, c.h));
            EXPECT_EQ(Rec().uploads[0], c.want);
        }
    }
    std::string err = GetCapturedStderr();
    EXPECT_EQ(CountOf(err, "shadow: block copy"), 0u) << "reading texels is not a game copy: " << err;
}

// Odd widths come from LOADTILE: a 3 x 2 window of a 5-texel-wide RGBA16
// image, and 4 texels (2 bytes a row) out of a 7-texel I4 image, 4 bytes a row.
TEST_F(GfxTextures, LoadTileTakesAWindowOfTheImage) {
    Rgba img16;
    for (u32 y = 0; y < 3; y++)
        for (u32 x = 0; x < 5; x++) {
            // The index runs from 0 to 14 and so fits the five bits of red, which makes each texel
            // name its own place in the image.
            u16 v = u16((y * 5 + x) << 11 | 1);  // red = index
            img16.push_back(u8(v >> 8));
            img16.push_back(u8(v));
        }
    PutTexBytes(kTex, img16, TexMarks::BigEndian);
    DlBuilder d(kList);
    CombineTexel0(d);
    SetTImg(d, kRgba, k16b, 5, kTex);
    SetTile(d, {7, kRgba, k16b, 1, 0});
    // The window covers columns 1 to 3 of rows 1 and 2. With 5 texels a row these are indices 6 to
    // 8 and 11 to 13. The tile's line of 8 bytes would hold 4 texels, yet the upload must be 3
    // wide: the width comes from the load.
    LoadTile(d, 7, 1, 1, 3, 2);
    SetTile(d, {0, kRgba, k16b, 1, 0});
    TexRect(d, 0, 0, 0, 16, 16);
    d.end();
    gfx_run(d.host(), 0);
    ASSERT_EQ(Rec().uploads.size(), 1u);
    EXPECT_EQ(Rec().upload_sizes[0], std::make_pair(3u, 2u));
    Rgba want;
    for (u32 i : {6u, 7u, 8u, 11u, 12u, 13u}) want.insert(want.end(), {u8(i * 255 / 31), 0, 0, 255});
    EXPECT_EQ(Rec().uploads[0], want);

    GfxTestSetUp();
    PutTexBytes(kTex, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, TexMarks::BigEndian);
    DlBuilder e(kList);
    CombineTexel0(e);
    SetTImg(e, kI, k4b, 7, kTex);
    SetTile(e, {7, kI, k4b, 1, 0});
    // Seven 4-bit texels take 3.5 bytes, rounded up to 4, so row 1 starts at byte 4 (0x89).
    // Columns 2 to 5 are nibbles 2 to 5 in row 0 and 0xA to 0xD in row 1.
    LoadTile(e, 7, 2, 0, 5, 1);
    SetTile(e, {0, kI, k4b, 1, 0});
    TexRect(e, 0, 0, 0, 16, 16);
    e.end();
    gfx_run(e.host(), 0);
    ASSERT_EQ(Rec().uploads.size(), 1u);
    EXPECT_EQ(Rec().upload_sizes[0], std::make_pair(4u, 2u));
    want.clear();
    for (u32 n : {2u, 3u, 4u, 5u, 0xAu, 0xBu, 0xCu, 0xDu})
        want.insert(want.end(), {u8(n * 17), u8(n * 17), u8(n * 17), u8(n * 17)});
    EXPECT_EQ(Rec().uploads[0], want);
}

// The palette number must be part of what identifies a cached texture: the same texel bytes are
// drawn with palette 0, then 1, then 0 again, and only the first two draws may upload.
TEST_F(GfxTextures, Ci4WithTwoTilePalettesMakesTwoTextures) {
    PutTexBytes(kTex, kNibbles, TexMarks::BigEndian);
    DlBuilder d(kList);
    TlutMode(d, 2);
    loadPalette(d, false);
    blockList(d, kCi, k4b, 8, 1, 0);
    // Only the tile description changes; the texels from the load before are still in TMEM and are
    // read again through palette 1.
    SetTile(d, {0, kCi, k4b, 1, 0, 1});
    TexRect(d, 0, 0, 0, 16, 16);
    blockList(d, kCi, k4b, 8, 1, 0);  // palette 0 again: already cached
    d.end();
    gfx_run(d.host(), 0);
    EXPECT_EQ(Rec().named("new_texture").size(), 2u);
    ASSERT_EQ(Rec().uploads.size(), 2u);
    for (u32 pal = 0; pal < 2; pal++) {
        Rgba want;
        // A 4-bit index selects within 16 entries, so palette 1 reads entries 16 to 31. Nibble 15
        // there is entry 31, red 255. The 32 entries loaded are just enough for both palettes.
        for (u32 n = 0; n < 16; n++) want.insert(want.end(), {u8((pal * 16 + n) * 255 / 31), 0, 0, 255});
        EXPECT_EQ(Rec().uploads[pal], want) << "palette " << pal;
    }
    EXPECT_EQ(g_gfx.tex.cache.size(), 2u);
}

TEST_F(GfxTextures, TlutFillsEntriesFromItsTmemAddress) {
    // The first entry filled is tmem - 256, so 384 starts at entry 128. The last case asks for 32
    // entries from 240, where only 16 fit: it must stop at 255 and not wrap round to entry 0.
    struct {
        u32 tmem, high, first, last;
    } cases[] = {{256, 15, 0, 15}, {384, 15, 128, 143}, {496, 31, 240, 255}};
    for (const auto& c : cases) {
        GfxTestSetUp();
        Rgba b;
        for (u32 k = 0; k < 32; k++) b.insert(b.end(), {0x12, u8(k + 1)});
        PutTexBytes(kTlut, b, TexMarks::BigEndian);
        DlBuilder d(kList);
        SetTImg(d, kRgba, k16b, 1, kTlut);
        SetTile(d, {7, 0, 0, 0, c.tmem});
        LoadTlut(d, 7, c.high);
        d.end();
        gfx_run(d.host(), 0);
        // All 256 entries are checked, so that a write outside the expected range shows up as a
        // value other than 0. Source entry k is 0x1200 | (k + 1), which is never 0.
        for (u32 i = 0; i < 256; i++) {
            u16 want = i >= c.first && i <= c.last ? u16(0x1200 | (i - c.first + 1)) : 0;
            ASSERT_EQ(rdp.palette[i], want) << "tmem " << c.tmem << " entry " << i;
        }
    }
}

// Change is found by looking at the bytes again in a later frame. The backend texture keeps its id
// 1 throughout: created once, only selected while the bytes match, and uploaded again without a
// new_texture after a write.
TEST_F(GfxTextures, RewrittenTextureIsUploadedAgainUnderItsId) {
    Rgba src = {0xF8, 0x01, 0xF8, 0x01, 0xF8, 0x01, 0xF8, 0x01};
    PutTexBytes(kTex, src, TexMarks::BigEndian);
    DlBuilder d(kList);
    blockList(d, kRgba, k16b, 8, 1);
    d.end();
    gfx_run(d.host(), 0);
    EXPECT_EQ(Rec().named("new_texture").size(), 1u);
    EXPECT_EQ(Rec().named("upload_texture"), (std::vector<std::string>{"upload_texture(4,1)"}));

    // The next frame: same bytes, so the cached texture is only selected.
    gfx_end_frame();
    // Clearing the recorder but not the renderer leaves the cache in place, so the calls counted
    // next belong to the second run alone.
    Rec().clear();
    gfx_run(d.host(), 0);
    EXPECT_TRUE(Rec().named("new_texture").empty());
    EXPECT_TRUE(Rec().named("upload_texture").empty());
    EXPECT_EQ(Rec().named("select_texture"), (std::vector<std::string>{"select_texture(0,1,0)"}));

    // The game rewrites one texel in place (as a 16-bit store).
    Port_Wr16(reinterpret_cast<void*>(uintptr_t(kTex + 2)), 0x07C1);
    // 0x07C1 is opaque green and lands on texel 1, two bytes in. Only that texel may differ in the
    // new upload.
    gfx_end_frame();
    Rec().clear();
    gfx_run(d.host(), 0);
    EXPECT_TRUE(Rec().named("new_texture").empty());
    EXPECT_EQ(Rec().named("select_texture"), (std::vector<std::string>{"select_texture(0,1,0)"}));
    ASSERT_EQ(Rec().uploads.size(), 1u);
    EXPECT_EQ(Rec().uploads[0], (Rgba{255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

// A mask of 0 leaves no bits to wrap on, so plain repeat (0) must be stored as clamp (2). Repeat
// with a mask stays 0, and the modes that already mirror or clamp are kept even without one.
TEST_F(GfxTextures, SetTileWithoutMaskClampsRepeat) {
    struct {
        u32 cms, masks, want;
    } cases[] = {{0, 0, 2}, {0, 5, 0}, {1, 0, 1}, {3, 0, 3}};
    for (const auto& c : cases) {
        DlBuilder d(kList);
        Tile t{0, kRgba, k16b, 1, 0};
        t.cms = c.cms, t.masks = c.masks, t.cmt = c.cms, t.maskt = c.masks;
        SetTile(d, t);
        d.end();
        gfx_run(d.host(), 0);
        EXPECT_EQ(rdp.texture_tile[0].cms, c.want) << "cms " << c.cms << " mask " << c.masks;
        EXPECT_EQ(rdp.texture_tile[0].cmt, c.want) << "cmt " << c.cms << " mask " << c.masks;
    }
}

// TMEM word 100 has had no load, so there are no texels to decode. The draw must still go out,
// with texture id 0 selected and no upload.
TEST_F(GfxTextures, NothingLoadedAtTheTileDrawsWithoutTexture) {
    DlBuilder d(kList);
    CombineTexel0(d);
    SetTile(d, {0, kRgba, k16b, 1, 100});
    TexRect(d, 0, 0, 0, 16, 16);
    d.end();
    gfx_run(d.host(), 0);
    EXPECT_EQ(Rec().named("select_texture"), (std::vector<std::string>{"select_texture(0,0,0)"}));
    EXPECT_TRUE(Rec().named("upload_texture").empty());
    EXPECT_EQ(Rec().draws.size(), 1u);
}

TEST_F(GfxTextures, FilterChangeDeletesEveryTextureAndTellsTheRecorder) {
    // The hook is a plain function pointer, so its lambda cannot capture and writes to a static
    // instead. A static outlives the test, hence the clear.
    static std::vector<std::vector<u32>> told;
    told.clear();
    gfx_on_textures_deleted = [](const u32* ids, size_t n) { told.emplace_back(ids, ids + n); };
    PutTexBytes(kTex, {0xF8, 0x01, 0xF8, 0x01, 0xF8, 0x01, 0xF8, 0x01, 1, 2, 3, 4, 5, 6, 7, 8}, TexMarks::BigEndian);
    DlBuilder d(kList);
    blockList(d, kRgba, k16b, 8, 1);
    blockList(d, kRgba, k16b, 16, 1);  // another size: another cache entry
    d.end();
    gfx_run(d.host(), 0);
    EXPECT_EQ(Rec().named("new_texture").size(), 2u);
    Rec().clear();
    // Changing the filter has to empty the cache at once and report both ids in a single call, so
    // that a holder of recorded ids does not go on using deleted textures.
    gfx_set_texture_filter(FILTER_THREE_POINT);
    EXPECT_EQ(Rec().named("delete_texture").size(), 2u);
    ASSERT_EQ(told.size(), 1u);
    // Sorted because the order in which the cache hands out its ids is not being tested.
    std::sort(told[0].begin(), told[0].end());
    EXPECT_EQ(told[0], (std::vector<u32>{1, 2}));
    EXPECT_TRUE(g_gfx.tex.cache.empty());

    // The next draw in the same frame selects and uploads again.
    Rec().clear();
    gfx_run(d.host(), 0);
    EXPECT_EQ(Rec().named("new_texture").size(), 2u);
    EXPECT_EQ(Rec().uploads.size(), 2u);
    gfx_on_textures_deleted = nullptr;
}

// Filling changes colour only. Each transparent texel takes the mean of its opaque neighbours,
// here (255 + 0) / 2 = 127 in red and in blue, and keeps alpha 0.
TEST_F(GfxTextures, EdgeFillGivesSeeThroughTexelsTheirNeighboursColour) {
    // A 3 x 3 cut-out with red at the top left and blue at the bottom right:
    // with wrapping every other texel touches both.
    Rgba img;
    for (u32 i = 0; i < 9; i++) {
        u16 v = i == 0 ? 0xF801 : i == 8 ? 0x003F : 0x0000;
        img.insert(img.end(), {u8(v >> 8), u8(v)});
    }
    PutTexBytes(kTex, img, TexMarks::BigEndian);
    gfx_edge_fill = 1;
    DlBuilder d(kList);
    CombineTexel0(d);
    SetTImg(d, kRgba, k16b, 3, kTex);
    SetTile(d, {7, kRgba, k16b, 1, 0});
    LoadTile(d, 7, 0, 0, 2, 2);
    SetTile(d, {0, kRgba, k16b, 1, 0});
    TexRect(d, 0, 0, 0, 16, 16);
    d.end();
    gfx_run(d.host(), 0);
    ASSERT_EQ(Rec().uploads.size(), 1u);
    Rgba want;
    for (u32 i = 0; i < 9; i++) {
        if (i == 0) want.insert(want.end(), {255, 0, 0, 255});
        else if (i == 8) want.insert(want.end(), {0, 0, 255, 255});
        else want.insert(want.end(), {127, 0, 127, 0});
    }
    EXPECT_EQ(Rec().uploads[0], want);
}

// The 7 x 1 row wraps, so texel 6 is a neighbour of texel 0. Each round spreads the colour by one
// texel on both sides, which leaves 3 and 4 black after two. Filled texels keep alpha 0.
TEST(GfxEdgeFill, StopsAfterTwoRoundsAndLeavesUniformTexturesAlone) {
    // 7 x 1, texel 0 opaque grey: round one fills 1 and 6, round two 2 and 5.
    Rgba row(7 * 4, 0);
    row[0] = row[1] = row[2] = 90, row[3] = 255;
    gfx_edge_fill_texels(row.data(), 7, 1);
    for (u32 x = 0; x < 7; x++) {
        u8 c = x == 3 || x == 4 ? 0 : 90;
        EXPECT_EQ(row[4 * x], c) << x;
        EXPECT_EQ(row[4 * x + 3], x == 0 ? 255 : 0) << x;
    }
    // With no opaque texel there is no colour to spread, so the image must come back byte for
    // byte.
    Rgba clear = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0};
    Rgba copy = clear;
    gfx_edge_fill_texels(copy.data(), 2, 2);
    EXPECT_EQ(copy, clear) << "entirely transparent";
    // Alphas of 1 to 4 count as opaque: only texels with alpha 0 are filled.
    Rgba solid = {10, 20, 30, 1, 40, 50, 60, 2, 70, 80, 90, 3, 1, 2, 3, 4};
    copy = solid;
    gfx_edge_fill_texels(copy.data(), 2, 2);
    EXPECT_EQ(copy, solid) << "entirely opaque";
}

TEST_F(GfxTextures, TextureRunningOffTheImageIsTransparentBeyondIt) {
    constexpr u32 kEnd = 0x8080FFF8;  // 8 bytes before the end of RAM
    PutTexBytes(kEnd, {0xF8, 0x01, 0xF8, 0x01, 0xF8, 0x01, 0xF8, 0x01}, TexMarks::BigEndian);
    DlBuilder d(kList);
    CombineTexel0(d);
    SetTImg(d, kRgba, k16b, 1, kEnd);
    SetTile(d, {7, kRgba, k16b, 0, 0});
    LoadBlock(d, 7, 15);  // 32 bytes, 24 of them past the end
    SetTile(d, {0, kRgba, k16b, 1, 0});
    TexRect(d, 0, 0, 0, 16, 16);
    // A line of 2 gives the same load another width and so another cache entry. Both decodes run
    // past the end, yet the log may mention it only once.
    SetTile(d, {0, kRgba, k16b, 2, 0});  // another line: decoded again
    TexRect(d, 0, 0, 0, 16, 16);
    d.end();
    CaptureStderr();
    gfx_run(d.host(), 0);
    std::string err = GetCapturedStderr();
    ASSERT_EQ(Rec().uploads.size(), 2u);
    EXPECT_EQ(Rec().upload_sizes[0], std::make_pair(4u, 4u));
    // 4 x 4 texels of 4 bytes, all transparent black. Only the first row lies inside RAM, and the
    // loop makes it opaque red.
    Rgba want(64, 0);
    for (u32 i = 0; i < 4; i++) want[4 * i] = 255, want[4 * i + 3] = 255;
    EXPECT_EQ(Rec().uploads[0], want);
    EXPECT_EQ(CountOf(err, "runs past the end of the memory image"), 1u) << err;
}

TEST_F(GfxTextures, TextureLargerThanTheDecodeBufferIsCut) {
    // A 4000 x 4000 I8 background describes 64 MB of texels; 16 MiB hold 1048 rows.
    constexpr u32 kBg = 0x80300000;
    // The sizes are in quarter units: 4000 << 2 is 16000, which still fits the 16-bit field.
    GfxPut16(kBg + 0x02, 4000 << 2, Marks::BigEndian);  // imageW
    GfxPut16(kBg + 0x06, 320 << 2, Marks::BigEndian);   // frameW
    GfxPut16(kBg + 0x0A, 4000 << 2, Marks::BigEndian);  // imageH
    GfxPut16(kBg + 0x0E, 240 << 2, Marks::BigEndian);   // frameH
    GfxPut32(kBg + 0x10, kTex, Marks::BigEndian);
    PlantBE8(kBg + 0x16, kI);
    PlantBE8(kBg + 0x17, k8b);
    DlBuilder d(kList);
    d.ucode(0x8007D050);
    CombineTexel0(d);
    d.cmd(0x0A000000, kBg).end();
    CaptureStderr();
    gfx_run(d.host(), 0);
    std::string err = GetCapturedStderr();
    ASSERT_EQ(Rec().uploads.size(), 1u);
    // A row takes 4000 * 4 = 16000 bytes and 16777216 / 16000 is 1048.6, so the cut falls on a
    // whole row.
    EXPECT_EQ(Rec().upload_sizes[0], std::make_pair(4000u, 1048u));
    EXPECT_EQ(CountOf(err, "larger than the decode buffer"), 1u) << err;
}

TEST_F(GfxTextures, DumpWritesDecodedTexturesAsBmp) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("gmor_texdump_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path old = fs::current_path();
    // The dump is written to the current directory, so the test moves into its own one for the
    // run.
    fs::current_path(dir);
    setenv("GMOR_TEXDUMP", "1", 1);
    PutTexBytes(kTex, {0xF8, 0x01, 0x07, 0xC1, 0x00, 0x3F, 0x00, 0x00}, TexMarks::BigEndian);
    DlBuilder d(kList);
    blockList(d, kRgba, k16b, 8, 1);
    d.end();
    gfx_run(d.host(), 0);
    // The environment and the directory are put back before the first assertion, so that a failure
    // below does not carry them into later tests.
    unsetenv("GMOR_TEXDUMP");
    fs::current_path(old);
    fs::path file = dir / "tex_000_4x1_f0s2.bmp";
    ASSERT_TRUE(fs::exists(file));
    SDL_Surface* s = SDL_LoadBMP(file.c_str());
    ASSERT_NE(s, nullptr) << SDL_GetError();
    // RGBA32 puts the bytes in R, G, B, A order on any host, whatever layout the BMP was loaded
    // with.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 4);
    EXPECT_EQ(rgba->h, 1);
    const u8* px = static_cast<const u8*>(rgba->pixels);
    // Three of the four texels are compared; the last, transparent one is left out.
    EXPECT_EQ(Rgba(px, px + 12), (Rgba{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// Linear sampling needs three things at once: the bilinear filter, a cycle type other than copy,
// and a step that is not one texel a unit. Steps are in 1/1024 texel, so 0x400 is exactly 1 and
// 0x200 enlarges twofold.
TEST_F(GfxTextures, SamplerIsLinearOnlyForFilteredScaledDraws) {
    PutTexBytes(kTex, Rgba(8, 0xFF), TexMarks::BigEndian);
    struct {
        const char* name;
        u32 filter, cycle, dsdx;
        const char* want;
    } cases[] = {
        {"bilinear, scaled", 2, 0, 0x200, "set_sampler_parameters(0,1,2,2)"},
        {"bilinear, one texel a unit", 2, 0, 0x400, "set_sampler_parameters(0,0,2,2)"},
        {"bilinear in copy mode", 2, 2, 0x800, "set_sampler_parameters(0,0,2,2)"},
        {"point", 0, 0, 0x200, "set_sampler_parameters(0,0,2,2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfxTestSetUp();
        DlBuilder d(kList);
        Filter(d, c.filter);
        CycleType(d, c.cycle);
        CombineTexel0(d);
        SetTImg(d, kRgba, k16b, 1, kTex);
        SetTile(d, {7, kRgba, k16b, 0, 0});
        LoadBlock(d, 7, 3);
        SetTile(d, {0, kRgba, k16b, 1, 0});
        // The vertical step stays at 0x400, so the horizontal one alone decides. The 2,2 at the
        // end of each expected call is clamp on both axes, because the tile has no mask.
        TexRect(d, 0, 0, 0, 16, 16, 0, 0, c.dsdx, 0x400);
        d.end();
        gfx_run(d.host(), 0);
        EXPECT_EQ(Rec().named("set_sampler_parameters"), (std::vector<std::string>{c.want}));
    }
}

}  // namespace
