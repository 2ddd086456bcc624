// Track loading end to end: synthetic tracks made with the cart builder,
// loaded through the resource table by the real loaders, checked and freed;
// damaged track data refused without touching anything outside its block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/core/game.h"
#include "game/race/ai_avoid.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/race/path.h"
#include "game/race/track.h"
#include "game/scene/track_display.h"
#include "game/vehicle/car.h"
#include "game/scene/particles.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "src/romfile/romfile.h"
#include "tests/kit/archive_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/math_tables.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_archive.h"
#include "tools/mkcart/mesh.h"
#include "tools/mkcart/track.h"

// The object grid's entries and the props' release, noted on their way.
extern "C" {
void __real__Z24Grid_AddObjToCellsInRectPvffff(void* object, f32 x0, f32 z0, f32 x1, f32 z1);
void __real__Z15Track_FreePropsv(void);
void __wrap__Z24Grid_AddObjToCellsInRectPvffff(void* object, f32 x0, f32 z0, f32 x1, f32 z1) {
    CallTrace_Notef("Grid_AddObjToCellsInRect:%08x:%g,%g,%g,%g", GamePtr<void>::toAddr(object), x0, z0, x1, z1);
    __real__Z24Grid_AddObjToCellsInRectPvffff(object, x0, z0, x1, z1);
}
void __wrap__Z15Track_FreePropsv(void) {
    CallTrace_Note("Track_FreeProps");
    __real__Z15Track_FreePropsv();
}
}

