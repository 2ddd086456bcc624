// The resource table: reference-counted instances, loading from the blob,
// sizes, and the instance lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"

namespace {

std::vector<s32> gCreated;
std::vector<void*> gDestroyed;

void* create(s32 id) {
    gCreated.push_back(id);
    return Mem_Alloc(16);
}
void destroy(void* p) { gDestroyed.push_back(p); }

struct Row {
    s32 id;
    u32 offset, root;
};

class Res : public GameHeap {
protected:
    void SetUp() override {
        GameHeap::SetUp();
        gCreated.clear();
        gDestroyed.clear();
    }
    // Rows as the game reads them once converted from the cart's data.
    void rows(const std::vector<Row>& rs) {
        for (size_t i = 0; i < rs.size(); i++) {
            u8* r = reinterpret_cast<u8*>(&gResTypes[i]);
            Port_Wr32(r + 0x00, u32(rs[i].id));
            Port_Wr32(r + 0x04, rs[i].offset);
            Port_Wr32(r + 0x08, rs[i].root);
            Port_Wr32(r + 0x0C, CodeAddr<void*(s32)>::fromHost(create).addr);
            Port_Wr32(r + 0x10, CodeAddr<void(void*)>::fromHost(destroy).addr);
            Port_Wr32(r + 0x14, 0);
            Port_Wr32(r + 0x18, 0);
            Port_Wr32(r + 0x1C, 0);
        }
        Port_Wr32(&gNumResTypes, u32(rs.size()));
    }
    static s32 count(s32 id) { return Res_Find(id)->count; }
};

TEST_F(Res, GetsShareOneInstanceUntilTheLastRelease) {
    rows({{10, 0, 0}, {11, 0x100, 0x100}});
    void* a = Res_Get(11);
    void* b = Res_Get(11);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(count(11), 2);
    EXPECT_EQ(gCreated, std::vector<s32>{11});
    EXPECT_EQ(Res_FindType(a), Res_Find(11));
    EXPECT_EQ(Res_Release(11), 1);
    EXPECT_TRUE(gDestroyed.empty());
    EXPECT_EQ(Res_Release(11), 0);
    EXPECT_EQ(gDestroyed, std::vector<void*>{a});
    EXPECT_EQ(Res_Find(11)->list, nullptr);
    // A further release finds nothing to destroy and leaves the other rows alone.
    EXPECT_EQ(Res_Release(11), 0);
    EXPECT_EQ(gDestroyed.size(), 1u);
    EXPECT_EQ(count(10), 0);
}

TEST_F(Res, ForcedLoadsKeepEveryCopyNewestFirst) {
    rows({{5, 0, 0}});
    void* first = Res_Get(5);
    Res_SetForceLoad();
    void* second = Res_Get(5);
    Res_ClearForceLoad();
    EXPECT_NE(first, second);
    LNode* head = Res_Find(5)->list;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->value, GamePtr<void>::toAddr(second));
    EXPECT_EQ(head->next->value, GamePtr<void>::toAddr(first));
    EXPECT_EQ(Res_Get(5), second);  // unforced: the newest
    EXPECT_EQ(count(5), 3);
    EXPECT_EQ(Res_Release(5), 2);  // destroys the second-newest
    EXPECT_EQ(gDestroyed, std::vector<void*>{first});
    EXPECT_EQ(Res_Release(5), 1);  // one instance left: only counts down
    EXPECT_EQ(gDestroyed.size(), 1u);
    EXPECT_EQ(Res_Release(5), 0);
    EXPECT_EQ(gDestroyed, (std::vector<void*>{first, second}));
}

TEST_F(Res, ReleasingAnInstanceByPointer) {
    rows({{1, 0, 0}, {2, 0x40, 0x48}});
    void* a = Res_Get(2);
    Res_SetForceLoad();
    void* b = Res_Get(2);
    Res_ClearForceLoad();
    Res_ReleaseInstance(a);  // two held: that instance goes
    EXPECT_EQ(gDestroyed, std::vector<void*>{a});
    EXPECT_EQ(count(2), 1);
    EXPECT_EQ(Res_GetEnd(b), static_cast<u8*>(b) + 8);  // instance + root - offset
    EXPECT_EQ(Res_GetEnd(nullptr), nullptr);
    Res_ReleaseInstance(b);
    EXPECT_EQ(gDestroyed, (std::vector<void*>{a, b}));
    EXPECT_EQ(count(2), 0);
    Res_ReleaseInstance(b);  // no longer held: nothing happens
    EXPECT_EQ(gDestroyed.size(), 2u);
}

