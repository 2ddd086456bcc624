// The renderer's readers of game memory and the resolution of command addresses.
#include <gtest/gtest.h>

#include <cstring>

#include "port/fast3d/gfx_read.h"
#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

// Plants raw bytes together with their shadow marks in game memory and checks that rd32, rd16,
// rds16 and rd8 return the console's value, whatever byte order the marks describe. The table
// tests share one address, so each case overwrites the one before it. The later tests turn to
// command addresses: seg_addr and gfx_target resolve a word through g_gfx.segment_base, which is
// filled either directly or by running a display list.
constexpr u32 kAt = 0x80200000;  // 8-aligned, in RAM

// Puts raw bytes and raw shadow marks at kAt, exactly as given.
void place(const u8 bytes[8], const u8 marks[8]) {
    // Game memory is reached at its own address, so the fixture must have mapped it before this
    // runs. Eight bytes and eight marks are copied each time, so nothing of an earlier case
    // survives in the slot.
    memcpy(reinterpret_cast<void*>(uintptr_t(kAt)), bytes, 8);
    memcpy(Port_ShadowOf(kAt), marks, 8);
}

// The tables leave out trailing array elements, which C++ sets to zero: unlisted marks are
// therefore untyped and unlisted bytes are 0. The offset moves the read, not the placing, which
// stays at kAt.
struct ReadCase {
    const char* what;
    u8 marks[8];
    u8 bytes[8];
    u32 offset;
    u32 expected;
};

// Bytes as memory holds them; the expected value is the console's meaning.
const ReadCase kRead32[] = {
    {"untyped native", {0, 0, 0, 0}, {0x78, 0x56, 0x34, 0x12}, 0, 0x12345678},
    {"converted 4-byte", {0x40, 0x40, 0x40, 0x40}, {0x78, 0x56, 0x34, 0x12}, 0, 0x12345678},
    {"still big-endian", {1, 1, 1, 1}, {0x12, 0x34, 0x56, 0x78}, 0, 0x12345678},
    {"untyped and 4-byte mixed", {0, 0, 0x40, 0x40}, {0x78, 0x56, 0x34, 0x12}, 0, 0x12345678},
    {"two converted halves", {0x20, 0x20, 0x20, 0x20}, {0x34, 0x12, 0x78, 0x56}, 0, 0x12345678},
    {"half converted, half big-endian", {0x20, 0x20, 1, 1}, {0x34, 0x12, 0x56, 0x78}, 0, 0x12345678},
    {"four converted bytes", {0x10, 0x10, 0x10, 0x10}, {0x12, 0x34, 0x56, 0x78}, 0, 0x12345678},
    {"high word of an 8-byte value",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, 0,
     0x11223344},
    {"low word of an 8-byte value",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, 4,
     0x55667788},
};

// In the last two rows the 4-byte value 0xAABB1234 lies in memory as 34 12 BB AA. Its high half
// has console offset 0 but sits in host bytes 2 and 3, so a read that ignored the marks would
// return the halves swapped.
const ReadCase kRead16[] = {
    {"untyped native", {0, 0}, {0x34, 0x12}, 0, 0x1234},
    {"converted 2-byte", {0x20, 0x20}, {0x34, 0x12}, 0, 0x1234},
    {"still big-endian", {1, 1}, {0x12, 0x34}, 0, 0x1234},
    {"one big-endian, one untyped", {1, 0}, {0x12, 0x34}, 0, 0x1234},
    {"two converted bytes", {0x10, 0x10}, {0x12, 0x34}, 0, 0x1234},
    {"high half of a 4-byte value", {0x40, 0x40, 0x40, 0x40}, {0x34, 0x12, 0xBB, 0xAA}, 0, 0xAABB},
    {"low half of a 4-byte value", {0x40, 0x40, 0x40, 0x40}, {0x34, 0x12, 0xBB, 0xAA}, 2, 0x1234},
};

// A byte inside a converted value moves too. For 0x11223344 held as 44 33 22 11, console offset 1
// is host byte 1 ^ 3 = 2, which gives 0x22; in a 2-byte value the offset is flipped with 1
// instead.
const ReadCase kRead8[] = {
    {"untyped", {0}, {0x5A}, 0, 0x5A},
    {"big-endian", {1}, {0x5A}, 0, 0x5A},
    {"converted byte", {0x10}, {0x5A}, 0, 0x5A},
    {"first byte of a 2-byte value", {0x20, 0x20}, {0x34, 0x12}, 0, 0x12},
    {"second byte of a 4-byte value", {0x40, 0x40, 0x40, 0x40}, {0x44, 0x33, 0x22, 0x11}, 1, 0x22},
};

class GfxReaders : public GameMemory {};

TEST_F(GfxReaders, Rd32FollowsTheMarks) {
    for (const ReadCase& c : kRead32) {
        place(c.bytes, c.marks);
        // The marks decide how the parts are joined. Two converted halves 34 12 78 56 give
        // 0x12345678, where a plain little-endian load would give 0x56781234.
        EXPECT_EQ(rd32(Host(kAt + c.offset)), c.expected) << c.what;
    }
}

