// The resource table: reference-counted instances, loading from the blob,
// sizes, and the instance lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "port/src/shadow.h"
#include "port/src/shadow_reads.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/archive_kit.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"
#include "tools/mkcart/cart_res.h"

namespace {

// Checks the resource table by planting rows whose create and destroy callbacks are host
// functions, then getting, releasing and loading resources and looking at what the callbacks
// logged. Rows go into the cart image first and are copied from there into RAM, so a test plants
// its rows before it looks one up, and calls Res_ComputeSizes after that if it needs sizes. The
// two vectors are cleared before each Res test. Tests that write resource bytes into the blob put
// zeros back at the end, because the cart image is not private to one test.
std::vector<s32> gCreated;
// Kept in order of destruction, so a test can check which instance went and at which release.
std::vector<void*> gDestroyed;

void* create(s32 id) {
    gCreated.push_back(id);
    return Mem_Alloc(16);
}
// Only logs the pointer. The block stays allocated, so a later create cannot return the same
// address and blur which instance was destroyed.
void destroy(void* p) { gDestroyed.push_back(p); }

// The words that differ between tests; PlantRows gives each row the same create and destroy. root
// counts from the same origin as offset, so root - offset is a distance inside the instance.
struct Row {
    s32 id;
    u32 offset, root;
};

// Rows written into the cart's data segment, in RAM as the boot's copy leaves
// them: big-endian until the game first reads them.
void PlantRows(const std::vector<Row>& rs) {
    std::vector<CartResource> cart;
    // Rows carry code addresses, not host pointers, so each callback is first turned into the
    // address that stands for it.
    for (const Row& r : rs)
        cart.push_back({r.id, r.offset, r.root, CodeAddr<void*(s32)>::fromHost(create).addr,
                        CodeAddr<void(void*)>::fromHost(destroy).addr});
    // A failed ASSERT returns from PlantRows only; the calling test would carry on.
    ASSERT_EQ(Cart_PutResources(TestCartImage(), cart.data(), u32(cart.size())), 0);
    // The rows and their number are separate variables in the data segment. Both are copied, or
    // the number would not match the rows.
    PlantFromCart(GameAddr::gResTypes, u32(rs.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
}

class Res : public GameHeap {
protected:
    void SetUp() override {
        GameHeap::SetUp();
        gCreated.clear();
        gDestroyed.clear();
    }
    // Leaves the cart without rows, so that this test's table is not found there by whatever uses
    // the image next.
    void TearDown() override { Cart_PutResources(TestCartImage(), nullptr, 0); }
    void rows(const std::vector<Row>& rs) { PlantRows(rs); }
    // The id must be a planted row, since the result of Res_Find is used unchecked. Port_Rd32 is
    // used because the word may still be big-endian.
    static s32 count(s32 id) { return s32(Port_Rd32(&Res_Find(id)->count)); }
    static u32 head(s32 id) { return Port_Rd32(&Res_Find(id)->list); }
};

TEST_F(Res, GetsShareOneInstanceUntilTheLastRelease) {
    RunOnGameStack([&] {
        rows({{10, 0, 0}, {11, 0x100, 0x100}});
        void* a = Res_Get(11);
        void* b = Res_Get(11);
        EXPECT_NE(a, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(count(11), 2);
        // Two gets but one entry: the second get only raised the count from 1 to 2.
        EXPECT_EQ(gCreated, std::vector<s32>{11});
        EXPECT_EQ(Res_FindType(a), Res_Find(11));
        EXPECT_EQ(Res_Release(11), 1);
        EXPECT_TRUE(gDestroyed.empty());
        EXPECT_EQ(Res_Release(11), 0);
        EXPECT_EQ(gDestroyed, std::vector<void*>{a});
        // Once the count reaches 0 the row holds no list node either, so a later get would have to
        // create afresh.
        EXPECT_EQ(head(11), 0u);
        // A further release finds nothing to destroy and leaves the other rows alone.
        EXPECT_EQ(Res_Release(11), 0);
        EXPECT_EQ(gDestroyed.size(), 1u);
        EXPECT_EQ(count(10), 0);
    });
}

// With force load set, Res_Get creates a new instance even though one is held, and puts it at the
// front of the row's list. The count covers all holds on the row, not holds per instance.
TEST_F(Res, ForcedLoadsKeepEveryCopyNewestFirst) {
    RunOnGameStack([&] {
        rows({{5, 0, 0}});
        void* first = Res_Get(5);
        Res_SetForceLoad();
        void* second = Res_Get(5);
        Res_ClearForceLoad();
        EXPECT_NE(first, second);
        ASSERT_NE(head(5), 0u);
        // The list head is a 32-bit game address that also works as a host pointer once widened. A
        // node is two words: the instance at +0 and the next node at +4.
        const u8* newest = reinterpret_cast<const u8*>(uintptr_t(head(5)));
        EXPECT_EQ(Port_Rd32(newest), GamePtr<void>::toAddr(second));
        const u8* older = reinterpret_cast<const u8*>(uintptr_t(Port_Rd32(newest + 4)));
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(Port_Rd32(older), GamePtr<void>::toAddr(first));
        EXPECT_EQ(Port_Rd32(older + 4), 0u);
        EXPECT_EQ(Res_Get(5), second);  // unforced: the newest
        // Two creating gets plus the unforced one on line above make 3 holds on 2 instances.
        EXPECT_EQ(count(5), 3);
        // Count goes 3 to 2 while two instances are listed, so the older one is dropped and the
        // newest stays for later gets.
        EXPECT_EQ(Res_Release(5), 2);  // destroys the second-newest
        EXPECT_EQ(gDestroyed, std::vector<void*>{first});
        EXPECT_EQ(Res_Release(5), 1);  // one instance left: only counts down
        EXPECT_EQ(gDestroyed.size(), 1u);
        EXPECT_EQ(Res_Release(5), 0);
        EXPECT_EQ(gDestroyed, (std::vector<void*>{first, second}));
    });
}

TEST_F(Res, ReleasingAnInstanceByPointer) {
    RunOnGameStack([&] {
        rows({{1, 0, 0}, {2, 0x40, 0x48}});
        void* a = Res_Get(2);
        Res_SetForceLoad();
        void* b = Res_Get(2);
        Res_ClearForceLoad();
        Res_ReleaseInstance(a);  // two held: that instance goes
        EXPECT_EQ(gDestroyed, std::vector<void*>{a});
        EXPECT_EQ(count(2), 1);
        // Row 2 has offset 0x40 and root 0x48, so the result lies 0x48 - 0x40 = 8 bytes into the
        // instance.
        EXPECT_EQ(Res_GetEnd(b), static_cast<u8*>(b) + 8);  // instance + root - offset
        EXPECT_EQ(Res_GetEnd(nullptr), nullptr);
        // The last hold: the count goes 1 to 0 and b is destroyed as well.
        Res_ReleaseInstance(b);
        EXPECT_EQ(gDestroyed, (std::vector<void*>{a, b}));
        EXPECT_EQ(count(2), 0);
        Res_ReleaseInstance(b);  // no longer held: nothing happens
        EXPECT_EQ(gDestroyed.size(), 2u);
    });
}

TEST_F(Res, FreeAllForgetsInstancesWithoutReleasingThem) {
    RunOnGameStack([&] {
        rows({{1, 0, 0}, {2, 0x10, 0x10}});
        Res_Get(1);
        Res_Get(2);
        Res_Get(2);
        // Row 2 has a count of 2 here, so the zeros below show that the count is reset outright
        // and not lowered by one.
        Res_FreeAll();
        EXPECT_EQ(count(1), 0);
        EXPECT_EQ(count(2), 0);
        EXPECT_EQ(head(2), 0u);
        EXPECT_TRUE(gDestroyed.empty());
    });
}

TEST_F(Res, UnknownIds) {
    rows({{1, 0, 0}});
    EXPECT_EQ(Res_Get(77), nullptr);
    EXPECT_EQ(Res_Release(77), 0);
    EXPECT_EQ(Res_GetSize(77), 0u);
    u8* dst = static_cast<u8*>(Mem_Alloc(8));
    // A fill pattern, so that any write by the refused load shows up.
    memset(dst, 0x5A, 8);
    RunOnGameStack([&] { Res_Load(77, dst); });
    for (int i = 0; i < 8; i++) EXPECT_EQ(dst[i], 0x5A);
    EXPECT_TRUE(gCreated.empty());
}

// Every id looked up, found or not, goes in the report of what a run read
// of the cart (the whole-game runs' check).
TEST_F(Res, EveryIdLookedUpIsNotedForTheCartReadsReport) {
    rows({{1, 0, 0}});
    // The rows are planted before noting starts, so the report holds just the lookups below.
    Port_CartReadsReset();
    Port_CartReadsStart(nullptr);
    RunOnGameStack([&] {
        EXPECT_NE(Res_Get(1), nullptr);
        EXPECT_EQ(Res_GetSize(77), 0u);
        Res_Release(1);
    });
    // Id 1 is used by both Res_Get and Res_Release but has one line.
    EXPECT_EQ(Port_CartReadsText(), "resource 1\nresource 77\n");
    Port_CartReadsReset();
}

TEST_F(Res, SizesRunToTheNextRowInTheBlob) {
    RunOnGameStack([&] {
        // Row 2 is a file resource: its offset word is a name address.
        rows({{1, 0x0, 0}, {2, 0x800BB000u, 0x800BB010u}, {3, 0x1000, 0x1000}, {4, 0x1800, 0x1800}});
        Res_ComputeSizes();
        EXPECT_EQ(Res_GetSize(1), 0x1000u);  // not the distance to the name address
        EXPECT_EQ(Res_GetSize(3), 0x800u);
        // No row follows row 4, so its size runs to the blob's length, 0x839F30, giving 0x838730.
        EXPECT_EQ(Res_GetSize(4), 0x839F30u - 0x1800u);
        EXPECT_EQ(Res_GetBase(2), 0x800BB000u);
        EXPECT_EQ(Res_GetRootOffset(2), 0x800BB010u);
    });
}

TEST_F(Res, LoadCopiesTheResourceFromTheBlob) {
    // 20,000 bytes: more than two 8 KB DMAs.
    std::vector<u8> bytes(20000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = u8(i * 7 + 3);
    ASSERT_EQ(Cart_PutResourceBytes(TestCartImage(), 0x3000, bytes.data(), u32(bytes.size())), 0);
    // Row 2 is there to end row 9: the next offset, 0x3000 + 20000, makes row 9's size exactly
    // 20000.
    rows({{1, 0x1000, 0x1000}, {9, 0x3000, 0x3010}, {2, 0x3000 + 20000, 0}});
    Res_ComputeSizes();
    ASSERT_EQ(Res_GetSize(9), 20000u);
    RunOnGameStack([&] {
        u8* p = static_cast<u8*>(Res_LoadAlloc(9));
        ASSERT_NE(p, nullptr);
        // The loaded buffer must be 8-byte aligned, as N64 DMA needs for its RAM address.
        EXPECT_EQ(uintptr_t(p) & 7, 0u);
        std::vector<u8> got(bytes.size());
        Port_ReadN64Bytes(got.data(), p, u32(got.size()));
        EXPECT_TRUE(got == bytes);
        // Loaded bytes are still in cart order, so the first and the last byte (19999) must both
        // be marked big-endian; a missed final chunk would fail the second check.
        EXPECT_EQ(*Port_ShadowOf(uintptr_t(p)), kMarkBE);
        EXPECT_EQ(*Port_ShadowOf(uintptr_t(p + 19999)), kMarkBE);
        Res_FreeLoaded(p);
    });
    std::vector<u8> zero(bytes.size());
    Cart_PutResourceBytes(TestCartImage(), 0x3000, zero.data(), u32(zero.size()));
}

TEST_F(Res, LastRowRunsToTheBlobEnd) {
    // The last row's bytes end where the blob ends, at cart offset 0x8FC5B0.
    const u8 tail[4] = {0xCA, 0xFE, 0xF0, 0x0D};
    // 0x839F2C + 4 = 0x839F30, so these are the last four bytes of the blob. The next check finds
    // the final one, 0x0D, just below the end.
    ASSERT_EQ(Cart_PutResourceBytes(TestCartImage(), 0x839F2C, tail, 4), 0);
    EXPECT_EQ(TestCart()[0x8FC5AF], 0x0D);
    EXPECT_EQ(Cart_PutResourceBytes(TestCartImage(), 0x839F2E, tail, 4), -1);  // past the blob
    rows({{1, 0x1000, 0x1000}, {2, 0x839F20, 0x839F20}});
    Res_ComputeSizes();
    ASSERT_EQ(Res_GetSize(2), 0x10u);
    RunOnGameStack([&] {
        u8* p = static_cast<u8*>(Res_LoadAlloc(2));
        ASSERT_NE(p, nullptr);
        // The row starts at 0x839F20, so the tail at 0x839F2C is 12 bytes into the loaded copy.
        EXPECT_EQ(Port_Rd32(p + 12), 0xCAFEF00Du);
        Res_FreeLoaded(p);
    });
    const u8 zero[4] = {};
    Cart_PutResourceBytes(TestCartImage(), 0x839F2C, zero, 4);
}

TEST_F(Res, DmaManagerSetsUpTheReplyQueue) {
    RunOnGameStack([] { Dma_InitPiManager(); });
    EXPECT_EQ(Port_Rd32(&gDmaReplyQueue.msgCount), 50u);
    EXPECT_EQ(Port_Rd32(&gDmaReplyQueue.validCount), 0u);
    // The queue's msg field holds a 32-bit game address, hence the comparison with the address of
    // the message array.
    EXPECT_EQ(Port_Rd32(&gDmaReplyQueue.msg), u32(GameAddr::gDmaReplyMsgs));
}

// The game's main thread is an N64 thread: its DMA waits go through the
// thread model's blocking receive.
class ResOnThread : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        // This fixture derives from OsModel and not from GameHeap, so it has to reset the heap
        // itself before Mem_Alloc or a load can be used.
        GameHeapReset();
    }
    void TearDown() override {
        OsModel::TearDown();
        Cart_PutResources(TestCartImage(), nullptr, 0);
    }
};

TEST_F(ResOnThread, LoadsOnTheGameMainThread) {
    RunOnGameStack([&] {
        // 9000 bytes split into 8192 and 808.
        Bytes bytes = RandomData(9000, 5);  // one full DMA and a short one
        ASSERT_EQ(Cart_PutResourceBytes(TestCartImage(), 0x101, bytes.data(), u32(bytes.size())), 0);
        PlantRows({{3, 0x101, 0x101}, {4, 0x101 + 9000, 0}});
        Bytes got(bytes.size());
        OSThread* main = Thread(1, 10, [&] {
            // Must come before the load, whose DMA waits use the reply queue set up here.
            Dma_InitPiManager();
            Res_ComputeSizes();
            u8* p = static_cast<u8*>(Res_LoadAlloc(3));
            if (p) Port_ReadN64Bytes(got.data(), p, u32(got.size()));
            // The outcome goes into log and is checked after Finish, once the thread has run.
            log += p ? "loaded" : "no memory";
        });
        osStartThread(main);
        Finish();
        EXPECT_EQ(log, "loaded");
        EXPECT_TRUE(got == bytes);
        Bytes zero(bytes.size());
        Cart_PutResourceBytes(TestCartImage(), 0x101, zero.data(), u32(zero.size()));
    });
}

TEST_F(Res, LoadRefusesRowsOutsideTheBlob) {
    rows({{1, 0x839F00, 0}});
    // 0x839F00 + 0x100 = 0x83A000, which is 0xD0 past the end at 0x839F30. Written after planting,
    // because Res_ComputeSizes would give 0x30.
    Port_Wr32(&Res_Find(1)->size, 0x100);  // a damaged size reaching past the blob's end
    u8* dst = static_cast<u8*>(Mem_Alloc(0x100));
    memset(dst, 0x5A, 0x100);
    RunOnGameStack([&] { Res_Load(1, dst); });
    // Even the first byte, which does lie inside the blob, is not copied: the load is refused
    // whole, not cut short.
    EXPECT_EQ(dst[0], 0x5A);
}

TEST_F(Res, Rebase) {
    struct {
        u32 value, oldBase, newBase, want;
    } cases[] = {
        {0x1234, 0x1000, 0x80200000, 0x80200234},
        {0x1000, 0x1000, 0x80200000, 0x80200000},
        {0x1234, 0x1000, 0, 0},  // no new base: null
    };
    // First case: 0x1234 - 0x1000 = 0x234, added to 0x80200000. A value equal to the old base
    // gives the new base itself, not null.
    for (auto& c : cases) EXPECT_EQ(Res_Rebase(c.value, c.oldBase, c.newBase), c.want);
}

TEST_F(Res, Lists) {
    RunOnGameStack([&] {
        // A list is just its head pointer, four bytes in game memory, which must be null before
        // the first push.
        GamePtr<LNode>* a = static_cast<GamePtr<LNode>*>(Mem_Alloc(4));
        GamePtr<LNode>* b = static_cast<GamePtr<LNode>*>(Mem_Alloc(4));
        *a = nullptr;
        *b = nullptr;
        for (u32 v : {1u, 2u, 3u, 2u}) List_Push(a, v);  // 2 3 2 1
        EXPECT_EQ(List_Contains(a, 3), 1);
        // Leaves 3 2 1.
        List_Remove(a, 2);  // the first 2 only
        EXPECT_EQ((*a)->value, 3u);
        EXPECT_EQ(List_Contains(a, 2), 1);
        List_Remove(a, 99);  // absent: nothing changes
        EXPECT_EQ((*a)->next->value, 2u);
        // Moves the node out of a and into b, leaving a as 3 1 and b as 2.
        List_MoveNodeById(a, b, 2);
        EXPECT_EQ((*b)->value, 2u);
        EXPECT_EQ(List_Contains(a, 2), 0);
        EXPECT_EQ((*a)->value, 3u);
        EXPECT_EQ((*a)->next->value, 1u);
        EXPECT_EQ((*a)->next->next, nullptr);
    });
}

}  // namespace