namespace {
constexpr u32 kBlobArea = 0x20000, kBlobAreaEnd = 0x30000;

class TrackLoad : public RaceScene {
protected:
    CartTrackLayout layout = {};
    void TearDown() override {
        Cart_PutResources(TestCartImage(), nullptr, 0);
        std::vector<u8> zero(kBlobAreaEnd - kBlobArea);
        Cart_PutResourceBytes(TestCartImage(), kBlobArea, zero.data(), u32(zero.size()));
    }
    // Places the track (edit changes its rows or bytes first) and plants
    // the resource table.
    void placeTrack(s32 track, void (*edit)(std::vector<CartResource>*, CartTrackLayout*) = nullptr) {
        std::vector<CartResource> rows;
        ASSERT_EQ(Cart_PutTrack(TestCartImage(), track, kBlobArea, &rows, &layout), 0);
        if (edit) edit(&rows, &layout);
        rows.push_back({9999, layout.end, 0, 0, 0});
        ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
        PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
        PlantFromCart(GameAddr::gNumResTypes, 4);
        OnGame([] { Res_ComputeSizes(); });
    }
    s32 load(u32 track) {
        s32 r = -1;
        OnGame([&] { r = Race_LoadTrackResources(track); });
        return r;
    }
    static s32 count(s32 id) {
        ResType* r = nullptr;
        OnGame([&] { r = Res_Find(id); });
        return r ? r->count : -1;
    }
    TrackCollisionMesh* mesh() { return static_cast<TrackRoot*>(race->trackRoot)->data; }
    // What the scene end does beyond the track's own release: the spawn
    // records and the display list go back to their owners, the resource
    // system forgets its instances, the particle object goes with the
    // scene's objects.
    void endScene() {
        OnGame([&] {
            ParticleSys_Destroy(gParticleObject);
            Track_FreeResources(race->trackRoot);
            Res_Release(layout.spawnList);
            Res_Release(layout.spawnPoints);
            Res_Release(layout.displayList);
            Obj_FreeResources(&gTrackDisplay);
            Res_FreeAll();
        });
    }
};

TEST_F(TrackLoad, ACircuitLoadsItsPathLinesAndTextures) {
    placeTrack(4);
    EXPECT_EQ(load(4), 0);   // the particle object joined the scene's list
    EXPECT_EQ(race->arena, 0);
    TrackRoot* root = race->trackRoot;
    ASSERT_TRUE(root);
    EXPECT_EQ(root->header.type, 2);
    EXPECT_EQ(static_cast<void*>(root->header.self), static_cast<void*>(root));
    EXPECT_EQ(static_cast<u8*>(static_cast<void*>(root->data)), static_cast<u8*>(static_cast<void*>(root->block)));
    TrackCollisionMesh* m = mesh();
    EXPECT_EQ(Track_GetMesh(), m);
    // The grid: 8 x 8 cells holding only the gridded lines.
    ASSERT_TRUE(m->coarseCells);
    GamePtr<LNode>* cells = static_cast<GamePtr<LNode>*>(static_cast<void*>(m->coarseCells));
    u32 linesLo = GamePtr<void>::toAddr(race->lines.get()), linesHi = linesLo + 8 * sizeof(TriggerLine);
    u32 entries = 0;
    for (s32 c = 0; c < 64; c++)
        for (LNode* n = cells[c]; n; n = n->next, entries++)
            EXPECT_TRUE(n->value >= linesLo && n->value < linesHi && n->value != linesLo + 6 * sizeof(TriggerLine))
                << c;
    EXPECT_GT(entries, 7u);
    // Textures: both ids replaced; the second resource only where it is set.
    TrackTexture* tex = m->textures;
    EXPECT_NE(tex[0].id, layout.textures[0]);
    EXPECT_EQ(tex[0].secondId, 0);
    EXPECT_NE(tex[1].secondId, layout.textures[2]);
    EXPECT_NE(tex[1].secondId, 0);
    EXPECT_EQ(count(layout.textures[0]), 1);
    EXPECT_EQ(count(layout.textures[2]), 1);
    // The path: 40 segments, of which 32 are the main loop (branches of 3
    // and 5 after it), read through the bounded accessors.
    EXPECT_EQ(race->nodeCount, 32);
    EXPECT_EQ(race->branchCount, 2);
    s32 total = 0;
    const TrackNode *last = nullptr, *past = nullptr;
    const SegmentInfo* info = nullptr;
    OnGame([&] {
        total = Track_NodeTotal();
        last = Track_GetNode(39);
        past = Track_GetNode(40);
        info = Track_SegmentInfo(39);
    });
    EXPECT_EQ(total, 40);
    EXPECT_TRUE(last);
    EXPECT_FALSE(past);
    EXPECT_EQ(info->speedLimit, 59);
    EXPECT_EQ(race->nodes[0].edge[0].x, 81.0f);
    EXPECT_EQ(race->branches[1].first, 35);
    EXPECT_EQ(race->branches[1].count, 5);
    // Lines: all eight kept, seven gridded (never the kind-0 one), the
    // one along the +x edge clamped to the grid's last unit.
    EXPECT_EQ(race->lineCount, 8);
    std::string trace = CallTrace_Text();
    EXPECT_EQ(CountOf(trace, "Grid_AddObjToCellsInRect:"), 7u) << trace;
    u32 edge = GamePtr<void>::toAddr(&race->lines[7]);
    char want[96];
    snprintf(want, sizeof want, "Grid_AddObjToCellsInRect:%08x:115,-30,127,30", edge);
    EXPECT_NE(trace.find(want), std::string::npos) << trace;
    snprintf(want, sizeof want, "Grid_AddObjToCellsInRect:%08x:", GamePtr<void>::toAddr(&race->lines[6]));
    EXPECT_EQ(trace.find(want), std::string::npos) << trace;
    // The second set's late entry was loaded and given back at once.
    EXPECT_EQ(count(layout.lateOnly), 0);
    EXPECT_EQ(count(layout.spawnList), 1);
    EXPECT_EQ(count(layout.spawnPoints), 1);
    EXPECT_TRUE(gTrackDisplay.header) << "the display list was relocated";
    EXPECT_NE(trace.find("Track_RelocateDisplayList"), std::string::npos);
    EXPECT_NE(trace.find("Race_LoadCarResources AiDriver_LoadAll"), std::string::npos);
    auto* particles = static_cast<ParticleObject*>(gParticleObject.get());
    ASSERT_TRUE(particles) << "the race's particle object";
    EXPECT_EQ(particles->header.type, kObjTypeParticles);
}

TEST_F(TrackLoad, AnArenaLoadsItsRaceDefinition) {
    placeTrack(0);
    load(0);
    EXPECT_EQ(race->arena, 1);
    EXPECT_FALSE(race->nodes);
    RaceDef* def = race->raceDef;
    ASSERT_TRUE(def);
    EXPECT_EQ(def->header.type, 8);
    EXPECT_EQ(def->circleCount, 2);
    ASSERT_TRUE(def->circles);
    // Circle 1's x, still in the cart's order (its users convert as they read).
    u32 x = Port_Rd32(static_cast<u8*>(static_cast<void*>(def->circles)) + 16);
    f32 fx;
    std::memcpy(&fx, &x, 4);
    EXPECT_EQ(fx, 10.0f);
    EXPECT_EQ(def->pairCount, 2);
    PairEntry* pairs = def->pairs;
    EXPECT_EQ(pairs[0].key, 3);
    EXPECT_EQ(pairs[1].key, 2);
    EXPECT_TRUE(pairs[0].res);
    EXPECT_TRUE(pairs[1].res);
    const s32* extra = def->extra;
    EXPECT_EQ(extra[0], 1);
    EXPECT_EQ(extra[3], 4);
}

TEST_F(TrackLoad, FreeingReleasesEachEntryOnceAndThreeCyclesRestoreTheHeap) {
    for (s32 track : {4, 0}) {
        SetUp();
        placeTrack(track);
        u32 before = HeapFree();
        for (s32 cycle = 0; cycle < 3; cycle++) {
            CallTrace_Clear();
            load(u32(track));
            endScene();
            EXPECT_EQ(HeapFree(), before) << "track " << track << " cycle " << cycle;
            EXPECT_FALSE(race->trackRoot);
            EXPECT_FALSE(race->lines);
            if (track == 0) EXPECT_FALSE(race->raceDef);
            else EXPECT_FALSE(race->nodes);
            for (s32 t = 0; t < 3; t++) EXPECT_EQ(count(layout.textures[t]), 0) << t;
        }
        std::string trace = CallTrace_Text();
        EXPECT_NE(trace.find("Track_FreeProps"), std::string::npos) << trace;
        TearDown();
    }
}

TEST_F(TrackLoad, ASegmentResourceOf240BytesIsTenSegments) {
    placeTrack(4, [](std::vector<CartResource>* rows, CartTrackLayout* L) {
        // A row right after the segments' first 240 bytes ends them there.
        for (size_t i = 0; i < rows->size(); i++)
            if ((*rows)[i].id == L->segs) rows->insert(rows->begin() + s32(i) + 1, {L->segs + 100, (*rows)[i].offset + 240, 0, 0, 0});
    });
    s32 n = 0;
    OnGame([&] {
        Track_LoadNodeSegs(layout.segs);
        n = race->nodeCount;
    });
    EXPECT_EQ(n, 10);
}

TEST_F(TrackLoad, BranchesPointingOutsideAreDropped) {
    placeTrack(4);
    // Branch 1 now claims segments 35 to 44: past the 40 loaded.
    OnGame([&] { Res_Get(layout.branches); });   // the branches first: nothing to check yet
    PathBranch* b = race->branches;
    b[1].count = 10;
    LogCapture log;
    OnGame([&] { Res_Get(layout.segs); });
    std::string text = log.text();
    EXPECT_EQ(race->branchCount, 1);
    EXPECT_EQ(race->nodeCount, 37);
    EXPECT_EQ(CountOf(text, "track: path branch 1 points outside the 40 segments; dropped"), 1u) << text;
}

TEST_F(TrackLoad, WallLinesListingMoreEdgesThanTheirResourcesAreCut) {
    // Wall 0's resource holds three edges: a count of 3 stands, 4 is cut to
    // 3, and a negative count is none.
    struct Row {
        s32 listed, kept;
        bool logged;
    } rows[] = {{3, 3, false}, {4, 3, true}, {-1, 0, false}};
    for (const Row& r : rows) {
        SetUp();
        static s32 listed;
        listed = r.listed;
        placeTrack(0, [](std::vector<CartResource>* rows, CartTrackLayout* L) {
            for (const CartResource& row : *rows)
                if (row.id == L->pairs) Cart_PutResource32(TestCartImage(), row.offset, u32(listed));
        });
        LogCapture log;
        load(0);
        std::string text = log.text();
        RaceDef* def = race->raceDef;
        ASSERT_TRUE(def);
        SCOPED_TRACE(r.listed);
        EXPECT_EQ(def->pairs[0].key, r.kept);
        EXPECT_EQ(def->pairs[1].key, 2);
        EXPECT_EQ(CountOf(text, "track: wall line 0 lists 4 edges, its resource holds 3"), r.logged ? 1u : 0u) << text;
        endScene();
    }
}

TEST_F(TrackLoad, TheArenasThreeEdgeWallTurnsADriversAimPastItsEnd) {
    PlantMathTables();
    PlantBEDouble(GameAddr::kAngleEpsilon, 1e-4);
    PlantBEDouble(GameAddr::kAngleScale, 57.29577951308232);
    placeTrack(0);
    load(0);
    // Two cars on the road either side of the wall across it at -z; the aim,
    // the target's position, lies past the wall's middle edge.
    Car* car = RaceAddCar(race, 0);
    Car* target = RaceAddCar(race, 1);
    AiController* ai = nullptr;
    OnGame([&] { ai = static_cast<AiController*>(Mem_Alloc(sizeof(AiController))); });
    std::memset(ai, 0, sizeof *ai);
    car->driver = ai;
    car->rb.body.prev.rot[0] = {1, 0, 0};
    car->rb.body.state.pos = {-10, 0, -90};
    target->rb.body.state.pos = {10, 0, -90};
    ai->target = target;
    ai->aim = {10, 0, -90};
    OnGame([&] { Ai_ConstrainTarget(car); });
    // Both wall ends lie 21.8 degrees off the line: the second, at -94,
    // is taken; the aim is 5 beyond it, square to the view of it.
    const f32 k = 5 / std::sqrt(11600.0f);
    EXPECT_NEAR(ai->aim.x, -40 * k, 1e-3);
    EXPECT_NEAR(ai->aim.z, -94 - 100 * k, 1e-3);
    EXPECT_EQ(ai->aim.y, 0.0f);
    EXPECT_EQ(ai->aimSide, 1.0f);
    endScene();
}

TEST_F(TrackLoad, LinesBeforeTheTrackDataAreNotGridded) {
    placeTrack(4);
    OnGame([&] { Res_Get(layout.lines); });
    EXPECT_EQ(race->lineCount, 8);
    EXPECT_EQ(CountOf(CallTrace_Text(), "Grid_AddObjToCellsInRect"), 0u);
}

TEST_F(TrackLoad, TextureEntriesOutsideTheBlockAreRefused) {
    placeTrack(4);
    // The entries' pointer now names the track data's end: two entries of
    // 64 bytes cannot lie there.
    u32 size = 0;
    OnGame([&] { size = Res_GetSize(layout.data); });
    u32 past = layout.dataOffset + size - 64;
    ASSERT_EQ(Cart_PutResource32(TestCartImage(), layout.dataOffset + 40, past), 0);
    LogCapture log;
    load(4);
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "track: the 2 texture entries lie outside the track data; no textures"), 1u) << text;
    EXPECT_EQ(mesh()->textureCount, 0);
    for (s32 t = 0; t < 3; t++) EXPECT_EQ(count(layout.textures[t]), 0) << t;
    ASSERT_TRUE(mesh()->coarseCells);   // the rest of the track stands
    endScene();
}

