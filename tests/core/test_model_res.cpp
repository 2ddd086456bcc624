// Model resources end to end in game memory: models made with the cart
// builder, loaded through the resource table on a game thread, their lists
// fixed up, their tables filled, damaged blocks refused, and freed again.
#include <gtest/gtest.h>

#include <bit>

#include <cstring>

#include "game/core/game.h"
#include "game/core/model_res.h"
#include "game/scene/tex_anim.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/core/model_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tools/mkcart/cart_model.h"

namespace {
constexpr u32 kBlobArea = 0x10000, kBlobAreaEnd = 0x14000;
constexpr s32 kTexA = 500, kTexB = 501, kAnim0 = 700, kAnim1 = 701, kModelId = 600;
constexpr u32 kGeom = 0xD9000000, kVtx4 = 0x01004008, kTri2 = 0x06000204, kEnd = 0xDF000000;
constexpr u32 kSetTImg = 0xFD100000, kSetTile = 0xF5100000, kPrim = 0xFA000000;
constexpr u32 kCullFront = 0x200, kCullBack = 0x400;

std::vector<u8> bytes(u32 n, u8 seed) {
    std::vector<u8> b(n);
    for (u32 i = 0; i < n; i++) b[i] = u8(seed + i * 13);
    return b;
}

// The usual model: four vertices, two textures in pairs, two unpaired
// resources for the animated records, and a list that ends before a G_VTX
// the walk must not reach.
CartModel usualModel() {
    CartModel m;
    m.id = kModelId;
    m.blobOffset = 0x10400;
    m.vertices = bytes(64, 1);
    m.list = {kGeom, kCullBack, kVtx4, 0, kPrim, 0xFF0000FF, kSetTImg, u32(kTexA), kSetTile, 0, kSetTImg,
              u32(kTexB), kPrim, 0x00FF00FF, kVtx4, 32, kTri2, 0x00020406, kEnd, 0, kVtx4, 16};
    m.pairs = {{u32(kTexA), u32(kTexA)}, {u32(kTexB), u32(kTexB)}};
    m.textures = {{kTexA, 0x10000, bytes(32, 2)},
                  {kTexB, 0x10100, bytes(32, 3)},
                  {kAnim0, 0x10200, bytes(32, 4)},
                  {kAnim1, 0x10300, bytes(32, 5)}};
    return m;
}

class ModelRes : public ModelMemory {
protected:
    void SetUp() override {
        ModelMemory::SetUp();
        Port_Wr32(At(GameAddr::gTexAnimCount), 0);
        scene(kSceneMenus);
        PlantBE8(GameAddr::gTexAnimFramesUnloaded, 1);
    }
    void TearDown() override {
        Cart_PutResources(TestCartImage(), nullptr, 0);
        std::vector<u8> zero(kBlobAreaEnd - kBlobArea);
        Cart_PutResourceBytes(TestCartImage(), kBlobArea, zero.data(), u32(zero.size()));
    }
    static void scene(s16 kind) {
        Port_Wr32(At(GameAddr::gGame), GameAddr::sGameRecord);
        Port_Wr16(&sGameRecord.kind, u16(kind));
    }
    // Places the model (and an end row after it) and plants the rows.
    void place(const CartModel& m, u32 endOffset = 0) {
        std::vector<CartResource> rows;
        ASSERT_EQ(Cart_PutModel(TestCartImage(), m, &rows, &layout), 0);
        rows.push_back({9999, endOffset ? endOffset : layout.end, 0, 0, 0});
        ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
        PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
        PlantFromCart(GameAddr::gNumResTypes, 4);
        RunOnGameStack([] { Res_ComputeSizes(); });
    }
    u32 load(s32 id = kModelId) {
        u32 block = 0;
        RunOnGameStack([&] { block = GamePtr<void>::toAddr(Res_Get(id)); });
        return block;
    }
    // The instance of a resource already loaded (its newest).
    static u32 instanceOf(s32 id) { return Port_Rd32(&Res_Find(id)->list->value); }
    static s32 countOf(s32 id) { return s32(Port_Rd32(&Res_Find(id)->count)); }
    // The loaded copy of a blob offset inside the model.
    u32 at(u32 block, u32 blobOffset) const { return block + (blobOffset - layout.header); }
    CartModelLayout layout{};
};

TEST_F(ModelRes, FixedUpListMatchesTheGoldenList) {
    place(usualModel());
    RunOnGameStack([] { Res_SetForceLoad(); });
    u32 block = load();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block & 63, 0u);
    u32 a = instanceOf(kTexA), b = instanceOf(kTexB);
    u32 v = at(block, layout.vertices);
    // Vertices moved to the loaded block, textures to their instances; the
    // G_VTX past the end keeps its stored offset.
    EXPECT_EQ(Words(at(block, layout.list), 22),
              (std::vector<u32>{kGeom, kCullBack, kVtx4, v, kPrim, 0xFF0000FF, kSetTImg, a, kSetTile, 0, kSetTImg, b,
                                kPrim, 0x00FF00FF, kVtx4, v + 32, kTri2, 0x00020406, kEnd, 0, kVtx4,
                                layout.vertices + 16}));
    u32 h = block;
    EXPECT_EQ(Rd32(h + 0x20), at(block, layout.list));
    EXPECT_EQ(Rd32(h + 0x24), v);
    EXPECT_EQ(Rd32(h + 0x18), at(block, layout.pairs));
    EXPECT_EQ(Rd32(h + 0x1C), 0u) << "no slot table stays none";
    EXPECT_EQ(Words(at(block, layout.pairs), 4), (std::vector<u32>{a, 0x10000, b, 0x10100}));
    EXPECT_EQ(Rd32(h + 0x10), 0u) << "no capture asked";
    EXPECT_EQ(countOf(kTexA), 1);
    EXPECT_EQ(Port_Rd8(At(GameAddr::gResForceLoad)), 0) << "one forced load per request";
    EXPECT_EQ(load(), block) << "the next get shares the loaded copy";
}

