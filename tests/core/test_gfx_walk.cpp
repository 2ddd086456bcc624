/*
 * Plants short display lists in game memory and checks the code that walks, counts, copies, edits
 * and measures them. A test writes its lists with plantList, calls the game function under
 * RunOnGameStack, then compares the result and reads memory back with listAt. The walk helper
 * starts a DLStack with Gfx_WalkToCommand and drains it with Gfx_NextCmd, in that order. Replace,
 * strip and dedupe edit lists in place, so later calls in a test see what earlier ones left.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "game/core/gfx_walk.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
typedef std::pair<u32, u32> Cmd;

const Cmd kEnd = {kGfxEndDl, 0};
Cmd call(u32 at) { return {kGfxDl, at}; }
Cmd branch(u32 at) { return {kGfxBranch, at}; }
// The opcode fills the top byte, so low must stay below 0x1000000 or it would change the opcode:
// op(0x05, 0x000204) gives 0x05000204.
Cmd op(u32 opcode, u32 low = 0, u32 w1 = 0) { return {opcode << 24 | low, w1}; }
const Cmd kTri1 = op(0x05, 0x000204, 0x00);
const Cmd kTri2 = op(0x06, 0x000204, 0x00060402);
const Cmd kMtxPush = {0xDA380000, 0x80400000};  // modelview load with push (stored inverted)
const Cmd kMtxNoPush = {0xDA380001, 0x80400040};
const Cmd kSetImgA = op(0xFD, 0x10001F, 0x80410000), kSetImgB = op(0xFD, 0x10001F, 0x80420000);
const Cmd kLoadTile = op(0xF4, 0, 0x0707C07C);

// Lists as the cart would hold them: one big-endian word at a time.
void plantList(u32 at, std::initializer_list<Cmd> cmds) {
    for (const Cmd& c : cmds) {
        PlantBE32(at, c.first);
        PlantBE32(at + 4, c.second);
        at += 8;
    }
}
std::vector<Cmd> listAt(u32 at, int n) {
    std::vector<Cmd> v;
    for (int i = 0; i < n; i++) v.push_back({Rd32(at + 8 * i), Rd32(at + 8 * i + 4)});
    return v;
}
Gfx* dl(u32 at) { return static_cast<Gfx*>(At(at)); }

constexpr u32 kMain = 0x80200000, kA = 0x80201000, kB = 0x80202000, kC = 0x80203000;
constexpr u32 kOut = 0x80210000;

// The w1 of every command of a walk, in order.
std::vector<u32> walk(u32 list, u32 levels) {
    std::vector<u32> seen;
    RunOnGameStack([&] {
        // The stack only borrows this array, so it has to outlive the loop, and levels must stay
        // within its ten frames.
        DLFrame frames[10];
        DLStack st;
        st.frames = frames;
        for (Gfx* g = Gfx_WalkToCommand(&st, dl(list), levels); g; g = Gfx_NextCmd(&st)) seen.push_back(Rd32(u32(reinterpret_cast<uintptr_t>(g)) + 4));
        EXPECT_EQ(Gfx_NextCmd(&st), nullptr);  // the end stays the end
    });
    return seen;
}

class GfxWalk : public GameMemory {};
}  // namespace

TEST_F(GfxWalk, CommandKinds) {
    // The wanted value is a weight, not a yes or no: kTri2 gives 2 under kind 2 because it draws
    // two triangles. Kinds 9 and -1 are out of range and give -1.
    struct Case { Cmd c; s32 kind, want; } cases[] = {
        {op(0x00), 1, 1}, {op(0x01), 1, 0}, {kTri1, 2, 1}, {kTri2, 2, 2}, {op(0xDB), 3, 1},
        {op(0xDC), 3, 1}, {op(0xFC), 4, 1}, {op(0xE2), 5, 1}, {op(0xE3), 5, 0}, {op(0xFA), 6, 1},
        {op(0xE6), 7, 1}, {op(0xE7), 7, 1}, {op(0xF2), 7, 1}, {kLoadTile, 7, 1}, {op(0xF5), 7, 1},
        {kSetImgA, 7, 1}, {op(0xF3), 7, 0}, {kLoadTile, 8, 1}, {op(0xF5), 8, 0}, {kTri1, 0, 1},
        {kTri1, 9, -1}, {kTri1, -1, -1},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases)
            EXPECT_EQ(Gfx_IsCommandKind(Gfx{c.c.first, c.c.second}, c.kind), c.want) << std::hex << c.c.first << " kind " << c.kind;
    });
}

// The limit counts the starting list as level 1, so a limit of 1 enters no call. A skipped call
// does not end the walk: with 2, list A still goes on from 10 to 11.
TEST_F(GfxWalk, CallsBeyondTheLevelLimitAreSkipped) {
    plantList(kMain, {op(0, 0, 1), call(kA), op(0, 0, 2), kEnd});
    plantList(kA, {op(0, 0, 10), call(kB), op(0, 0, 11), kEnd});
    plantList(kB, {op(0, 0, 20), kEnd});
    EXPECT_EQ(walk(kMain, 3), (std::vector<u32>{1, 10, 20, 11, 2}));
    EXPECT_EQ(walk(kMain, 2), (std::vector<u32>{1, 10, 11, 2}));  // B would be a third level
    EXPECT_EQ(walk(kMain, 1), (std::vector<u32>{1, 2}));
}

// The branch takes over A's level instead of adding one, so 99 is never reached and B's end goes
// back to kMain, which yields 3.
TEST_F(GfxWalk, ABranchInACalledListReturnsAtTheTargetsEnd) {
    plantList(kMain, {call(kA), op(0, 0, 3), kEnd});
    plantList(kA, {op(0, 0, 1), branch(kB), op(0, 0, 99), kEnd});
    plantList(kB, {op(0, 0, 2), kEnd});
    EXPECT_EQ(walk(kMain, 10), (std::vector<u32>{1, 2, 3}));
}

TEST_F(GfxWalk, CountingTrianglesAcrossCalls) {
    plantList(kMain, {kTri1, call(kA), kEnd});
    plantList(kA, {kTri2, op(0xFC), kEnd});
    s32 tris = 0, all = 0, flat = 0, tooDeep = 0;
    RunOnGameStack([&] {
        // Kind 2 adds weights, 1 for kTri1 and 2 for kTri2, giving 3. Kind 0 also gives 3, but
        // from three commands: kTri1, kTri2 and the 0xFC.
        tris = Gfx_CountCommandKind(dl(kMain), 10, 2);
        all = Gfx_CountCommandKind(dl(kMain), 10, 0);
        flat = Gfx_CountCommandKind(dl(kMain), 1, 2);
        tooDeep = Gfx_CountCommandKind(dl(kMain), 1000, 2);  // the walk's own stack has ten levels
    });
    EXPECT_EQ(tris, 3);
    EXPECT_EQ(all, 3);
    EXPECT_EQ(flat, 1);
    EXPECT_EQ(tooDeep, 3);
}

TEST_F(GfxWalk, CopyWithNothingRemainingWritesNothing) {
    plantList(kMain, {kTri1, kEnd});
    Wr32(kOut, 0xAAAAAAAA);
    Gfx* end = nullptr;
    s32 remaining = 0;
    RunOnGameStack([&] { end = Gfx_CopyDisplayList(dl(kOut), dl(kMain), 4, 0, &remaining); });
    EXPECT_EQ(end, dl(kOut));
    EXPECT_EQ(Rd32(kOut), 0xAAAAAAAAu);
}

TEST_F(GfxWalk, CopyFlattensCallsAndClosesItsPushes) {
    plantList(kMain, {op(0xE7), call(kA), kTri1, branch(kB)});
    plantList(kA, {kMtxPush, kTri2, kEnd});
    plantList(kB, {kMtxNoPush, kTri1, kEnd});
    Gfx* end = nullptr;
    s32 remaining = 100;
    RunOnGameStack([&] { end = Gfx_CopyDisplayList(dl(kOut), dl(kMain), 4, 0, &remaining); });
    // Seven commands are written but remaining falls by six, since the added pop is not charged.
    // An output buffer therefore needs room for pops beyond the count.
    ASSERT_EQ(end, dl(kOut) + 7);
    EXPECT_EQ(remaining, 100 - 6);
    // The pushing load was in the called list; its pop comes where that copy ends.
    std::vector<Cmd> want = {op(0xE7), kMtxPush, kTri2, Cmd{kGfxPopMtxW0, kGfxPopMtxW1},
                             kTri1, kMtxNoPush, kTri1};
    EXPECT_EQ(listAt(kOut, 7), want);
}

// Depth here counts calls below the starting list, so 0 means kMain alone, which for
// Gfx_CountCommandKind is a limit of 1.
TEST_F(GfxWalk, CopyOfAKindStopsWhenTheCountRunsOut) {
    plantList(kMain, {kTri1, op(0xFC), call(kA), kTri2, kEnd});
    plantList(kA, {kTri2, kTri1, kEnd});
    Gfx* end = nullptr;
    s32 remaining = 3;
    RunOnGameStack([&] { end = Gfx_CopyDisplayList(dl(kOut), dl(kMain), 0, 2, &remaining); });
    // Depth 0: the call is skipped.
    EXPECT_EQ(end, dl(kOut) + 2);
    // The count drops by one per command copied, so kTri2 costs 1 and not its two triangles: 3 - 2
    // = 1.
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(listAt(kOut, 2), (std::vector<Cmd>{kTri1, kTri2}));
    remaining = 2;
    RunOnGameStack([&] { end = Gfx_CopyDisplayList(dl(kOut), dl(kMain), 1, 2, &remaining); });
    EXPECT_EQ(end, dl(kOut) + 2);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(listAt(kOut, 2), (std::vector<Cmd>{kTri1, kTri2}));
}

TEST_F(GfxWalk, ReplaceAndStrip) {
    plantList(kMain, {kTri1, call(kA), kTri1, kEnd});
    plantList(kA, {kTri1, kTri2, op(0xFC), kEnd});
    s32 replaced = 0, stripped = 0;
    RunOnGameStack([&] {
        // Replacing comes first: it turns the three kTri1 into commands outside kind 2, so the
        // strip finds just kTri2. Stripping zeroes a command where it stands, and the 0xFC after
        // it keeps its address.
        replaced = Gfx_ReplaceCommand(dl(kMain), 10, kTri1.first, kTri1.second, 0xE7000000, 7);
        stripped = Gfx_StripCommands(dl(kMain), 1, 2);
    });
    EXPECT_EQ(replaced, 3);
    EXPECT_EQ(listAt(kMain, 1)[0], (Cmd{0xE7000000, 7}));
    EXPECT_EQ(stripped, 1);  // only the double triangle is left of kind 2
    EXPECT_EQ(listAt(kA, 3), (std::vector<Cmd>{{0xE7000000, 7}, {0, 0}, op(0xFC)}));
}

TEST_F(GfxWalk, StripSkipsCallsAtDepthZero) {
    plantList(kMain, {kTri1, call(kA), kEnd});
    plantList(kA, {kTri1, kEnd});
    s32 n = 0;
    RunOnGameStack([&] { n = Gfx_StripCommands(dl(kMain), 0, 2); });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(listAt(kA, 1)[0], kTri1);
}

TEST_F(GfxWalk, RepeatedTextureCommandsBecomeNoOps) {
    plantList(kMain, {kSetImgA, kLoadTile, kTri1, kSetImgA, kLoadTile, kSetImgB, kLoadTile, call(kA), kEnd});
    plantList(kA, {kSetImgB, kLoadTile, kEnd});
    s32 n = 0, again = 0, fresh = 0;
    RunOnGameStack([&] {
        // The triangle between the two A pairs does not reset what is remembered, so the second
        // pair goes. Changing to image B makes the same kLoadTile count as new, so it stays. The
        // called list then repeats B and its load: 2 + 2 = 4.
        n = Gfx_RunDedupeTexCmds(dl(kMain), 1);
        again = Gfx_DedupeTexCmds(dl(kA), 0);        // still remembers image B and its load
        fresh = Gfx_RunDedupeTexCmds(dl(kMain), 1);  // forgets first: the first pair stays
    });
    EXPECT_EQ(n, 4);  // the second A pair and the called B pair
    EXPECT_EQ(listAt(kMain, 7), (std::vector<Cmd>{kSetImgA, kLoadTile, kTri1, {0, 0}, {0, 0}, kSetImgB, kLoadTile}));
    EXPECT_EQ(listAt(kA, 2), (std::vector<Cmd>{{0, 0}, {0, 0}}));
    EXPECT_EQ(again, 0);
    EXPECT_EQ(fresh, 0);
}

TEST_F(GfxWalk, BoundsOfTheVerticesALoads) {
    // The starting box is inside out, minimum 1000 and maximum -1000, so the first vertex can
    // replace both sides.
    s32 init[6] = {1000, 1000, 1000, -1000, -1000, -1000};
    for (int i = 0; i < 6; i++) PlantBE32(GameAddr::kDlBoundsInit + 4 * i, u32(init[i]));
    constexpr u32 kVtx = 0x80204000;
    s16 verts[3][8] = {{-5, 7, 3}, {12, -40, 0}, {1, 2, 900}};
    for (int v = 0; v < 3; v++)
        for (int k = 0; k < 8; k++) PlantBE16(kVtx + 16 * v + 2 * k, u16(verts[v][k]));
    // G_VTX: count in bits 12-19, end index x 2 in the low byte.
    plantList(kMain, {op(0x01, 2 << 12 | 4, kVtx), call(kA), kEnd});
    // This loads the third vertex, 32 bytes in, so the maximum z of 900 is found only if calls are
    // followed.
    plantList(kA, {op(0x01, 1 << 12 | 2, kVtx + 32), kEnd});
    Box box{};
    RunOnGameStack([&] { EXPECT_EQ(Gfx_CalcBounds(&box, dl(kMain)), &box); });
    EXPECT_EQ(box.min[0], -5);
    EXPECT_EQ(box.min[1], -40);
    EXPECT_EQ(box.min[2], 0);
    EXPECT_EQ(box.max[0], 12);
    EXPECT_EQ(box.max[1], 7);
    EXPECT_EQ(box.max[2], 900);
}

TEST_F(GfxWalk, ASelfCallingListEnds) {
    plantList(kC, {kTri1, call(kC), kEnd});
    s32 n = 0;
    Box box{};
    RunOnGameStack([&] {
        // Each level counts one triangle and calls the list again, until the limit of 10 skips the
        // call. Gfx_CalcBounds is given no limit, so it has to stop by itself.
        n = Gfx_CountCommandKind(dl(kC), 10, 2);
        Gfx_CalcBounds(&box, dl(kC));
    });
    EXPECT_EQ(n, 10);
}