TEST_F(TrackLoad, ARefusedMeshHasNoCells) {
    placeTrack(4);
    // The face grid's span table pointer now lies past the block.
    ASSERT_EQ(Cart_PutResource32(TestCartImage(), layout.dataOffset + 0x54, 0x7FFFFFF0), 0);
    LogCapture log;
    load(4);
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "track: collision mesh refused"), 1u) << text;
    EXPECT_FALSE(mesh()->coarseCells);
    EXPECT_FALSE(Track_GetMesh());
    EXPECT_EQ(CountOf(CallTrace_Text(), "Grid_AddObjToCellsInRect"), 0u);
    EXPECT_EQ(race->nodeCount, 32);   // the path still loads
    endScene();
}
TEST_F(TrackLoad, ARecordOf336BytesNeverTakesMore) {
    // Records over the first bytes of the segment resource, each ended by a
    // row of its own length.
    struct Row {
        u32 size, copied;
    } rows[] = {{100, 100}, {335, 335}, {336, 336}, {337, 336}, {800, 336}};
    for (const Row& r : rows) {
        SetUp();
        static u32 sSize;
        sSize = r.size;
        placeTrack(4, [](std::vector<CartResource>* rows, CartTrackLayout* L) {
            u32 at = 0;
            for (const CartResource& c : *rows)
                if (c.id == L->segs) at = c.offset;
            rows->push_back({777, at, at, GameAddr::Res_LoadRecord336, GameAddr::Res_FreeLoaded});
            rows->push_back({778, at + sSize, 0, 0, 0});
        });
        u8* rec = nullptr;
        OnGame([&] { rec = static_cast<u8*>(Res_LoadRecord336(777)); });
        ASSERT_TRUE(rec) << r.size;
        u32 first = Port_Rd32(rec);
        f32 x;
        std::memcpy(&x, &first, 4);
        EXPECT_EQ(x, 81.0f) << r.size;   // segment 0's first edge point
        // Past the copied bytes the record is zero.
        if (r.copied < 336) {
            EXPECT_EQ(rec[r.copied], 0) << r.size;
            EXPECT_EQ(rec[335], 0) << r.size;
        } else {
            EXPECT_NE(Port_Rd32(rec + 332), 0u) << r.size;
        }
    }
}
// The ELF form of a track's display list: the object the entry names is read
// from the archive, linked in place (its own pointers against its base, every
// undefined symbol to the shared render set-up) and its header found by the
// entry's symbol; an object without that symbol is refused and handed back.
TEST_F(TrackLoad, TheElfDisplayListLinksInPlaceAndUndefinedSymbolsReachTheRenderSetUp) {
    placeTrack(4);
    PlantBEBytes(GameAddr::gZipEndSignature, "PK\5\6", 4);
    PlantBEBytes(GameAddr::gZipCrcFormat, "%08X", 5);
    PlantBEBytes(GameAddr::gZipArchiveName, "DATA.ZIP", 9);
    PlantBEBytes(GameAddr::gElfSymtabName, ".symtab", 8);
    PlantBEBytes(GameAddr::gElfStrtabName, ".strtab", 8);
    PlantBEBytes(GameAddr::gElfDataName, ".data", 6);
    PlantBEBytes(GameAddr::gElfRelName, ".rel.data", 10);
    // .data: the header {-, list, 2 commands, no vertices, 0}, then the list:
    // a call of the shared set-up (an undefined symbol) and the end.
    ElfObject o = BuildElf({0, 20, 2, 0, 0, 0xDE000000, 0, 0xDF000000, 0}, {},
                           {{"trackdl", 0, 1}, {"shared_setup", 0, 0}}, {{4, 1, 2}, {24, 2, 2}});
    Bytes zip = BuildZip({{"tracks/dl.o", o.bytes, true}}, "", kRomArchiveEnd - kRomArchiveStart);
    ASSERT_EQ(Cart_Put(TestCartImage(), kRomArchiveStart, zip.data(), u32(zip.size())), 0);
    struct Case {
        const char* symbol;
        bool loads;
    };
    for (const Case& c : {Case{"trackdl", true}, Case{"no_such_root", false}}) {
        SCOPED_TRACE(c.symbol);
        CallTrace_Clear();
        LogCapture log;
        void* got = nullptr;
        u8* names = nullptr;
        OnGame([&] {
            names = static_cast<u8*>(Mem_Alloc(32));
            PlantBEBytes(GamePtr<u8>::toAddr(names), "DL.O", 5);
            PlantBEBytes(GamePtr<u8>::toAddr(names) + 8, c.symbol, u32(strlen(c.symbol) + 1));
            ResType* row = Res_Find(layout.displayList);
            Port_Wr32(&row->offset, GamePtr<u8>::toAddr(names));
            Port_Wr32(&row->root, GamePtr<u8>::toAddr(names) + 8);
            got = TrackDl_LoadOverlay(layout.displayList);
        });
        std::string text = log.text();
        if (c.loads) {
            EXPECT_EQ(got, nullptr) << text;
            u32 header = Port_Rd32(&gTrackDisplay.header);
            ASSERT_NE(header, 0u) << text;
            EXPECT_NE(Port_Rd32(&gTrackDisplay.block), 0u) << "the object stays loaded with the display";
            const u8* h = reinterpret_cast<const u8*>(uintptr_t(header));
            EXPECT_EQ(Port_Rd32(h + 4), header + 20);  // its own pointer, linked
            EXPECT_EQ(Port_Rd32(h + 12), 0u);          // no vertices stays none
            // The absolute call of the shared set-up (0x8008F8C0) is kept.
            EXPECT_EQ(Port_Rd32(h + 24), u32(GameAddr::gRenderSetupDl));
            OnGame([] { Obj_FreeResources(&gTrackDisplay); });
        } else {
            EXPECT_NE(got, nullptr);
            EXPECT_NE(text.find("track: track object DL.O has no symbol no_such_root"), std::string::npos) << text;
            EXPECT_FALSE(gTrackDisplay.header);
            OnGame([&] { Mem_Free(got); });
        }
        OnGame([&] { Mem_Free(names); });
    }
    Bytes zero(zip.size());
    Cart_Put(TestCartImage(), kRomArchiveStart, zero.data(), u32(zero.size()));
}

