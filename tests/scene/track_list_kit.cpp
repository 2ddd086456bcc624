/*
 * Builds the cart resources and display lists that the track relocation tests work on.
 * placeResources writes textures, a sky and optional tables into the cart image, then plants the
 * type table in game memory so the game's own lookups find them. build lays a list out in the game
 * heap, relocate passes it to the game, and word, count, instanceOf and guardIntact read back the
 * effects. Place resources before relocating a list that refers to them.
 */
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
// Blobs are placed from kBlobArea on. TearDown wipes only up to kBlobAreaEnd, so a test's
// resources have to fit in these 64 KB.
constexpr u32 kBlobArea = 0x20000, kBlobAreaEnd = 0x30000;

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
    // The cart image is shared between tests, so both the resource table and the blob bytes are
    // emptied here.
    Cart_PutResources(TestCartImage(), nullptr, 0);
    std::vector<u8> zero(kBlobAreaEnd - kBlobArea);
    Cart_PutResourceBytes(TestCartImage(), kBlobArea, zero.data(), u32(zero.size()));
}

void TrackLists::placeResources(const std::vector<ListScroll>& scrolls, const std::vector<ListGroup>& groups,
                                bool load) {
    std::vector<CartResource> rows;
    CartPlacer placer{TestCartImage(), kBlobArea, &rows};
    auto put = [&](s32 id, const CartBytes& bytes, u32 create) { placer.put(id, bytes, create, GameAddr::Res_FreeLoaded); };
    // Each texture is 8 bytes holding the low byte of its id, so their contents differ: 7001
    // (0x1B59) is filled with 0x59.
    for (s32 id : {s32(kListTexA), s32(kListTexB), s32(kListTexC), s32(kListFrame0), kListFrame0 + 1, kListFrame0 + 2})
        put(id, CartBytes(8, u8(id)), GameAddr::Res_LoadAlloc);
    {
        // The sky's root record lies 8 bytes in, its list pointer at +0x20.
        CartBytes sky(64, 0);
        CartWriter{sky, 8}.u32at(0x20, kListSkyList);
        put(kListSky, sky, GameAddr::Res_LoadAlloc);
        // put has just appended the sky's row, so this shift must come before another put.
        rows.back().root += 8;
    }
    if (!scrolls.empty()) {
        CartRecord b;
        for (const ListScroll& s : scrolls) {
            // One scroll record is 16 bytes: three words, the period, then s and t.
            b.add32(0), b.add32(0), b.add32(u32(s.id));
            b.add16(u16(s.periodMs)), b.add8(u8(s.s)), b.add8(u8(s.t));
        }
        put(kListScrollTable, b, GameAddr::ResTable_Load);
    }
    if (!groups.empty()) {
        CartRecord b;
        for (const ListGroup& g : groups) {
            b.add32(0);
            for (s32 j = 0; j < 5; j++) b.add32(0);
            // Unused slots become 0 and ids past the fifth are dropped. The count byte comes from
            // g.count, not from the number of ids.
            for (s32 j = 0; j < 5; j++) b.add32(j < s32(g.ids.size()) ? u32(g.ids[j]) : 0);
            b.add8(u8(g.count)), b.add8(0), b.add16(u16(g.periodMs));
        }
        put(kListGroupTable, b, GameAddr::Res_LoadTable30);
    }
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_EQ(placer.rc, 0);
    rows.push_back({9999, placer.next(), 0, 0, 0});
    ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
    // The planted table includes the closing row. Sizes can be computed only once table and count
    // are both in game memory.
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
    // Commands must come as whole pairs: an odd word would be planted past blockBytes.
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
    CartRecord bytes;
    bytes.add32(0);
    // Only the header's pointer is shifted. l.commands keeps the true address, so word() still
    // reads the real commands.
    bytes.add32(u32(s32(l.commands) + commandOffset));
    // A negative override means the real count, which lets a test pass 0 as a damaged value.
    bytes.add32(u32(countOverride >= 0 ? countOverride : s32(nc)));
    bytes.add32(nv ? l.vertices : 0);
    bytes.add32(u32(vertexOverride >= 0 ? vertexOverride : nv));
    bytes.add32(0);
    for (u32 w : commands) bytes.add32(w);
    // Each vertex starts with its index as three big-endian halfwords, followed by bytes 0x46 to
    // 0x4F. Vertex 0x102 begins 01 02 01 02 01 02.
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

// Returns -1 for an unknown id, which keeps it apart from a known resource whose count is 0.
s32 TrackLists::count(s32 id) {
    ResType* r = nullptr;
    OnGame([&] { r = Res_Find(id); });
    return r ? s32(Port_Rd32(&r->count)) : -1;
}

// Follows the type's list pointer and returns the first word there, or 0 if the type is unknown or
// its list is empty.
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
