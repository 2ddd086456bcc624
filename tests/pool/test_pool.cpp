/*
 * Exercises the fixed-size item pool and the pointer lists built on it. A pool threads its free
 * items into a chain through their first words, which the tests read directly to check order and
 * completeness. The list tests use two pools: gParticlePool supplies the 64-byte items that hold
 * the lists, while the local pool supplies the 16-byte items whose addresses are stored in them. A
 * list must come from gParticlePool and pass through PtrList_Init before pointers are added.
 */
#include <gtest/gtest.h>

#include <set>

#include "src/pool/pool.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
constexpr u32 kPoolRec = 0x80100000;
constexpr u32 kBuf = 0x80200000;

Pool* pool() { return static_cast<Pool*>(At(kPoolRec)); }
u32 addr(void* p) { return u32(reinterpret_cast<uintptr_t>(p)); }

class PoolTest : public GameMemory {};
}  // namespace

TEST_F(PoolTest, ItemsAreHandedOutInAddressOrderAndReturnedToTheFront) {
    RunOnGameStack([] { Pool_Init(pool(), 64, At(kBuf), 200); });  // 3 whole items
    EXPECT_EQ(Rd32(kPoolRec), kBuf);
    // Each free item's first word is the address of the next one, and 0 ends the chain.
    EXPECT_EQ(Rd32(kBuf), kBuf + 64);
    EXPECT_EQ(Rd32(kBuf + 128), 0u);
    EXPECT_EQ(Rd32(kPoolRec + 0x10), 200u);  // sizeFree starts at the buffer size
    void* it[4] = {};
    RunOnGameStack([&] {
        for (void*& p : it) p = Pool_Alloc(pool());
    });
    EXPECT_EQ(addr(it[0]), kBuf);
    EXPECT_EQ(addr(it[1]), kBuf + 64);
    EXPECT_EQ(addr(it[2]), kBuf + 128);
    EXPECT_EQ(it[3], nullptr);                  // empty
    // The 8 bytes that fit no item stay in sizeFree, so an empty pool does not read 0 here.
    EXPECT_EQ(Rd32(kPoolRec + 0x10), 200u - 192);
    RunOnGameStack([&] {
        Pool_Free(pool(), it[1]);
        Pool_Free(pool(), nullptr);
        Pool_Free(pool(), it[0]);
        EXPECT_EQ(Pool_Alloc(pool()), it[0]);  // last freed, first out
        u32 bytes = 0, count = 0;
        Pool_GetFree(pool(), &bytes, &count);
        EXPECT_EQ(count, 1u);
        // Only the one whole free item is reported, without the 8 spare bytes.
        EXPECT_EQ(bytes, 64u);
    });
}

TEST_F(PoolTest, ABufferWithoutAWholeItemGivesAnEmptyPool) {
    RunOnGameStack([] {
        Pool_Init(pool(), 64, At(kBuf), 63);
        EXPECT_EQ(Pool_Alloc(pool()), nullptr);
        Pool_Init(pool(), 0, At(kBuf), 64);  // no division by zero
        EXPECT_EQ(Pool_Alloc(pool()), nullptr);
    });
}

class PtrListTest : public GameMemory {
protected:
    static constexpr u32 kShared = 0x80300000;  // gParticlePool's items
    void SetUp() override {
        GameMemory::SetUp();
        RunOnGameStack([] {
            // Eight list items, each with room for a link word, a count word and 14 pointers: 4 +
            // 4 + 14 x 4 = 64.
            Pool_Init(&gParticlePool, 64, At(kShared), 64 * 8);
            Pool_Init(pool(), 16, At(kBuf), 16 * 40);
        });
    }
    u32 sharedFree() {
        u32 bytes = 0, count = 0;
        RunOnGameStack([&] { Pool_GetFree(&gParticlePool, &bytes, &count); });
        return count;
    }
};

TEST_F(PtrListTest, TheFifteenthPointerStartsASecondItem) {
    Emitter* list = nullptr;
    RunOnGameStack([&] {
        list = static_cast<Emitter*>(Pool_Alloc(&gParticlePool));
        PtrList_Init(list);
        for (int i = 0; i < 15; i++) PtrList_Add(list, Pool_Alloc(pool()));
    });
    u32 head = addr(list);
    // The count covers this item alone, not the whole chain.
    EXPECT_EQ(Rd32(head + 4), 14u);
    u32 second = Rd32(head);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(Rd32(second), 0u);
    EXPECT_EQ(Rd32(second + 4), 1u);
    EXPECT_EQ(Rd32(second + 8), kBuf + 14 * 16);
    // Of the eight shared items, the list's head and its second item are in use.
    EXPECT_EQ(sharedFree(), 6u);
}

TEST_F(PtrListTest, FreeAllReturnsEveryPointerAndEveryItem) {
    RunOnGameStack([] {
        Emitter* list = static_cast<Emitter*>(Pool_Alloc(&gParticlePool));
        PtrList_Init(list);
        for (int i = 0; i < 20; i++) PtrList_Add(list, Pool_Alloc(pool()));
        PtrList_FreeAll(list, pool());
        u32 bytes = 0, count = 0;
        Pool_GetFree(pool(), &bytes, &count);
        // All 20 pointers are back beside the 20 items never taken.
        EXPECT_EQ(count, 40u);
        // Items in chain order, pointers last first: the second item's first
        // pointer (the 15th added) ends on top.
        EXPECT_EQ(Rd32(kPoolRec), kBuf + 14 * 16);
    });
    // The head item goes back too, so the list pointer is no longer the caller's after
    // PtrList_FreeAll.
    EXPECT_EQ(sharedFree(), 8u);
    std::set<u32> seen;
    for (u32 p = Rd32(kPoolRec); p && seen.size() < 50; p = Rd32(p)) seen.insert(p);
    EXPECT_EQ(seen.size(), 40u);  // a chain without loops or losses
}

TEST_F(PtrListTest, AFullSharedPoolDropsThePointerInsteadOfCrashing) {
    RunOnGameStack([] {
        Emitter* list = static_cast<Emitter*>(Pool_Alloc(&gParticlePool));
        PtrList_Init(list);
        // Takes the seven remaining shared items, so the list cannot grow past its head.
        while (Pool_Alloc(&gParticlePool)) {}
        for (int i = 0; i < 16; i++) PtrList_Add(list, Pool_Alloc(pool()));
        // The 15th and 16th adds find no item to go in, leaving the count at 14 and the link at 0.
        EXPECT_EQ(Rd32(addr(list) + 4), 14u);
        EXPECT_EQ(Rd32(addr(list)), 0u);
    });
}