// A track put into the asset archive (its collision mesh deflated, its
// display list stored, each an ELF data object) loads through the overlay
// loaders as the blob's form does: the record is the mesh object's root, its
// pointers linked to the object's own arrays, the list's header its
// object's root with the call of the shared set-up linked to it.
TEST_F(TrackLoad, AnArchivedTrackLoadsItsMeshAndListFromTheirObjects) {
    CartArchive archive;
    std::vector<CartResource> rows;
    CartTrackOptions options;
    options.archive = &archive;
    ASSERT_EQ(Cart_PutTrack(TestCartImage(), 4, kBlobArea, &rows, &layout, options), 0);
    ASSERT_TRUE(layout.archived);
    ASSERT_EQ(archive.members.size(), 2u);
    ASSERT_EQ(Cart_PutArchive(TestCartImage(), archive), 0);
    rows.push_back({9999, layout.end, 0, 0, 0});
    ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
    PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
    PlantFromCart(archive.namesAt, u32(archive.names.size()));
    for (u32 at : {GameAddr::gZipEndSignature, GameAddr::gZipArchiveName, GameAddr::gZipCrcFormat,
                   GameAddr::gElfSymtabName, GameAddr::gElfStrtabName, GameAddr::gElfDataName, GameAddr::gElfRelName})
        PlantFromCart(at, 16);
    OnGame([] { Res_ComputeSizes(); });
    LogCapture log;
    EXPECT_EQ(load(4), 0);
    const std::string text = log.text();
    EXPECT_EQ(text.find("track: "), std::string::npos) << text;
    TrackRoot* root = race->trackRoot;
    ASSERT_TRUE(root) << text;
    const u32 obj = GamePtr<void>::toAddr(root->block), rec = GamePtr<void>::toAddr(root->data);
    // The record is the object's .data (8-aligned after the 0x34-byte header).
    EXPECT_EQ(rec, obj + 0x38);
    TrackCollisionMesh* m = mesh();
    EXPECT_EQ(Track_GetMesh(), m);
    EXPECT_EQ(m->faces.addr, rec + Mesh_Build(Mesh_Loop(), 0).facesOffset);
    ASSERT_TRUE(m->coarseCells);
    EXPECT_NE(m->textures[0].id, layout.textures[0]);  // the texture entries, found through their linked pointer
    const u32 header = Port_Rd32(&gTrackDisplay.header);
    ASSERT_NE(header, 0u) << text;
    const u32 dlObj = Port_Rd32(&gTrackDisplay.block);
    EXPECT_EQ(header, dlObj + 0x38);
    const u8* h = reinterpret_cast<const u8*>(uintptr_t(header));
    EXPECT_EQ(Port_Rd32(h + 4), header + 24);
    EXPECT_EQ(Port_Rd32(h + 8), u32(layout.dlCommands));
    EXPECT_EQ(Port_Rd32(h + 24), 0xDE000000u);
    EXPECT_EQ(Port_Rd32(h + 28), u32(GameAddr::gRenderSetupDl));
    endScene();
    std::vector<u8> zero(kRomArchiveEnd - kRomArchiveStart);
    Cart_Put(TestCartImage(), kRomArchiveStart, zero.data(), u32(zero.size()));
}