TEST_F(ModelRes, MirrorSwapsOneSidedCullingOnlyWithoutSlots) {
    struct {
        u32 geometry;
        u8 mirror;
        bool slots;
        u32 want;
    } cases[] = {
        {kCullBack | 0x4, 1, false, kCullFront | 0x4},
        {kCullFront, 1, false, kCullBack},
        {kCullFront | kCullBack, 1, false, kCullFront | kCullBack},
        {0x4, 1, false, 0x4},
        {kCullBack, 0, false, kCullBack},
        {kCullBack, 1, true, kCullBack},
    };
    for (auto& c : cases) {
        CartModel m = usualModel();
        m.list[1] = c.geometry;
        if (c.slots) m.slots = std::vector<u8>(12, 2);
        place(m);
        Port_Wr8(At(GameAddr::gRaceSetupMirror), c.mirror);
        u32 block = load();
        ASSERT_NE(block, 0u);
        EXPECT_EQ(Rd32(at(block, layout.list) + 4), c.want)
            << std::hex << c.geometry << " mirror " << int(c.mirror) << " slots " << c.slots;
        RunOnGameStack([] { Res_Release(kModelId); });
    }
}

TEST_F(ModelRes, UnmatchedTextureKeepsItsAddressAndMarksNoPair) {
    // The second texture command names a blob offset no pair has; the slot
    // search then looks for index 2 (the pair count).
    CartModel m = usualModel();
    m.list[11] = 0x00ABCDE0;
    m.slots = {9, 9, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    place(m);
    u32 block = load();
    ASSERT_NE(block, 0u);
    u32 list = at(block, layout.list), slots = at(block, layout.slots);
    EXPECT_EQ(Rd32(list + 44), 0x00ABCDE0u);
    EXPECT_EQ(Rd32(slots + 2 * 8 + 4), list + 40) << "slot 2 records the command itself";
    // Nothing past the two pairs was written: the slot table right after them
    // still has its index bytes.
    EXPECT_EQ(Words(at(block, layout.pairs), 4), (std::vector<u32>{instanceOf(kTexA), 0x10000, instanceOf(kTexB), 0x10100}));
    EXPECT_EQ(Port_Rd8(At(slots)), 9);
}

TEST_F(ModelRes, TwoCommandsOnOneTextureWithAndWithoutASlot) {
    for (bool slot : {false, true}) {
        CartModel m = usualModel();
        m.list[11] = u32(kTexA);  // both texture commands name texture A
        m.pairs = {{u32(kTexA), u32(kTexA)}, {u32(kTexB), u32(kTexA)}};
        if (slot) m.slots = {9, 9, 0, 1, 9, 9, 9, 9, 9, 9, 9, 9};
        place(m);
        u32 block = load();
        ASSERT_NE(block, 0u);
        u32 list = at(block, layout.list);
        u32 a = instanceOf(kTexA), b = instanceOf(kTexB);
        // Without a slot pair 0 stays free and takes both; with one, the
        // first command takes pair 0 and the second the next pair that matches.
        EXPECT_EQ(Rd32(list + 28), a) << "slot " << slot;
        EXPECT_EQ(Rd32(list + 44), slot ? b : a) << "slot " << slot;
        if (slot) {
            u32 slots = at(block, layout.slots);
            EXPECT_EQ(Rd32(slots + 2 * 8 + 4), list + 24);
            EXPECT_EQ(Rd32(slots + 3 * 8 + 4), list + 40);
        }
        RunOnGameStack([] { Res_Release(kModelId); });
    }
}

// Texture A's command lies at list + 24, texture B's at list + 40. A slot
// that takes texture B records B's own command from slot 2 on, and the
// texture command before it (A's) in slots 0 and 1: a car part's damage
// textures are patched through both.
TEST_F(ModelRes, SlotsZeroAndOneTakeThePreviousTextureCommand) {
    struct Case {
        std::vector<u8> slots;  // the pair index of each slot
        u32 slotA, slotB;       // the slots textures A and B go to
        u32 cmdB;               // what B's slot records (offset in the list)
    } cases[] = {
        {{1, 9, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 2, 0, 24},
        {{9, 1, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 2, 1, 24},
        {{9, 9, 1, 0, 9, 9, 9, 9, 9, 9, 9, 9}, 3, 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "texture B in slot " << c.slotB);
        CartModel m = usualModel();
        m.slots = c.slots;
        place(m);
        u32 block = load();
        ASSERT_NE(block, 0u);
        u32 list = at(block, layout.list), slots = at(block, layout.slots);
        EXPECT_EQ(Rd32(slots + c.slotA * 8 + 4), list + 24) << "texture A: its own command";
        EXPECT_EQ(Rd32(slots + c.slotB * 8 + 4), list + c.cmdB);
        for (u32 i = 0; i < 12; i++) {
            if (i != c.slotA && i != c.slotB) EXPECT_EQ(Rd32(slots + i * 8 + 4), 0u) << "slot " << i << " zeroed";
        }
        EXPECT_EQ(Rd32(block + 0x1C), slots);
        RunOnGameStack([] { Res_Release(kModelId); });
    }
}

TEST_F(ModelRes, FirstPrimitiveColourIsCapturedOnce) {
    for (u8 capture : {0, 1}) {
        CartModel m = usualModel();
        m.capturePrim = capture;
        place(m);
        u32 block = load();
        ASSERT_NE(block, 0u);
        EXPECT_EQ(Rd32(block + 0x10), capture ? at(block, layout.list) + 16 : 0u);
        RunOnGameStack([] { Res_Release(kModelId); });
    }
}

TEST_F(ModelRes, AnimatedFramesLoadInARaceAndRegisterTheirCommands) {
    // Record 0: the two unpaired resources; record 1: texture A as its only frame.
    u32 r0 = GameAddr::gTexAnimFrames, r1 = r0 + 48;
    PlantBE32(r0 + 0x14, kAnim0), PlantBE32(r0 + 0x18, kAnim1), PlantBE8(r0 + 0x28, 2), PlantBE16(r0 + 0x2A, 0x1234);
    PlantBE32(r1 + 0x14, kTexA), PlantBE8(r1 + 0x28, 1), PlantBE16(r1 + 0x2A, 7);
    place(usualModel());
    // Outside a race the frames stay unloaded and nothing registers.
    u32 block = load();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Port_Rd8(At(GameAddr::gTexAnimFramesUnloaded)), 1);
    EXPECT_EQ(Rd32(r0), 0u);
    EXPECT_EQ(Port_Rd32(At(GameAddr::gTexAnimCount)), 0u);
    RunOnGameStack([] { Res_Release(kModelId); });

    scene(kSceneRace);
    block = load();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Port_Rd8(At(GameAddr::gTexAnimFramesUnloaded)), 0);
    EXPECT_EQ(Rd32(r0), instanceOf(kAnim0));
    EXPECT_EQ(Rd32(r0 + 4), instanceOf(kAnim1));
    EXPECT_EQ(Rd32(r1), instanceOf(kTexA));
    // Registered in the animation table: the word, the record's frames, the
    // frame it shows, the count and the period (7 ms).
    ASSERT_EQ(Port_Rd32(At(GameAddr::gTexAnimCount)), 1u);
    const TexAnim& a = gTexAnimTable[0];
    EXPECT_EQ(Port_Rd32(&a.word), at(block, layout.list) + 28);
    EXPECT_EQ(Port_Rd32(&a.frames[0]), instanceOf(kTexA));
    EXPECT_EQ(Port_Rd8(&a.frame), 0);
    EXPECT_EQ(Port_Rd8(&a.count), 1);
    EXPECT_FLOAT_EQ(std::bit_cast<f32>(Port_Rd32(&a.period)), 0.007f);
    // The first free after that releases the frames and stands the flag again.
    EXPECT_EQ(countOf(kAnim0), 1);
    RunOnGameStack([] { Res_Release(kModelId); });
    EXPECT_EQ(countOf(kAnim0), 0);
    EXPECT_EQ(countOf(kTexA), 0) << "texture A's frame and pair references are both gone";
    EXPECT_EQ(Port_Rd8(At(GameAddr::gTexAnimFramesUnloaded)), 1);
}

TEST_F(ModelRes, WheelModelSetsTheWheelPairs) {
    for (s32 id : {s32(kWheelModelId) - 1, s32(kWheelModelId)}) {
        Port_Wr32(At(GameAddr::gWheelTexturePairs), 0);
        CartModel m = usualModel();
        m.id = id;
        place(m);
        u32 block = load(id);
        ASSERT_NE(block, 0u);
        EXPECT_EQ(Rd32(GameAddr::gWheelTexturePairs), id == s32(kWheelModelId) ? at(block, layout.pairs) : 0u) << id;
        RunOnGameStack([&] { Res_Release(id); });
    }
}

// The wheels' draw reads two pairs: a wheel model with fewer is no wheel
// model, never a read past its block.
TEST_F(ModelRes, WheelModelWithFewerThanTwoPairsSetsNone) {
    const size_t counts[] = {0, 1, 2};
    for (size_t n : counts) {
        Port_Wr32(At(GameAddr::gWheelTexturePairs), 0xFFFFFFFFu);
        CartModel m = usualModel();
        m.id = s32(kWheelModelId);
        m.pairs.resize(n);
        place(m);
        u32 block = load(m.id);
        ASSERT_NE(block, 0u) << n;
        EXPECT_EQ(Rd32(GameAddr::gWheelTexturePairs), n >= 2 ? at(block, layout.pairs) : 0u) << n;
        RunOnGameStack([&] { Res_Release(m.id); });
    }
}

TEST_F(ModelRes, ModelWithoutAListIsRebasedButNotWalked) {
    CartModel m = usualModel();
    m.list.clear();
    m.slots = std::vector<u8>(12, 0);
    place(m);
    u32 block = load();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Rd32(block + 0x20), 0u) << "a list of 0 stays 0";
    EXPECT_EQ(Rd32(block + 0x24), at(block, layout.vertices));
    EXPECT_EQ(Rd32(block + 0x18), at(block, layout.pairs));
    EXPECT_EQ(Words(at(block, layout.pairs), 4), (std::vector<u32>{instanceOf(kTexA), 0x10000, instanceOf(kTexB), 0x10100}));
    u32 fix = 9;
    RunOnGameStack([&] { fix = u32(Model_FixupDisplayList(static_cast<ModelHeader*>(At(block)), 0, 0)); });
    EXPECT_EQ(fix, 0u);
}

