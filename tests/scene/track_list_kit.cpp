#include "tests/scene/track_list_kit.h"

#include <gtest/gtest.h>

#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/game_memory.h"
#include "tests/libc/cart_plant.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"

namespace {
constexpr u32 kBlobArea = 0x20000, kBlobAreaEnd = 0x30000;

void be32(std::vector<u8>* b, u32 v) {
    for (s32 i = 0; i < 4; i++) b->push_back(u8(v >> (24 - 8 * i)));
}
}  // namespace

void TrackLists::SetUp() {
    RaceScene::SetUp();
    std::vector<u8> zero(sizeof(TrackDisplay), 0);
    Port_WrBytes(&gTrackDisplay, zero.data(), u32(zero.size()));
    Port_Wr8(At(GameAddr::gRaceSetupMirror), 0);
    Port_Wr32(At(GameAddr::gRaceSetupTrack), 4);
    OnGame([] { Track_ResetAnimTables(); });
}

void TrackLists::TearDown() {
    Cart_PutResources(TestCartImage(), nullptr, 0);
    std::vector<u8> zero(kBlobAreaEnd - kBlobArea);
    Cart_PutResourceBytes(TestCartImage(), kBlobArea, zero.data(), u32(zero.size()));
}

void TrackLists::placeResources(const std::vector<ListScroll>& scrolls, const std::vector<ListGroup>& groups,
                                bool load) {
    std::vector<CartResource> rows;
    u32 at = kBlobArea;
    auto put = [&](s32 id, const std::vector<u8>& bytes, u32 create) {
        ASSERT_EQ(Cart_PutResourceBytes(TestCartImage(), at, bytes.data(), u32(bytes.size())), 0);
        rows.push_back({id, at, at, create, GameAddr::Res_FreeLoaded});
        at += (u32(bytes.size()) + 7) & ~7u;
    };
    for (s32 id : {s32(kListTexA), s32(kListTexB), s32(kListTexC), s32(kListFrame0), kListFrame0 + 1, kListFrame0 + 2})
        put(id, std::vector<u8>(8, u8(id)), GameAddr::Res_LoadAlloc);
    {
        std::vector<u8> sky(64, 0);
        for (s32 i = 0; i < 4; i++) sky[8 + 0x20 + i] = u8(kListSkyList >> (24 - 8 * i));
        rows.push_back({kListSky, at, at + 8, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        ASSERT_EQ(Cart_PutResourceBytes(TestCartImage(), at, sky.data(), 64), 0);
        at += 64;
    }
    if (!scrolls.empty()) {
        std::vector<u8> b;
        for (const ListScroll& s : scrolls) {
            be32(&b, 0), be32(&b, 0), be32(&b, u32(s.id));
            b.push_back(u8(u16(s.periodMs) >> 8)), b.push_back(u8(s.periodMs)), b.push_back(u8(s.s)), b.push_back(u8(s.t));
        }
        put(kListScrollTable, b, GameAddr::ResTable_Load);
    }
    if (!groups.empty()) {
        std::vector<u8> b;
        for (const ListGroup& g : groups) {
            be32(&b, 0);
            for (s32 j = 0; j < 5; j++) be32(&b, 0);
            for (s32 j = 0; j < 5; j++) be32(&b, j < s32(g.ids.size()) ? u32(g.ids[j]) : 0);
            b.push_back(u8(g.count)), b.push_back(0), b.push_back(u8(u16(g.periodMs) >> 8)), b.push_back(u8(g.periodMs));
        }
        put(kListGroupTable, b, GameAddr::Res_LoadTable30);
    }
    rows.push_back({9999, at, 0, 0, 0});
    ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
    PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
    OnGame([] { Res_ComputeSizes(); });
    if (!load) return;
    OnGame([&] {
        if (!scrolls.empty()) Res_Get(kListScrollTable);
        if (!groups.empty()) Res_Get(kListGroupTable);
    });
}

BuiltList TrackLists::build(const std::vector<u32>& commands, s32 nv, s32 countOverride, s32 vertexOverride,
                            s32 commandOffset) {
    BuiltList l;
    u32 nc = u32(commands.size() / 2);
    l.blockBytes = 24 + nc * 8 + u32(nv) * 16;
    OnGame([&] {
        l.block = static_cast<u8*>(Mem_AllocAligned(l.blockBytes, 63, 0));
        l.guard = static_cast<u8*>(Mem_Alloc(64));
    });
    u32 b = GamePtr<void>::toAddr(l.block);
    l.header = reinterpret_cast<TrackDlHeader*>(l.block);
    l.commands = b + 24;
    l.vertices = b + 24 + nc * 8;
    std::vector<u8> bytes;
    be32(&bytes, 0);
    be32(&bytes, u32(s32(l.commands) + commandOffset));
    be32(&bytes, u32(countOverride >= 0 ? countOverride : s32(nc)));
    be32(&bytes, nv ? l.vertices : 0);
    be32(&bytes, u32(vertexOverride >= 0 ? vertexOverride : nv));
    be32(&bytes, 0);
    for (u32 w : commands) be32(&bytes, w);
    for (s32 i = 0; i < nv; i++)
        for (s32 k = 0; k < 16; k++) bytes.push_back(u8(k < 6 ? i >> (k % 2 ? 0 : 8) : 0x40 + k));
    PlantBEBytes(b, bytes.data(), u32(bytes.size()));
    std::vector<u8> pattern(64, 0xA5);
    PlantBEBytes(GamePtr<void>::toAddr(l.guard), pattern.data(), 64);
    return l;
}

void TrackLists::relocate(const BuiltList& l) {
    OnGame([&] { Track_RelocateDisplayList(&gTrackDisplay, l.header, l.block); });
}

u32 TrackLists::word(const BuiltList& l, u32 command, u32 half) {
    return Port_Rd32(reinterpret_cast<const u8*>(uintptr_t(l.commands + 8 * command + 4 * half)));
}

s32 TrackLists::count(s32 id) {
    ResType* r = nullptr;
    OnGame([&] { r = Res_Find(id); });
    return r ? s32(Port_Rd32(&r->count)) : -1;
}

u32 TrackLists::instanceOf(s32 id) {
    ResType* r = nullptr;
    OnGame([&] { r = Res_Find(id); });
    if (!r || !Port_Rd32(&r->list)) return 0;
    return Port_Rd32(reinterpret_cast<const u8*>(uintptr_t(Port_Rd32(&r->list))));
}

bool TrackLists::guardIntact(const BuiltList& l) {
    for (u32 i = 0; i < 64; i++)
        if (Port_Rd8(l.guard + i) != 0xA5) return false;
    return true;
}
