/*
 * Runs the heap allocator on a game stack, then checks its record and free list by reading them
 * straight from game memory. The helpers turn an allocation into a plain Handle and rebuild a
 * HeapBlock from it for a release, so no HeapBlock has to outlive the lambda that uses it. A test
 * calls init first, because the allocator and the read helpers share the record it sets up. Most
 * expected numbers follow from three rules: sizes round up to 4 bytes, a leftover under 8 bytes
 * joins the block, and free neighbours merge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "port/src/shadow.h"
#include "src/heap/heap.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
constexpr u32 kHeapRec = 0x80100000;   // the Heap record, in RAM like gMainHeap
constexpr u32 kBase = 0x80200000;      // the managed range

Heap* heap() { return static_cast<Heap*>(At(kHeapRec)); }

struct Range { u32 at, size; };

// The free list as the console would read it from RAM.
std::vector<Range> freeList() {
    std::vector<Range> out;
    // The first word of a free range is its size and the second the address of the next range, 0
    // at the end. The cap of 100 keeps a list that loops back on itself from hanging the test.
    for (u32 f = Rd32(kHeapRec); f && out.size() < 100; f = Rd32(f + 4)) out.push_back({f, Rd32(f)});
    return out;
}
u32 bytesFree() { return Rd32(kHeapRec + 0x0C); }
s32 numAllocs() { return s32(Rd32(kHeapRec + 0x10)); }
u32 minFree() { return Rd32(kHeapRec + 0x14); }

struct Handle { u32 ptr, size, pad; };

// The address returned satisfies (address & mask) == offset, so mask is the alignment minus 1:
// mask 15 with offset 8 gives addresses that end in 8. The default mask of 3 asks for 4-byte
// alignment.
Handle alloc(u32 size, u32 mask = 3, u32 offset = 0, bool topDown = false) {
    Handle h{};
    RunOnGameStack([&] {
        HeapBlock b;
        if (topDown) Heap_AllocAlt(heap(), &b, size, mask, offset);
        else Heap_Alloc(heap(), &b, size, mask, offset);
        h = {b.ptr.addr, HeapBlock_Size(&b), HeapBlock_Pad(&b)};
    });
    return h;
}

// The pad goes back together with the size, because the range to free starts pad bytes below the
// pointer. h is a copy: the caller's Handle keeps its old values and must not be released a second
// time.
void release(Handle h) {
    RunOnGameStack([&] {
        HeapBlock b = {GamePtr<void>::fromAddr(h.ptr), HeapBlock_Word(h.size, h.pad)};
        Heap_Free(heap(), &b);
        EXPECT_EQ(b.ptr.addr, 0u);  // the handle is cleared
        EXPECT_EQ(b.word, 0u);
    });
}

class HeapTest : public GameMemory {
protected:
    void init(u32 base, u32 size) {
        RunOnGameStack([&] { Heap_Init(heap(), At(base), size); });
    }
};
}  // namespace

TEST_F(HeapTest, InitMakesOneFreeRange) {
    init(kBase, 0x1000);
    ASSERT_EQ(freeList().size(), 1u);
    EXPECT_EQ(freeList()[0].at, kBase);
    EXPECT_EQ(freeList()[0].size, 0x1000u);
    EXPECT_EQ(Rd32(kHeapRec + 4), kBase);
    EXPECT_EQ(Rd32(kHeapRec + 8), 0x1000u);
    EXPECT_EQ(bytesFree(), 0x1000u);
    EXPECT_EQ(minFree(), 0x1000u);
    EXPECT_EQ(numAllocs(), 0);
}

// The request for 10 becomes 12, so 12 + 16 = 28 bytes are in use at the peak, and minFree keeps
// that figure after the release.
TEST_F(HeapTest, FirstFitFromTheBottomRoundsToFourBytes) {
    init(kBase, 0x1000);
    Handle a = alloc(10), b = alloc(16);
    EXPECT_EQ(a.ptr, kBase);
    EXPECT_EQ(a.size, 12u);
    EXPECT_EQ(b.ptr, kBase + 12);
    EXPECT_EQ(bytesFree(), 0x1000u - 28);
    EXPECT_EQ(numAllocs(), 2);
    release(a);
    EXPECT_EQ(minFree(), 0x1000u - 28);  // the low-water mark stays
    Handle c = alloc(8);                 // the hole at the bottom fits first
    EXPECT_EQ(c.ptr, kBase);
}

TEST_F(HeapTest, AlignmentPadBelongsToTheBlock) {
    init(kBase + 4, 0x1000);
    Handle a = alloc(16, 15, 0);
    EXPECT_EQ(a.ptr, kBase + 16);
    EXPECT_EQ(a.pad, 12u);
    EXPECT_EQ(bytesFree(), 0x1000u - 28);
    // The free range now starts at kBase + 32, so this block lands on kBase + 40 and carries a pad
    // of 8.
    Handle b = alloc(4, 15, 8);  // next address with A & 15 == 8
    EXPECT_EQ(b.ptr & 15, 8u);
    release(a);
    release(b);
    ASSERT_EQ(freeList().size(), 1u);
    EXPECT_EQ(freeList()[0].at, kBase + 4);
    EXPECT_EQ(freeList()[0].size, 0x1000u);
}

// A range too small to leave an 8-byte free range behind is taken whole.
TEST_F(HeapTest, SplitOrTakeWholeAtTheEightByteBoundary) {
    // Of 27 bytes, pad 4 and size 16 leave 7, so the block grows to 23 and the list is empty. Of
    // 28 bytes they leave 8, just enough for the size and next words of a free range.
    struct Case { u32 rangeSize; u32 blockSize; size_t freeRanges; } cases[] = {
        {16 + 4 + 7, 16 + 7, 0},   // s + pad + 7: taken whole
        {16 + 4 + 8, 16, 1},       // s + pad + 8: split, an 8-byte range stays
    };
    for (const Case& c : cases) {
        init(kBase + 4, c.rangeSize);
        Handle h = alloc(16, 7, 0);  // pad 4 up to the 8-aligned address
        EXPECT_EQ(h.pad, 4u);
        EXPECT_EQ(h.size, c.blockSize) << c.rangeSize;
        ASSERT_EQ(freeList().size(), c.freeRanges) << c.rangeSize;
        if (c.freeRanges) {
            EXPECT_EQ(freeList()[0].at, kBase + 4 + 20);
            EXPECT_EQ(freeList()[0].size, 8u);
        }
        EXPECT_EQ(bytesFree(), c.rangeSize - 4 - h.size);
    }
}

TEST_F(HeapTest, FreeingThreeNeighboursInEveryOrderLeavesOneRange) {
    // next_permutation reaches all six orders only when it starts from the sorted one.
    int order[3] = {0, 1, 2};
    do {
        init(kBase, 0x100);
        Handle h[3] = {alloc(16), alloc(16), alloc(16)};
        Handle guard = alloc(16);  // keeps the three apart from the free tail
        for (int i : order) release(h[i]);
        std::vector<Range> fl = freeList();
        ASSERT_EQ(fl.size(), 2u) << order[0] << order[1] << order[2];
        EXPECT_EQ(fl[0].at, kBase);
        EXPECT_EQ(fl[0].size, 48u);
        EXPECT_EQ(fl[1].at, kBase + 64);
        release(guard);
        fl = freeList();
        ASSERT_EQ(fl.size(), 1u);
        EXPECT_EQ(fl[0].size, 0x100u);
        EXPECT_EQ(bytesFree(), 0x100u);
        EXPECT_EQ(numAllocs(), 0);
    } while (std::next_permutation(order, order + 3));
}

TEST_F(HeapTest, FreeListStaysInAddressOrder) {
    init(kBase, 0x100);
    Handle h[6];
    for (Handle& x : h) x = alloc(16);
    // Blocks 1, 3 and 5 stay in use, so the freed ones cannot merge with each other or with the
    // tail at kBase + 96.
    release(h[4]);
    release(h[0]);
    release(h[2]);
    std::vector<Range> fl = freeList();
    ASSERT_EQ(fl.size(), 4u);
    EXPECT_EQ(fl[0].at, kBase);
    EXPECT_EQ(fl[1].at, kBase + 32);
    EXPECT_EQ(fl[2].at, kBase + 64);
    EXPECT_EQ(fl[3].at, kBase + 96);
}

TEST_F(HeapTest, TopDownTakesTheHighestRangeThatFits) {
    init(kBase, 0x100);
    Handle a = alloc(16, 3, 0, true), b = alloc(16, 3, 0, true);
    EXPECT_EQ(a.ptr, kBase + 0x100 - 16);
    EXPECT_EQ(b.ptr, kBase + 0x100 - 32);
    // The free range ends at offset 0xE0. 0xE0 - 20 = 0xCC moves down to 0xC0, and the 12 bytes
    // above the request count as size, not as pad.
    Handle c = alloc(20, 15, 0, true);  // moved down to a 16-byte boundary
    EXPECT_EQ(c.ptr, kBase + 0x100 - 64);
    EXPECT_EQ(c.size, 32u);
    release(a);
    Handle d = alloc(8, 3, 0, true);   // the freed top range is the highest candidate
    EXPECT_EQ(d.ptr, kBase + 0x100 - 8);
    EXPECT_EQ(freeList().back().size, 8u);
}

TEST_F(HeapTest, TopDownTakesATightRangeWhole) {
    init(kBase, 20);
    Handle a = alloc(16, 3, 0, true);
    EXPECT_EQ(a.ptr, kBase + 4);
    EXPECT_EQ(a.pad, 4u);  // the 4 bytes below become the block's pad
    EXPECT_TRUE(freeList().empty());
    // Only size plus pad, 16 + 4, restores the full 20-byte range.
    release(a);
    EXPECT_EQ(freeList()[0].size, 20u);
}

TEST_F(HeapTest, RefusalsGiveAnEmptyHandle) {
    init(kBase, 0x100);
    // 0x101 rounds up to 0x104, more than the range holds. kBase is itself 512-byte aligned and
    // would need no pad, so mask 511 is refused for the pad it could need. 0xFFFFFFFE + 3 wraps to
    // 1, which would round to a size of 0.
    struct Case { u32 size, mask; bool topDown; } cases[] = {
        {0, 3, false}, {0, 3, true}, {0x101, 3, false}, {0x101, 3, true},
        {16, 511, false},                  // pad would not fit its 8 bits
        {0xFFFFFFFE, 3, false},            // would wrap when rounded up
    };
    for (const Case& c : cases) {
        Handle h = alloc(c.size, c.mask, 0, c.topDown);
        EXPECT_EQ(h.ptr, 0u) << c.size;
        EXPECT_EQ(h.size, 0u);
    }
    EXPECT_EQ(bytesFree(), 0x100u);
    EXPECT_EQ(numAllocs(), 0);
    Handle all = alloc(0x100);
    EXPECT_EQ(all.ptr, kBase);
    EXPECT_EQ(alloc(4).ptr, 0u);  // exhausted
    EXPECT_EQ(alloc(4, 3, 0, true).ptr, 0u);
    release(Handle{0, 0, 0});     // an empty handle is ignored
    EXPECT_EQ(numAllocs(), 1);
}

TEST_F(HeapTest, AllocatedBytesAreMarkedNative) {
    u8 be[64] = {1, 2, 3, 4};
    PlantBEBytes(kBase + 0x40, be, sizeof be);
    init(kBase, 0x100);
    Handle h = alloc(0x80);
    // These are the first and last planted bytes, both inside the 0x80-byte block.
    for (u32 a : {kBase + 0x40, kBase + 0x7F}) EXPECT_EQ(*Port_ShadowOf(a), kMarkUntyped);
    EXPECT_EQ(h.ptr, kBase);
}

TEST_F(HeapTest, ShrinkGivesBackTailsOfMoreThanEightBytes) {
    init(kBase, 0x100);
    Handle h = alloc(64);
    alloc(16);  // a neighbour, so the freed tail stands alone
    u32 free0 = bytesFree();
    RunOnGameStack([&] {
        HeapBlock b = {GamePtr<void>::fromAddr(h.ptr), HeapBlock_Word(64, 0)};
        Heap_Shrink(heap(), &b, 56);  // 8 bytes: unchanged
        EXPECT_EQ(HeapBlock_Size(&b), 64u);
        Heap_Shrink(heap(), &b, 80);  // never grows
        EXPECT_EQ(HeapBlock_Size(&b), 64u);
        Heap_Shrink(heap(), &b, 50);  // rounded to 52: a 12-byte tail
        EXPECT_EQ(HeapBlock_Size(&b), 52u);
    });
    EXPECT_EQ(bytesFree(), free0 + 12);
    EXPECT_EQ(numAllocs(), 2);  // still two blocks in use
    std::vector<Range> fl = freeList();
    ASSERT_EQ(fl.size(), 2u);
    EXPECT_EQ(fl[0].at, kBase + 52);
    EXPECT_EQ(fl[0].size, 12u);
    RunOnGameStack([&] {
        // The size must be the shrunk 52, not the 64 still in h. Freeing those 52 bytes merges
        // them with the 12-byte tail into one 64-byte range.
        HeapBlock b = {GamePtr<void>::fromAddr(h.ptr), HeapBlock_Word(52, 0)};
        Heap_Shrink(heap(), &b, 0);  // 0 frees it all
        EXPECT_EQ(b.ptr.addr, 0u);
    });
    EXPECT_EQ(freeList()[0].at, kBase);
    EXPECT_EQ(freeList()[0].size, 64u);
    EXPECT_EQ(numAllocs(), 1);
}

TEST_F(HeapTest, AccessorsAndFreeSummary) {
    init(kBase, 0x100);
    Handle a = alloc(16);
    alloc(16);
    release(a);
    RunOnGameStack([] {
        s32 bytes = 0, blocks = 0;
        Heap_GetFree(static_cast<FreeBlock*>(At(Rd32(kHeapRec))), &bytes, &blocks);
        // The 16-byte hole and the 224-byte tail make 240.
        EXPECT_EQ(bytes, 0x100 - 16);
        EXPECT_EQ(blocks, 2);
        // The two values use the full width of their fields, 24 bits of size and 8 of pad, so an
        // overlap in the packing would show.
        HeapBlock b = {GamePtr<void>::fromAddr(kBase), HeapBlock_Word(0x123456, 0x9A)};
        EXPECT_EQ(HeapBlock_Ptr(&b), At(kBase));
        EXPECT_EQ(HeapBlock_Size(&b), 0x123456u);
        EXPECT_EQ(HeapBlock_Pad(&b), 0x9Au);
        HeapBlock_Clear(&b);
        EXPECT_EQ(b.ptr.addr, 0u);
        EXPECT_EQ(b.word, 0u);
    });
}
