/*
 * Exercises the allocator behind gMainHeap and checks both the pointers it returns and the
 * bookkeeping it leaves in memory. Every test first calls Heap_Init, directly or through initMain,
 * because the Mem_ calls take no heap argument and work on that one shared record. The checks read
 * the heap record, and often the word in front of a pointer, as raw words, so they depend on those
 * layouts as well as on the calls.
 */
#include <gtest/gtest.h>

#include "port/src/ram.h"
#include "src/mem/mem.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
constexpr u32 kBase = 0x80300000;

u32 addr(void* p) { return u32(reinterpret_cast<uintptr_t>(p)); }

class MemTest : public GameMemory {
protected:
    void initMain(u32 base, u32 size) {
        RunOnGameStack([&] { Heap_Init(&gMainHeap, At(base), size); });
    }
    // Handle words count as used space: Mem_Alloc(10) lowers this by 16, not 10.
    u32 bytesFree() { return Rd32(GameAddr::gMainHeap + 0x0C); }
    s32 numAllocs() { return s32(Rd32(GameAddr::gMainHeap + 0x10)); }
};
}  // namespace

TEST_F(MemTest, HandleWordSitsInFrontOfThePointer) {
    initMain(kBase, 0x400);
    void* p = nullptr;
    RunOnGameStack([&] { p = Mem_Alloc(10); });
    EXPECT_EQ(addr(p), kBase + 4);
    EXPECT_EQ(Rd32(kBase), 16u << 8);  // size 16 (10 + 4 rounded up), pad 0
    EXPECT_EQ(bytesFree(), 0x400u - 16);
    RunOnGameStack([&] { Mem_Free(p); });
    EXPECT_EQ(bytesFree(), 0x400u);
    EXPECT_EQ(numAllocs(), 0);
}

TEST_F(MemTest, AlignedAllocationsMeetTheirMaskAndOffset) {
    // From this base an unpadded first pointer would be kBase + 8, which is 8 modulo 16, so the
    // first case passes only if the allocator pads.
    initMain(kBase + 4, 0x400);
    struct Case { u32 size, mask, offset; bool topDown; } cases[] = {
        {100, 15, 0, false}, {100, 15, 0, true}, {24, 7, 4, false}, {24, 63, 8, true},
    };
    for (const Case& c : cases) {
        void* p = nullptr;
        RunOnGameStack([&] {
            p = c.topDown ? Mem_AllocAlignedAlt(c.size, c.mask, c.offset)
                          : Mem_AllocAligned(c.size, c.mask, c.offset);
        });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(addr(p) & c.mask, c.offset) << c.size << "/" << c.mask;
        // The handle word sits directly before the pointer even when padding was needed. Its size
        // is a lower bound here, since padding may be part of the block.
        EXPECT_GE(Rd32(addr(p) - 4) >> 8, c.size + 4);
    }
    RunOnGameStack([] { EXPECT_EQ(Mem_AllocAligned(0x1000, 15, 0), nullptr); });
}

TEST_F(MemTest, TemporaryBuffersComeFromTheTop) {
    initMain(kBase, 0x400);
    void *a = nullptr, *b = nullptr, *low = nullptr;
    RunOnGameStack([&] {
        a = Mem_AllocAlt(12);
        b = Mem_AllocAlt(12);
        low = Mem_Alloc(12);
    });
    // A 12-byte request takes 16 with its handle word, so the block starts at 0x3F0 and the
    // pointer at 0x3F4.
    EXPECT_EQ(addr(a), kBase + 0x400 - 12);
    EXPECT_EQ(addr(b), addr(a) - 16);  // just below the first
    EXPECT_EQ(addr(low), kBase + 4);
    RunOnGameStack([&] {
        Mem_Free(a);
        Mem_Free(b);
        Mem_Free(low);
        Mem_Free(nullptr);
    });
    EXPECT_EQ(bytesFree(), 0x400u);
}

TEST_F(MemTest, ExhaustionGivesNull) {
    initMain(kBase, 0x40);
    RunOnGameStack([] {
        // 0x3C plus the handle word is 0x40, the whole heap.
        EXPECT_NE(Mem_Alloc(0x3C), nullptr);
        EXPECT_EQ(Mem_Alloc(4), nullptr);
        EXPECT_EQ(Mem_AllocAlt(4), nullptr);
        EXPECT_EQ(Mem_Alloc(0xFFFFFFFD), nullptr);  // would wrap with its 4-byte word
    });
    // The three failed requests must leave the count alone.
    EXPECT_EQ(numAllocs(), 1);
}

TEST_F(MemTest, ShrinkSplitsOnlyAboveEightBytes) {
    initMain(kBase, 0x400);
    void* p = nullptr;
    RunOnGameStack([&] {
        p = Mem_Alloc(96);  // a handle of size 100
        // Keeps the tail given back later from joining the free space above, so its size can be
        // checked exactly.
        Mem_Alloc(16);      // a neighbour above
    });
    ASSERT_EQ(Rd32(kBase) >> 8, 100u);
    u32 free0 = bytesFree();
    RunOnGameStack([&] { Mem_Shrink(p, 90); });  // needs 96: 4 bytes over, unchanged
    EXPECT_EQ(Rd32(kBase) >> 8, 100u);
    EXPECT_EQ(bytesFree(), free0);
    RunOnGameStack([&] { Mem_Shrink(p, 200); });  // never grows
    EXPECT_EQ(Rd32(kBase) >> 8, 100u);
    RunOnGameStack([&] { Mem_Shrink(p, 20); });  // needs 24: a 76-byte block goes back
    EXPECT_EQ(Rd32(kBase) >> 8, 24u);
    EXPECT_EQ(bytesFree(), free0 + 76);
    // The tail begins right after the shrunk block and heads the free list; a free block's first
    // word is its size.
    u32 head = Rd32(GameAddr::gMainHeap);
    EXPECT_EQ(head, kBase + 24);
    EXPECT_EQ(Rd32(head), 76u);
    // Giving back a tail is not a free, so both allocations still count.
    EXPECT_EQ(numAllocs(), 2);
    RunOnGameStack([&] { Mem_Shrink(nullptr, 4); });
}

TEST_F(MemTest, MainHeapOverTheGameRange) {
    RunOnGameStack([] { Heap_Init(&gMainHeap, At(kHeapStart), kRamEnd - kHeapStart); });
    void* p = nullptr;
    RunOnGameStack([&] { p = Mem_Alloc(1000); });
    EXPECT_EQ(addr(p), kHeapStart + 4);
    EXPECT_EQ(Rd32(GameAddr::gMainHeap + 8), kRamEnd - kHeapStart);
}