// A track object the archive does not hold, or an entry whose names do not
// end in RAM, loads nothing and leaves the race without a root.
TEST_F(TrackLoad, AnElfTrackTheArchiveLacksOrWithoutNamesLoadsNothing) {
    placeTrack(4);
    PlantBEBytes(GameAddr::gZipEndSignature, "PK\5\6", 4);
    PlantBEBytes(GameAddr::gZipArchiveName, "DATA.ZIP", 9);
    for (bool named : {true, false}) {
        SCOPED_TRACE(named);
        LogCapture log;
        void* got = reinterpret_cast<void*>(1);
        OnGame([&] {
            u8* names = static_cast<u8*>(Mem_Alloc(32));
            PlantBEBytes(GamePtr<u8>::toAddr(names), "GONE.O", 7);
            PlantBEBytes(GamePtr<u8>::toAddr(names) + 8, "root", 5);
            ResType* row = Res_Find(layout.data);
            Port_Wr32(&row->offset, named ? GamePtr<u8>::toAddr(names) : 0x90000000u);
            Port_Wr32(&row->root, GamePtr<u8>::toAddr(names) + 8);
            got = Track_LoadOverlay(layout.data);
            Mem_Free(names);
        });
        std::string text = log.text();
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(race->trackRoot.get(), nullptr);
        EXPECT_NE(text.find(named ? "track: track object GONE.O of resource" : "has no file or symbol name"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