TEST_F(ModelRes, DamagedBlocksAreRefusedWithNothingOutsideChanged) {
    struct {
        const char* name;
        void (*damage)(CartModel*);
        u32 patchAt, patch;  // a header word overwritten after placing (0: none)
    } cases[] = {
        {"list outside", nullptr, 0x20, 0x10400 + 0x2000},
        {"list before the block", nullptr, 0x20, 0x100},
        {"vertices outside", nullptr, 0x24, 0x10400 + 0x1000},
        {"no end", [](CartModel* m) { m->list.resize(m->list.size() - 4); }, 0, 0},
        {"pairs past the end", [](CartModel* m) { m->pairs.resize(200, {u32(kTexA), u32(kTexA)}); }, 0, 0},
        {"slots past the end", nullptr, 0x1C, 0},
    };
    for (auto& c : cases) {
        CartModel m = usualModel();
        if (c.damage) c.damage(&m);
        place(m);
        if (c.name == std::string("pairs past the end")) {
            // 200 pairs stored, but the block ends after the first 100.
            place(m, layout.pairs + 100 * 8);
        }
        if (c.patchAt) {
            ASSERT_EQ(Cart_PutResource32(TestCartImage(), layout.header + c.patchAt, c.patch), 0);
        }
        if (c.name == std::string("slots past the end")) {
            ASSERT_EQ(Cart_PutResource32(TestCartImage(), layout.header + 0x1C, layout.end - 8), 0);
        }
        // Where the block will go (first fit), and the heap around it.
        u32 size = Res_GetSize(kModelId), probe = 0;
        RunOnGameStack([&] {
            void* p = Mem_AllocAligned(size, 63, 0);
            probe = GamePtr<void>::toAddr(p);
            Mem_Free(p);
        });
        constexpr u32 kSpan = 0x20000;
        std::vector<u32> before = Words(probe - kSpan / 2, kSpan / 4);
        LogCapture cap;
        u32 block = load();
        std::string log = cap.text();
        EXPECT_EQ(block, 0u) << c.name;
        EXPECT_EQ(CountOf(log, "res: model 600 refused"), 1u) << c.name << "\n" << log;
        std::vector<u32> after = Words(probe - kSpan / 2, kSpan / 4);
        for (u32 i = 0; i < kSpan / 4; i++) {
            u32 addr = probe - kSpan / 2 + 4 * i;
            // The block, its alignment pad and heap header, where the table's
            // node for the refused load now lies.
            if (addr >= probe - 64 && addr < probe + size) continue;
            if (before[i] != after[i]) {
                ADD_FAILURE() << c.name << ": " << std::hex << probe << "+" << size << " " << addr << " changed " << before[i] << " -> " << after[i];
                break;
            }
        }
        RunOnGameStack([] { Res_Release(kModelId); });
    }
}

