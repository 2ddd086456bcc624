// The track display list's relocation, drawing and free: stored indices and
// resource ids become addresses, moving textures are registered, culling
// follows the mirror, the headlight grid is made on its two tracks, damaged
// lists are refused or lose only the damaged commands, and the free gives
// back exactly what the relocation took.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/track_list_kit.h"

namespace {
enum : u32 {
    // The count sits in bits 12-19 and the low byte holds twice the slot after the last one: 4 <<
    // 12 is 0x4000 and (0 + 4) * 2 is 8.
    kVtx4 = 0x01004008,  // four vertices into slots 0-3
    kDl = 0xDE000000,
    kEnd = 0xDF000000,
    kTImg = 0xFD100000,
    kTileSize = 0xF2000000,
    kGeom = 0xD9000000,
    kPrim = 0xFA000000,
};

using Relocation = TrackLists;

// Six vertices are built because the load takes four from index 2, and 2 + 4 just fits. A vertex
// is 16 bytes and a command 8, so index 2 becomes vertices + 32 and index 3 becomes commands + 24.
TEST_F(Relocation, IndicesAndIdsBecomeAddressesAndEverythingElseStays) {
    placeResources({}, {});
    // 0 VTX 2, 1 DL 3, 2 absolute DL, 3 SETTIMG A, 4 PRIM, 5 END.
    BuiltList l = build({kVtx4, 2, kDl, 3, kDl, 0x8008F8C0, kTImg, u32(kListTexA), kPrim, 0x11223344, kEnd, 0}, 6);
    relocate(l);
    EXPECT_EQ(word(l, 0, 1), l.vertices + 2 * 16);
    EXPECT_EQ(word(l, 1, 1), l.commands + 3 * 8);
    EXPECT_EQ(word(l, 2, 1), 0x8008F8C0u) << "an absolute address is kept";
    EXPECT_EQ(word(l, 3, 1), instanceOf(kListTexA));
    EXPECT_NE(word(l, 3, 1), 0u);
    EXPECT_EQ(word(l, 4, 0), kPrim);
    EXPECT_EQ(word(l, 4, 1), 0x11223344u);
    EXPECT_EQ(count(kListTexA), 1);
    EXPECT_EQ(Port_Rd32(&gTrackDisplay.header), GamePtr<void>::toAddr(l.header));
    EXPECT_EQ(Port_Rd32(&gTrackDisplay.block), GamePtr<void>::toAddr(l.block));
    // Drawn as one call of the command array.
    Gfx out[2] = {};
    Gfx* end = nullptr;
    OnGame([&] { end = Track_DrawDisplayList(&gTrackDisplay, out); });
    EXPECT_EQ(end, out + 1);
    EXPECT_EQ(out[0].w0, kDl);
    EXPECT_EQ(out[0].w1, l.commands);
}

TEST_F(Relocation, EveryByteOfCommandsAndVerticesIsNativeAfterwards) {
    placeResources({}, {});
    BuiltList l = build({kVtx4, 0, kTImg, u32(kListTexB), kEnd, 0}, 4);
    relocate(l);
    // The renderer reads these while the next frame patches them: nothing
    // may be left for a lazy conversion.
    for (u32 i = 0; i < l.blockBytes; i++) {
        if (i >= 20 && i < 24) continue;  // the padding after the header
        // The shadow holds a mark for each game byte, and 0x01 means the byte still has big-endian
        // order. The assert stops at the first such byte instead of printing a failure for the
        // whole block.
        ASSERT_NE(*Port_ShadowOf(uintptr_t(l.block + i)), 0x01) << "byte " << i << " still big-endian";
    }
    // Vertex x, y, z as 16-bit values, colours as bytes.
    const TrackVtx* v = reinterpret_cast<const TrackVtx*>(uintptr_t(l.vertices));
    // Read through plain struct fields, with no converting helper: on a little-endian host an
    // unconverted 3 would read as 0x0300, which is 768.
    EXPECT_EQ(v[3].x, 3);
    EXPECT_EQ(v[3].z, 3);
    EXPECT_EQ(v[3].r, 0x4C);
}

// Bits 0x200 and 0x400 cull front and back faces. Mirroring reverses the winding of triangles, so
// a lone bit must change to the other: 0x00200405 becomes 0x00200205. Both bits or neither mean
// the same in a mirrored race and stay.
TEST_F(Relocation, MirroredRacesSwapOneSidedCullingOnly) {
    placeResources({}, {});
    struct Case {
        u8 mirror;
        u32 set, want;
    } cases[] = {
        {1, 0x00000400, 0x00000200}, {1, 0x00000200, 0x00000400}, {1, 0x00000600, 0x00000600},
        {1, 0x00200005, 0x00200005}, {1, 0x00200405, 0x00200205}, {0, 0x00000400, 0x00000400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mirror " << int(c.mirror) << " set " << std::hex << c.set);
        Port_Wr8(At(GameAddr::gRaceSetupMirror), c.mirror);
        BuiltList l = build({kGeom, c.set, kEnd, 0}, 0);
        relocate(l);
        EXPECT_EQ(word(l, 0, 1), c.want);
        OnGame([] { Obj_FreeResources(&gTrackDisplay); });
    }
}

// A SETTIMG whose id is in the scroll table leaves that entry waiting, and the next SETTILESIZE
// takes it. Texture A matches nothing and does not cancel B's entry, so command 2 gets it; command
// 3 finds none waiting, which is why the count is 2 and not 3.
TEST_F(Relocation, ScrollAndAnimationTexturesAreRegistered) {
    // Scroll entries for B and for frame 1 of the group; group 0 is frames
    // 0-2, 200 ms.
    placeResources({{kListTexB, 50, 2, -1}, {kListFrame0 + 1, 0, 1, 1}},
                   {{{kListFrame0, kListFrame0 + 1, kListFrame0 + 2}, 3, 200}});
    // 0 TIMG B (scroll pending), 1 TIMG A (no match: still pending),
    // 2 TILESIZE (B's target), 3 TILESIZE (nothing pending),
    // 4 TIMG frame 1 (animated and scrolled), 5 TILESIZE, 6 END.
    BuiltList l = build({kTImg, u32(kListTexB), kTImg, u32(kListTexA), kTileSize, 0x0003C03C, kTileSize, 0,
                         kTImg, u32(kListFrame0 + 1), kTileSize, 0x00010010, kEnd, 0},
                        0);
    relocate(l);
    ASSERT_EQ(Port_Rd32(At(GameAddr::gTexScrollCount)), 2u);
    const TexScroll& s0 = gTexScrollTable[0];
    EXPECT_EQ(Port_Rd32(&s0.command), l.commands + 2 * 8);
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(Port_Rd32(&s0.period)), 0.05f);
    EXPECT_EQ(s8(Port_Rd8(&s0.sStep)), 2);
    EXPECT_EQ(s8(Port_Rd8(&s0.tStep)), -1);
    const TexScroll& s1 = gTexScrollTable[1];
    EXPECT_EQ(Port_Rd32(&s1.command), l.commands + 5 * 8);
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(Port_Rd32(&s1.period)), 0.001f) << "0 ms is raised to 1 ms";
    ASSERT_EQ(Port_Rd32(At(GameAddr::gTexAnimCount)), 1u);
    const TexAnim& a = gTexAnimTable[0];
    // A scroll entry stores the address of the whole command, but an animation stores that of its
    // second word, the image address it replaces: 4 * 8 + 4 is 36 bytes into the commands.
    EXPECT_EQ(Port_Rd32(&a.word), l.commands + 4 * 8 + 4);
    EXPECT_EQ(Port_Rd8(&a.frame), 1);
    EXPECT_EQ(Port_Rd8(&a.first), 1);
    EXPECT_EQ(Port_Rd8(&a.count), 3);
    for (s32 j = 0; j < 3; j++) EXPECT_EQ(Port_Rd32(&a.frames[j]), instanceOf(kListFrame0 + j)) << j;
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(Port_Rd32(&a.period)), 0.2f);
}