TEST_F(GfxReaders, Rd16FollowsTheMarks) {
    for (const ReadCase& c : kRead16) {
        place(c.bytes, c.marks);
        EXPECT_EQ(rd16(Host(kAt + c.offset)), c.expected) << c.what;
        // The 0xAABB row is the one where the sign matters: as s16 it is -21829.
        EXPECT_EQ(rds16(Host(kAt + c.offset)), s16(c.expected)) << c.what;
    }
}

TEST_F(GfxReaders, Rd8FollowsTheMarks) {
    for (const ReadCase& c : kRead8) {
        place(c.bytes, c.marks);
        EXPECT_EQ(rd8(Host(kAt + c.offset)), c.expected) << c.what;
    }
}

TEST_F(GfxReaders, OutsideGameDataReadsHostOrder) {
    // Locals live on the host stack, outside game memory, so no shadow marks describe them and the
    // value must come back as the compiler stored it.
    u32 word = 0x12345678;
    u16 half = 0xBEEF;
    EXPECT_EQ(rd32(&word), 0x12345678u);
    EXPECT_EQ(rd16(&half), 0xBEEF);
    EXPECT_EQ(rds16(&half), s16(0xBEEF));
}

TEST_F(GfxReaders, KitWritersReadBackInEveryMarking) {
    for (Marks m : {Marks::BigEndian, Marks::Native, Marks::Mixed}) {
        // The word and the half occupy separate bytes, 0 to 3 and 4 to 5. The same addresses serve
        // every pass, so a writer has to replace the marks of the previous pass as well as the
        // bytes.
        GfxPut32(kAt, 0xCAFEF00D, m);
        GfxPut16(kAt + 4, 0x8001, m);
        EXPECT_EQ(rd32(Host(kAt)), 0xCAFEF00Du) << int(m);
        EXPECT_EQ(rd16(Host(kAt + 4)), 0x8001) << int(m);
    }
}

// seg_addr: every form, with segments set and unset.
u32 sStaticInImage = 7;

class GfxSegAddr : public GfxTest {};

TEST_F(GfxSegAddr, EveryFormResolves) {
    rsp.modelview_matrix_stack_size = 1;
    // Bases are host pointers. The table also relies on segments 0, 1 and 5 still being unset when
    // the test starts.
    g_gfx.segment_base[6] = Host(0x80200000);
    g_gfx.segment_base[15] = Host(0x80300000);
    uintptr_t image = reinterpret_cast<uintptr_t>(&sStaticInImage);
    // An image address of 0x80000000 or more would read as a KSEG address, and a still higher one
    // would lose bits in the u32 cast below, so the test stops here.
    ASSERT_LT(image, 0x80000000u) << "the program must be linked low";
    // For a segmented word, bits 24 to 27 pick the segment and the low 24 bits are the offset:
    // 0x06000010 is segment 6 plus 0x10, giving 0x80200010.
    struct {
        u32 w1;
        uintptr_t expected;
    } cases[] = {
        {0x80123456, 0x80123456},  // KSEG0
        {0xA0123456, 0x80123456},  // KSEG1 maps into the image too
        {0x00123456, 0x80123456},  // segment 0 unset: physical
        {0x06000010, 0x80200010},  // segment 6 set
        {0x0F000100, 0x80300100},  // segment 15 set
        {0x05100000, 0x80100000},  // segment 5 unset: physical
        {0x01000010, 0},           // unset, physical address below RAM
        {0xFF000000, 0},           // KSEG address beyond the image
        {u32(image), image},       // this program's own static data
        {0x50000000, 0},           // neither RAM nor the program image
    };
    for (const auto& c : cases)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(seg_addr(c.w1)), c.expected) << std::hex << c.w1;
}

TEST_F(GfxSegAddr, TargetsMustHoldTheirBytes) {
    g_gfx.segment_base[15] = Host(0x80300000);
    EXPECT_EQ(gfx_target(0x80100000, 64, 0xDA), Host(0x80100000));
    EXPECT_EQ(gfx_target(0x0FFFFFF0, 16, 0xDA), nullptr);     // base + offset runs past RAM
    // The start address is valid here, but only 8 of the 16 bytes fit below the limit, so checking
    // the start alone would not be enough.
    EXPECT_EQ(gfx_target(kRamLimit - 8, 16, 0xDA), nullptr);  // the record straddles the end
    EXPECT_EQ(gfx_target(0x50000000, 8, 0xDE), nullptr);
}

TEST_F(GfxSegAddr, MoveWordSetsAndUnsetsSegments) {
    DlBuilder dl(0x80100000);
    // Segment 5 is first given a real base and then 0, so the null found afterwards comes from the
    // second command and not from a segment that was never set.
    dl.segment(3, 0x80200000).segment(4, 0x00210000).segment(5, 0x80200000).segment(5, 0).end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(g_gfx.segment_base[3], Host(0x80200000));
    EXPECT_EQ(g_gfx.segment_base[4], Host(0x80210000));  // a physical base
    EXPECT_EQ(g_gfx.segment_base[5], nullptr);
}

}  // namespace