TEST_F(ModelRes, NoMemoryGivesNullAndFreeTakesNull) {
    // The model's row runs to the end of the blob: more than the heap holds.
    std::vector<CartResource> rows;
    CartModel m = usualModel();
    ASSERT_EQ(Cart_PutModel(TestCartImage(), m, &rows, &layout), 0);
    ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
    PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
    RunOnGameStack([] { Res_ComputeSizes(); });
    LogCapture cap;
    u32 block = load();
    std::string log = cap.text();
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(CountOf(log, "res: no memory for model 600"), 1u) << log;
    s32 freed = 9;
    RunOnGameStack([&] { freed = Model_Free(nullptr); });
    EXPECT_EQ(freed, 0);
}

TEST_F(ModelRes, FreeReleasesTheTexturesAndTheBlock) {
    place(usualModel());
    u32 block = load();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(countOf(kTexA), 1);
    u32 size = Res_GetSize(kModelId), again = 0;
    RunOnGameStack([&] { Res_Release(kModelId); });
    EXPECT_EQ(countOf(kTexA), 0);
    EXPECT_EQ(countOf(kTexB), 0);
    EXPECT_EQ(countOf(kModelId), 0);
    RunOnGameStack([&] {
        void* p = Mem_AllocAligned(size, 63, 0);
        again = GamePtr<void>::toAddr(p);
        Mem_Free(p);
    });
    EXPECT_EQ(again, block) << "the block went back to the heap";
}

}  // namespace