// The tracks beside 2 and 11 show that the choice is by exact number. On a right track a list with
// no vertices gets no grid, 65536 is the largest count that does, and 65537 goes without and logs
// one line.
TEST_F(Relocation, TheHeadlightGridIsMadeOnTracksTwoAndElevenForEveryVertex) {
    placeResources({}, {});
    struct Case {
        s32 track, vertices;
        bool grid;
    } cases[] = {{1, 6, false}, {2, 6, true}, {3, 6, false}, {10, 6, false}, {11, 6, true}, {11, 0, false},
                 {2, 26001, true}, {2, 65536, true}, {2, 65537, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << ", " << c.vertices << " vertices");
        Port_Wr32(At(GameAddr::gRaceSetupTrack), u32(c.track));
        CallTrace_Clear();
        LogCapture log;
        BuiltList l = build({kEnd, 0}, c.vertices);
        relocate(l);
        std::string trace = CallTrace_Text(), text = log.text();
        char want[64];
        snprintf(want, sizeof want, "Grid_Create(%d,100,100)", c.vertices);
        EXPECT_EQ(trace.find(want) != std::string::npos, c.grid) << trace;
        EXPECT_EQ(CountOf(text, "more than the headlight grid's 65536"), c.vertices > 65536 ? 1u : 0u) << text;
        OnGame([] { Obj_FreeResources(&gTrackDisplay); });
    }
}