TEST_F(Res, FreeAllForgetsInstancesWithoutReleasingThem) {
    rows({{1, 0, 0}, {2, 0x10, 0x10}});
    Res_Get(1);
    Res_Get(2);
    Res_Get(2);
    Res_FreeAll();
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(count(2), 0);
    EXPECT_EQ(Res_Find(2)->list, nullptr);
    EXPECT_TRUE(gDestroyed.empty());
}

TEST_F(Res, UnknownIds) {
    rows({{1, 0, 0}});
    EXPECT_EQ(Res_Get(77), nullptr);
    EXPECT_EQ(Res_Release(77), 0);
    EXPECT_EQ(Res_GetSize(77), 0u);
    u8* dst = static_cast<u8*>(Mem_Alloc(8));
    memset(dst, 0x5A, 8);
    RunOnGameStack([&] { Res_Load(77, dst); });
    for (int i = 0; i < 8; i++) EXPECT_EQ(dst[i], 0x5A);
    EXPECT_TRUE(gCreated.empty());
}

TEST_F(Res, SizesRunToTheNextRowInTheBlob) {
    // Row 2 is a file resource: its offset word is a name address.
    rows({{1, 0x0, 0}, {2, 0x800BB000u, 0x800BB010u}, {3, 0x1000, 0x1000}, {4, 0x1800, 0x1800}});
    Res_ComputeSizes();
    EXPECT_EQ(Res_GetSize(1), 0x1000u);  // not the distance to the name address
    EXPECT_EQ(Res_GetSize(3), 0x800u);
    EXPECT_EQ(Res_GetSize(4), 0x839F30u - 0x1800u);
    EXPECT_EQ(Res_GetBase(2), 0x800BB000u);
    EXPECT_EQ(Res_GetRootOffset(2), 0x800BB010u);
}

TEST_F(Res, LoadCopiesTheResourceFromTheBlob) {
    // 20,000 bytes: more than two 8 KB DMAs.
    std::vector<u8> bytes(20000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = u8(i * 7 + 3);
    memcpy(TestCart() + kResBlobRom + 0x3000, bytes.data(), bytes.size());
    rows({{1, 0x1000, 0x1000}, {9, 0x3000, 0x3010}, {2, 0x3000 + 20000, 0}});
    Res_ComputeSizes();
    ASSERT_EQ(Res_GetSize(9), 20000u);
    RunOnGameStack([&] {
        u8* p = static_cast<u8*>(Res_LoadAlloc(9));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) & 7, 0u);
        EXPECT_EQ(memcmp(p, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(*Port_ShadowOf(uintptr_t(p)), kMarkBE);
        EXPECT_EQ(*Port_ShadowOf(uintptr_t(p + 19999)), kMarkBE);
        Res_FreeLoaded(p);
    });
    memset(TestCart() + kResBlobRom + 0x3000, 0, bytes.size());
}

TEST_F(Res, LoadRefusesRowsOutsideTheBlob) {
    rows({{1, 0x839F00, 0}});
    Res_Find(1)->size = 0x100;  // a damaged size reaching past the blob's end
    u8* dst = static_cast<u8*>(Mem_Alloc(0x100));
    memset(dst, 0x5A, 0x100);
    RunOnGameStack([&] { Res_Load(1, dst); });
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
    for (auto& c : cases) EXPECT_EQ(Res_Rebase(c.value, c.oldBase, c.newBase), c.want);
}

TEST_F(Res, Lists) {
    GamePtr<LNode>* a = static_cast<GamePtr<LNode>*>(Mem_Alloc(4));
    GamePtr<LNode>* b = static_cast<GamePtr<LNode>*>(Mem_Alloc(4));
    *a = nullptr;
    *b = nullptr;
    for (u32 v : {1u, 2u, 3u, 2u}) List_Push(a, v);  // 2 3 2 1
    EXPECT_EQ(List_Contains(a, 3), 1);
    List_Remove(a, 2);  // the first 2 only
    EXPECT_EQ((*a)->value, 3u);
    EXPECT_EQ(List_Contains(a, 2), 1);
    List_Remove(a, 99);  // absent: nothing changes
    EXPECT_EQ((*a)->next->value, 2u);
    List_MoveNodeById(a, b, 2);
    EXPECT_EQ((*b)->value, 2u);
    EXPECT_EQ(List_Contains(a, 2), 0);
    EXPECT_EQ((*a)->value, 3u);
    EXPECT_EQ((*a)->next->value, 1u);
    EXPECT_EQ((*a)->next->next, nullptr);
}

}  // namespace