// A -1 leaves the header's field as the build made it, so each case spoils one thing. The
// misaligned case also claims a single command: 4 + 8 bytes stay inside the two commands that were
// built, leaving the alignment as the only fault.
TEST_F(Relocation, DamagedListsAreRefusedAndTouchNothingOutsideTheirBlock) {
    placeResources({}, {});
    struct Case {
        const char* what;
        std::vector<u32> cmds;
        s32 count, vertices, offset;
        const char* line;
    } cases[] = {
        {"commands past the block", {kTImg, u32(kListTexA), kEnd, 0}, 20, -1, 0, "its commands lie outside the block"},
        {"vertices past the block", {kTImg, u32(kListTexA), kEnd, 0}, -1, 5, 0, "its vertices lie outside the block"},
        {"no commands", {kEnd, 0}, 0, -1, 0, "it has no commands"},
        {"misaligned commands", {kTImg, u32(kListTexA), kEnd, 0}, 1, -1, 4, "its commands lie outside the block"},
        {"no end", {kTImg, u32(kListTexA), kPrim, 0}, -1, -1, 0, "it has no end command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        BuiltList l = build(c.cmds, 4, c.count, c.vertices, c.offset);
        relocate(l);
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, "track: the track display list is refused"), 1u) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_FALSE(gTrackDisplay.header) << "nothing to draw";
        EXPECT_EQ(count(kListTexA), 0) << "no texture taken";
        EXPECT_TRUE(guardIntact(l));
        Gfx out[1] = {{1, 1}};
        OnGame([&] { EXPECT_EQ(Track_DrawDisplayList(&gTrackDisplay, out), out); });
        OnGame([] { Obj_FreeResources(&gTrackDisplay); });
        // The free goes by the block pointer, not the header, so a refused list does not leak its
        // memory.
        EXPECT_FALSE(gTrackDisplay.block) << "the block is still freed";
    }
}

TEST_F(Relocation, CommandsNamingWhatTheListLacksBecomeNoOps) {
    placeResources({}, {});
    // Four vertices: a load of 4 from 0 fits, from 1 does not; 5 commands:
    // a call of index 4 fits, of 5 does not.
    LogCapture log;
    // Each index is checked with its extent: 0 + 4 fits the four vertices and 1 + 4 does not,
    // index 4 is the fifth and last command and index 5 is past it. A bad command gets both words
    // zeroed, which is a G_NOOP, so the commands after it keep their places and indices.
    BuiltList l = build({kVtx4, 0, kVtx4, 1, kDl, 4, kDl, 5, kEnd, 0}, 4);
    relocate(l);
    std::string text = log.text();
    EXPECT_EQ(word(l, 0, 1), l.vertices);
    EXPECT_EQ(word(l, 1, 0), 0u);
    EXPECT_EQ(word(l, 1, 1), 0u);
    EXPECT_EQ(word(l, 2, 1), l.commands + 4 * 8);
    EXPECT_EQ(word(l, 3, 0), 0u);
    EXPECT_EQ(CountOf(text, "track: the track display list names vertices or commands it lacks"), 1u) << text;
    EXPECT_TRUE(gTrackDisplay.header) << "the rest is drawn";
    EXPECT_TRUE(guardIntact(l));
}

TEST_F(Relocation, FreeReleasesEveryTextureOnceAndFreesTheBlock) {
    placeResources({}, {});
    u32 before = HeapFree();
    CallTrace_Clear();
    BuiltList l = build({kTImg, u32(kListTexA), kTImg, u32(kListTexB), kTImg, u32(kListTexA), kTImg, 123456,
                         kEnd, 0},
                        0);
    // The guard belongs to the test and Obj_FreeResources does not give it back; left allocated,
    // it would spoil the heap comparison with the figure taken before the build.
    OnGame([&] { Mem_Free(l.guard); });
    relocate(l);
    // A reference is taken for each SETTIMG and not for each texture: A is named twice and counts
    // 2, so the free must release it twice to reach 0.
    EXPECT_EQ(count(kListTexA), 2);
    EXPECT_EQ(count(kListTexB), 1);
    EXPECT_EQ(word(l, 3, 1), 0u) << "an id the table lacks loads nothing";
    OnGame([] { Obj_FreeResources(&gTrackDisplay); });
    EXPECT_EQ(count(kListTexA), 0);
    EXPECT_EQ(count(kListTexB), 0);
    EXPECT_EQ(count(kListTexC), 0);
    EXPECT_FALSE(gTrackDisplay.header);
    EXPECT_FALSE(gTrackDisplay.block);
    EXPECT_EQ(HeapFree(), before);
    EXPECT_EQ(std::string(CallTrace_Text()).find("Grid_Free"), std::string::npos) << "track 4 has no grid";
}

}  // namespace
