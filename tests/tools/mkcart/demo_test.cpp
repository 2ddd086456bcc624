// The demo cart: the whole synthetic game built from every builder, each
// piece found where the game reads it, no piece overwriting another's bytes,
// the same bytes on every build.
#include "tools/mkcart/demo.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/player_input.h"
#include "game/frontend/car_select.h"
#include "game/race/modes.h"
#include "game/race/props.h"
#include "game/race/track_object.h"
#include "game/scene/particles.h"
#include "game/scene/weather.h"
#include "game/vehicle/car.h"
#include "game_addr.h"
#include "port/src/ram.h"
#include "src/res.h"
#include "src/romfile/romfile.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/cart_weather.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/track.h"

namespace {

u32 Be32(const Cart& c, u32 offset) {
    const u8* b = c.bytes.data() + offset;
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}
u32 Data32(const Cart& c, u32 addr) { return Be32(c, Cart_DataOffset(addr)); }

struct Row {
    s32 id;
    u32 offset, create;
    u32 size;  // as the game counts it at the load: to the next row in the blob
};
std::vector<Row> Rows(const Cart& c) {
    std::vector<Row> rows;
    const u32 n = Data32(c, GameAddr::gNumResTypes);
    for (u32 i = 0; i < n; i++) {
        const u32 at = GameAddr::gResTypes + i * u32(sizeof(ResType));
        rows.push_back({s32(Data32(c, at + offsetof(ResType, id))), Data32(c, at + offsetof(ResType, offset)),
                        Data32(c, at + offsetof(ResType, create)), 0});
    }
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i].offset >= kResBlobSize) continue;  // a file row
        u32 end = kResBlobSize;
        for (size_t j = i + 1; j < rows.size(); j++)
            if (rows[j].offset < kResBlobSize) {
                end = rows[j].offset;
                break;
            }
        rows[i].size = end >= rows[i].offset ? end - rows[i].offset : 0;
    }
    return rows;
}
const Row* Find(const std::vector<Row>& rows, s32 id) {
    for (const Row& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

// The data-segment string at addr.
std::string DataString(const Cart& c, u32 addr) {
    return reinterpret_cast<const char*>(c.bytes.data() + Cart_DataOffset(addr));
}
u32 Le(const u8* b, int n) {
    u32 v = 0;
    for (int i = n; i-- > 0;) v = v << 8 | b[i];
    return v;
}
// The .data section of the archive's object whose base name is `file`, as
// the game's readers find it (zlib inflating a deflated member); empty when
// the archive has none.
std::vector<u8> ArchivedData(const Cart& c, const std::string& file) {
    const u8* arc = c.bytes.data() + kRomArchiveStart;
    const u32 size = kRomArchiveEnd - kRomArchiveStart;
    const u8* end = arc + size - 22;
    if (Le(end, 4) != 0x06054B50) return {};
    for (u32 pos = Le(end + 16, 4), i = 0; i < Le(end + 10, 2); i++) {
        const u8* h = arc + pos;
        const u32 nl = Le(h + 28, 2);
        const std::string path(reinterpret_cast<const char*>(h + 46), nl);
        pos += 46 + nl + Le(h + 30, 2) + Le(h + 32, 2);
        if (path.substr(path.rfind('/') + 1) != file) continue;
        const u8* local = arc + Le(h + 42, 4);
        const u8* packed = local + 30 + Le(local + 26, 2) + Le(local + 28, 2);
        std::vector<u8> obj(Le(h + 24, 4));
        if (Le(h + 10, 2) == 8) {
            z_stream z{};
            inflateInit2(&z, -15);
            z.next_in = const_cast<u8*>(packed), z.avail_in = Le(h + 20, 4);
            z.next_out = obj.data(), z.avail_out = uInt(obj.size());
            const int r = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (r != Z_STREAM_END) return {};
        } else {
            std::copy(packed, packed + obj.size(), obj.begin());
        }
        auto be = [&](u32 at, int n) {
            u32 v = 0;
            for (int k = 0; k < n; k++) v = v << 8 | obj[at + u32(k)];
            return v;
        };
        const u32 shoff = be(0x20, 4), names = shoff + 0x28 * be(0x32, 2);
        for (u32 k = 0; k < be(0x30, 2); k++) {
            const u32 sh = shoff + 0x28 * k;
            const char* n = reinterpret_cast<const char*>(obj.data() + be(names + 0x10, 4) + be(sh, 4));
            if (std::string(n) == ".data")
                return std::vector<u8>(obj.begin() + be(sh + 0x10, 4), obj.begin() + be(sh + 0x10, 4) + be(sh + 0x14, 4));
        }
    }
    return {};
}
const Cart& Demo() {
    static Cart cart = [] {
        Cart c;
        Cart_Init(&c);
        EXPECT_EQ(Cart_PutDemo(&c), 0);
        return c;
    }();
    return cart;
}

TEST(DemoCart, TwoBuildsAndTheToolWriteTheSameBytes) {
    Cart again;
    Cart_Init(&again);
    ASSERT_EQ(Cart_PutDemo(&again), 0);
    EXPECT_TRUE(again.bytes == Demo().bytes);
    // The cart the build made with mkcart --demo is the library's.
    const std::string file = ReadFile(GMOR_DEMO_CART);
    ASSERT_EQ(file.size(), Demo().bytes.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), Demo().bytes.begin(),
                           [](char a, u8 b) { return u8(a) == b; }));
}

// Each piece is written on top of the pieces before it: a byte it changes
// must be one no earlier piece changed. The resource table alone is shared:
// the sound's one-row table stands until the front end writes the whole one.
TEST(DemoCart, NoPieceOverwritesAnotherPiecesBytes) {
    Cart cart;
    Cart_Init(&cart);
    CartDemoBuild build;
    const auto& pieces = Cart_DemoPieces();
    std::vector<s8> owner(cart.bytes.size(), -1);
    const u32 tableFrom = Cart_DataOffset(GameAddr::gResTypes), tableTo = Cart_DataOffset(GameAddr::gNumResTypes) + 4;
    for (size_t p = 0; p < pieces.size(); p++) {
        std::vector<u8> before = cart.bytes;
        ASSERT_EQ(pieces[p].put(&cart, &build), 0) << pieces[p].name << " does not fit";
        std::string clashes;
        int shown = 0;
        for (size_t i = 0; i < cart.bytes.size(); i++) {
            if (cart.bytes[i] == before[i]) continue;
            if (owner[i] >= 0 && !(i >= tableFrom && i < tableTo) && shown++ < 4) {
                char line[160];
                snprintf(line, sizeof line, "  cart 0x%06zX: %s wrote %02X over %s's %02X\n", i, pieces[p].name,
                         cart.bytes[i], pieces[size_t(owner[i])].name, before[i]);
                clashes += line;
            }
            owner[i] = s8(p);
        }
        EXPECT_TRUE(clashes.empty()) << clashes;
    }
    EXPECT_TRUE(cart.bytes == Demo().bytes);
}

// The pieces where the game reads them: the resource rows of every builder,
// the screen modes' and object types' handlers the game's own.
TEST(DemoCart, EveryPieceLiesWhereTheGameReadsIt) {
    const Cart& c = Demo();
    const std::vector<Row> rows = Rows(c);
    struct Want {
        const char* what;
        s32 id;
    } kWant[] = {
        {"the start-up layout", kCartStartupLayoutA}, {"the title layout", kCartTitleLayoutA},
        {"the HUD's texts", kCartHudTexts},          {"the car select's background", 71111},
        {"car type 0's body", 32000},                {"car type 23's body", 32000 + kCartDemoCarTypes - 1},
        {"car type 0's stats", 31000},               {"car type 23's stats", 31000 + kCartDemoCarTypes - 1},
        {"the first driver profile", 20001},         {"the last driver profile", 20012},
        {"the music", s32(kCartSoundMusicRes)},
        {"the name entry's letter wheel", 60220},
    };
    for (const Want& w : kWant) EXPECT_NE(Find(rows, w.id), nullptr) << w.what << " (" << w.id << ")";
    // One row per id: the game loads the first row of an id, so a second
    // builder's resource of the same id would never be seen.
    for (size_t i = 0; i < rows.size(); i++)
        for (size_t j = i + 1; rows[i].id >= 0 && j < rows.size(); j++)
            EXPECT_NE(rows[i].id, rows[j].id) << "rows " << i << " and " << j;
    // Blob order: a row's bytes run to the next blob row's offset. A file
    // row names an object of the archive, loaded by a track loader of its
    // kind: the archived tracks' meshes and display lists, and nothing else.
    const Row* last = nullptr;
    std::vector<std::string> files;
    for (const Row& r : rows) {
        if (r.offset >= kResBlobSize) {
            EXPECT_NE(Cart_DataOffset(r.offset), 0u) << r.id;
            const std::string file = DataString(c, r.offset);
            EXPECT_FALSE(ArchivedData(c, file).empty()) << file;
            EXPECT_TRUE(r.create == GameAddr::Track_LoadOverlay || r.create == GameAddr::TrackDl_LoadOverlay) << file;
            files.push_back(file);
            continue;
        }
        if (last) EXPECT_LE(last->offset, r.offset) << "id " << r.id;
        last = &r;
    }
    std::vector<std::string> archived;
    for (s32 t : kCartDemoArchivedTracks)
        for (bool dl : {false, true}) archived.push_back(Cart_TrackObjectFile(t, dl));
    EXPECT_EQ(files, archived);
    ASSERT_NE(Find(rows, 31000), nullptr);
    EXPECT_EQ(Find(rows, 31000)->offset, kCartDemoStatsAt);
    EXPECT_EQ(Find(rows, 20001)->offset, kCartDemoDriversAt);

    // Mode rows at the table the boot data names: every mode the game goes
    // through on the way from power-on to the results has an enter handler.
    const u32 modes = Data32(c, GameAddr::gModeHandlers);
    for (u32 mode : {23u, 24u, 26u, 28u, 29u, 34u, 37u, 38u, 39u})
        EXPECT_NE(Data32(c, modes + 36 * mode + 4 * 8), 0u) << "mode " << mode;
    // The car type is drawn by the game's car drawing, not a test's.
    const u32 types = Data32(c, GameAddr::gTypeHandlerCount);
    bool car = false;
    for (u32 i = 0; i < types; i++) {
        const u32 at = GameAddr::gTypeHandlers + 20 * i;
        if ((Data32(c, at) >> 16) == 3) car = Data32(c, at + 16) == GameAddr::Car_Draw;
    }
    EXPECT_TRUE(car) << "type 3 is drawn by Car_Draw";
    // The circuit's field and laps as the car stats write them.
    EXPECT_EQ(Data32(c, GameAddr::kFieldSizePerTrack + 4 * kCartDemoCircuit), u32(kCartDemoCircuitField));
    EXPECT_EQ(Data32(c, GameAddr::gLapsPerTrack + 4 * kCartDemoCircuit), u32(kCartDemoCircuitLaps));
}

// The front end's tables whole, each at its own bytes: the names of all 24
// car ids, the intro rows of all 12 tracks, the 26 letters A to Z, and the
// text elements of the result lines and the lap times (one table of row
// elements read at two offsets: line l is row l, lap i row 2 + i).
TEST(DemoCart, TheFrontEndsTablesHoldEveryRowOfTheirOwn) {
    const Cart& c = Demo();
    auto text = [&](u32 addr) { return std::string(reinterpret_cast<const char*>(&c.bytes[Cart_DataOffset(addr)])); };
    for (u32 k = 0; k < 24; k++) {
        char a[8], b[8];
        snprintf(a, sizeof a, "CAR%02u", k);
        snprintf(b, sizeof b, "MK%c", char('A' + k % 12));
        EXPECT_EQ(text(GameAddr::gCarNames + 22 * k), a) << "car " << k;
        EXPECT_EQ(text(GameAddr::gCarNames + 22 * k + 11), b) << "car " << k;
    }
    const f32 flyBy[9] = {-60, 30, 0, 0, 20, 0, 10, -5, 0};
    for (u32 t = 0; t < 12; t++)
        for (u32 i = 0; i < 9; i++) {
            u32 bits = Data32(c, GameAddr::gTrackIntro + 44 * t + 8 + 4 * i);
            f32 v;
            memcpy(&v, &bits, 4);
            EXPECT_EQ(v, flyBy[i]) << "track " << t << " value " << i;
        }
    for (u32 i = 0; i < 26; i++)
        EXPECT_EQ(c.bytes[Cart_DataOffset(GameAddr::gLetterTable + 6 * i)], u8('A' + i)) << "letter " << i;
    for (u32 l = 0; l < 6; l++) EXPECT_EQ(Data32(c, GameAddr::gResultNameIds + 4 * l), 378 + l) << "line " << l;
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(Data32(c, GameAddr::kLapTimeElemIds + 4 * i), 380 + i) << "lap " << i;
}

// Every text element of every screen shows a text the cart holds: the UI
// text table pairs each element once, within its room, and in the cart's
// bytes; the pause items' texts lie where their pairs point.
TEST(DemoCart, TheUiTextTablePairsEveryElementOnceWithinItsRoom) {
    const Cart& c = Demo();
    const std::vector<CartUiTextPair> pairs = Cart_UiTextPairs();
    ASSERT_LE(pairs.size(), kCartUiTextPairs);
    for (size_t i = 0; i < pairs.size(); i++) {
        EXPECT_EQ(s32(Data32(c, GameAddr::kUiTextTable + 8 * u32(i))), pairs[i].id) << "pair " << i;
        EXPECT_EQ(Data32(c, GameAddr::kUiTextTable + 8 * u32(i) + 4), pairs[i].text) << "pair " << i;
        for (size_t j = 0; j < i; j++) EXPECT_NE(pairs[j].id, pairs[i].id) << "pairs " << j << " and " << i;
    }
    // The rest of the room is empty: a lookup there finds nothing.
    for (u32 i = u32(pairs.size()); i < kCartUiTextPairs; i++) EXPECT_EQ(Data32(c, GameAddr::kUiTextTable + 8 * i), 0u) << i;
    auto text = [&](u32 addr) { return std::string(reinterpret_cast<const char*>(&c.bytes[Cart_DataOffset(addr)])); };
    for (s32 item = 0; item < 4; item++) {
        const CartUiTextPair* pair = nullptr;
        for (const CartUiTextPair& p : pairs)
            if (p.id == kCartPauseItemIds[item]) pair = &p;
        ASSERT_NE(pair, nullptr) << "pause item " << item;
        EXPECT_EQ(text(pair->text), Cart_PauseItemText(item)) << "pause item " << item;
        EXPECT_EQ(Data32(c, GameAddr::gPauseItemIds + 4 * u32(item)), u32(kCartPauseItemIds[item]));
    }
}

// The Controller Pak screens print their lines from fixed addresses: each
// text lies there in the cart and ends before the next one starts.
TEST(DemoCart, ThePakScreensLinesLieAtTheirAddressesEachInItsRoom) {
    const Cart& c = Demo();
    const std::vector<CartFrontEndText>& texts = Cart_PakScreenTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, nullptr) << "the last line's room is closed by the next value";
    for (size_t i = 0; i + 1 < texts.size(); i++) {
        ASSERT_NE(texts[i].text, nullptr) << i;
        const u32 room = texts[i + 1].addr - texts[i].addr;
        EXPECT_LT(strlen(texts[i].text), room) << std::hex << texts[i].addr;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.bytes[Cart_DataOffset(texts[i].addr)])), texts[i].text)
            << std::hex << texts[i].addr;
    }
}

// Every picture of every front-end screen names a texture record and texels
// the cart holds, texels enough for the record's width and height: a picture
// whose texels are missing draws nothing, and the start-up logos' wipes copy
// their pictures' texels by resource number.
TEST(DemoCart, EveryFrontEndPictureNamesTexelsTheCartHolds) {
    const Cart& c = Demo();
    const std::vector<Row> rows = Rows(c);
    auto be = [&](const Row& r, u32 at) { return Be32(c, kResBlobRom + r.offset + at); };
    constexpr u32 kElemBytes = 72, kTexBytes = 28;
    for (const CartFrontEndScreen& s : Cart_FrontEndScreens()) {
        const Row* layout = Find(rows, s.layoutA);
        ASSERT_NE(layout, nullptr) << s.name;
        ASSERT_EQ(layout->size % kElemBytes, 0u) << s.name;
        ASSERT_GT(layout->size, 0u) << s.name;
        EXPECT_EQ(be(*layout, 0) >> 16, 1010u) << s.name;
        for (u32 e = 0; e < layout->size / kElemBytes; e++) {
            const s32 id = s32(be(*layout, e * kElemBytes + 0x04));
            const s32 texId = s32(be(*layout, e * kElemBytes + 0x14)), recordId = s32(be(*layout, e * kElemBytes + 0x18));
            const Row* record = Find(rows, recordId);
            const Row* texels = Find(rows, texId);
            ASSERT_NE(record, nullptr) << s.name << " picture " << id << " record " << recordId;
            ASSERT_NE(texels, nullptr) << s.name << " picture " << id << " texels " << texId;
            ASSERT_GE(record->size, kTexBytes) << s.name << " picture " << id;
            EXPECT_EQ(s32(be(*record, 0x08)), texId) << s.name << " picture " << id;
            const u32 w = be(*record, 0x0C), h = be(*record, 0x10), siz = be(*record, 0x18);
            // 16-bit texels, or 32-bit ones (the main menu's wide picture).
            EXPECT_TRUE(siz == 2u || siz == 3u) << s.name << " picture " << id << " size " << siz;
            const u32 bytes = siz == 3u ? 4 : 2;
            EXPECT_GE(texels->size, w * h * bytes) << s.name << " picture " << id << " (" << w << " x " << h << ")";
        }
    }
}

// Every kind of object the race, the scene and the front end put on the
// object list finds its type row among the rows the count takes in, and
// once (the game takes a kind's first row): a kind without one is neither
// updated nor drawn. The particle object's row is the particle systems'.
TEST(DemoCart, EveryKindOfObjectTheGameListsHasOneTypeRow) {
    const Cart& c = Demo();
    const struct {
        s16 kind;
        const char* what;
    } kKinds[] = {
        {3, "car"},
        {kObjTypeAiDriver, "computer driver"},
        {kObjTypePlayerInput, "player input"},
        {kObjTypeCarPreview, "car preview"},
        {kObjTypeProp, "prop"},
        {kObjTypeTriggerProp, "trigger prop"},
        {kObjTypeBomb, "bomb"},
        {kObjTypeFlagTeam1, "team 1's flag"},
        {kObjTypeBaseTeam1, "team 1's base"},
        {kObjTypeFlagTeam0, "team 0's flag"},
        {kObjTypeBaseTeam0, "team 0's base"},
        {kObjTypeStaticProp, "static prop"},
        {kObjTypePlaced, "placed object"},
        {kObjTypeMover, "mover"},
        {kObjTypeMover2, "second mover"},
        {kObjTypeMover3, "path follower"},
        {kObjTypeBlock, "block"},
        {kObjTypePlaced2, "swinging object"},
        {kObjTypePlaced3, "turning object"},
        {kObjTypeParticles, "particles"},
    };
    const u32 count = Data32(c, GameAddr::gTypeHandlerCount);
    auto rowsOf = [&](s16 kind) {
        std::vector<u32> at;
        for (u32 i = 0; i < count; i++) {
            const u32 row = GameAddr::gTypeHandlers + 20 * i;
            if (s16(Data32(c, row) >> 16) == kind) at.push_back(row);
        }
        return at;
    };
    for (const auto& k : kKinds) EXPECT_EQ(rowsOf(k.kind).size(), 1u) << k.what << " (type " << k.kind << ")";
    const std::vector<u32> particles = rowsOf(kObjTypeParticles);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(Data32(c, particles[0] + 4), GameAddr::ObjAdd_ParticleObject);
    EXPECT_EQ(Data32(c, particles[0] + 8), GameAddr::ObjRemove_ParticleObject);
    EXPECT_EQ(Data32(c, particles[0] + 12), GameAddr::ParticleSys_Update);
    EXPECT_EQ(Data32(c, particles[0] + 16), GameAddr::ParticleSys_Draw);
}

// The race's models, each with its row: every track's sky and the
// textures the skies share, the wheel with its texture and palette, every
// car type's flying pieces; and the weather stands off, as the game starts
// it (only the rain's track turns it on, and only a track that turned it
// on frees its buffers).
TEST(DemoCart, TheRacesModelsAndWorldConstantsAreThere) {
    const Cart& c = Demo();
    const std::vector<Row> rows = Rows(c);
    const CartSceneData scene = Cart_DefaultSceneData();
    for (s32 t = 0; t < 12; t++) {
        const CartSky sky = Cart_DemoSky(t);
        EXPECT_EQ(sky.id, scene.skyIds[size_t(t)]);
        EXPECT_NE(Find(rows, sky.id), nullptr) << "track " << t << "'s sky";
        for (s32 k = 0; k < kCartSkyTextures; k++)
            EXPECT_NE(Find(rows, sky.firstTexture + k), nullptr) << "track " << t << "'s sky texture " << k;
    }
    for (s32 id : {18000, 18001, 18002}) EXPECT_NE(Find(rows, id), nullptr) << "the wheel's " << id;
    const CartCarStats stats;
    for (s32 t : {0, kCartDemoCarTypes - 1})
        EXPECT_NE(Find(rows, stats.secondModelIdBase + t), nullptr) << "car type " << t << "'s pieces";
    EXPECT_EQ(Find(rows, stats.secondModelIdBase + kCartDemoCarTypes), nullptr) << "one past the last car type";
    EXPECT_EQ(c.bytes[Cart_DataOffset(GameAddr::gWeatherOff)], 1);
}

// The wheel every car draws at its four corners: a closed tyre, each of its
// faces seen from outside (the draw culls back faces), at the car stats'
// size: every demo car type's wheel radius is the model's at the scale the
// stats draw it.
TEST(DemoCart, TheWheelIsAClosedTyreOfTheStatsSize) {
    const CartModel m = Cart_WheelModel(18000, 0, 18001, 18002);
    auto s16at = [&](size_t v, size_t k) {
        return s16(m.vertices[16 * v + 2 * k] << 8 | m.vertices[16 * v + 2 * k + 1]);
    };
    struct V {
        double x, y, z;
    };
    std::vector<V> slots(32);
    s32 triangles = 0;
    double reach = 0, halfWidth = 0;
    auto face = [&](u32 a, u32 b, u32 c) {
        const V& p = slots[a / 2];
        const V& q = slots[b / 2];
        const V& r = slots[c / 2];
        const V u{q.x - p.x, q.y - p.y, q.z - p.z}, w{r.x - p.x, r.y - p.y, r.z - p.z};
        const V n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        const V mid{(p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3, (p.z + q.z + r.z) / 3};
        EXPECT_GT(n.x * mid.x + n.y * mid.y + n.z * mid.z, 0) << "triangle " << triangles << " faces inward";
        triangles++;
    };
    for (size_t i = 0; i + 1 < m.list.size(); i += 2) {
        const u32 w0 = m.list[i], w1 = m.list[i + 1];
        if (w0 >> 24 == 0x01) {
            const u32 n = w0 >> 12 & 0xFF, end = (w0 & 0xFF) / 2, first = w1 / 16;
            for (u32 k = 0; k < n; k++) {
                const V v{double(s16at(first + k, 0)), double(s16at(first + k, 1)), double(s16at(first + k, 2))};
                slots[end - n + k] = v;
                reach = std::max(reach, std::hypot(v.x, v.y));
                halfWidth = std::max(halfWidth, std::fabs(v.z));
            }
        } else if (w0 >> 24 == 0x06) {
            face(w0 >> 16 & 0xFF, w0 >> 8 & 0xFF, w0 & 0xFF);
            face(w1 >> 16 & 0xFF, w1 >> 8 & 0xFF, w1 & 0xFF);
        }
    }
    // Two sides of six triangles, a tread of eight quads.
    EXPECT_EQ(triangles, 2 * 6 + 8 * 2);
    EXPECT_NEAR(reach, kCartWheelRadius, 0.5);
    EXPECT_NEAR(halfWidth, kCartWheelHalfWidth, 0.5);
    ASSERT_EQ(m.pairs.size(), 2u) << "the texture and its palette, which the draw loads";

    const Cart& c = Demo();
    const std::vector<Row> rows = Rows(c);
    const u32 at = offsetof(CarStats, physical);
    for (s32 t = 0; t < kCartDemoCarTypes; t++) {
        const Row* stats = Find(rows, 31000 + t);
        ASSERT_NE(stats, nullptr) << "car type " << t;
        auto f = [&](u32 off) {
            const u32 b = Be32(c, kResBlobRom + stats->offset + at + off);
            f32 v;
            memcpy(&v, &b, 4);
            return v;
        };
        const f32 radius = f(offsetof(RigidBodyParams, wheelRadius)), coef = f(offsetof(RigidBodyParams, wheelCoef));
        EXPECT_NEAR(reach * coef, radius, radius * 0.02) << "car type " << t << ": the wheel drawn at " << coef;
    }
}

// A team flag is drawn at twice a scale: on its carrier the carrier's body
// coefficient, at its base the track objects' scale. The demo gives every
// type's body the track objects' scale, so that a flag a car picks up is
// drawn the size it stood at its base.
TEST(DemoCart, AFlagIsDrawnTheSameSizeOnItsCarrierAsAtItsBase) {
    const Cart& c = Demo();
    const std::vector<Row> rows = Rows(c);
    const u32 d = Cart_DataOffset(GameAddr::kTrackObjectScale);
    u64 bits = 0;
    for (u32 i = 0; i < 8; i++) bits = bits << 8 | c.bytes[d + i];
    f64 objects;
    memcpy(&objects, &bits, 8);
    EXPECT_GT(objects, 0.0);
    for (s32 t = 0; t < kCartDemoCarTypes; t++) {
        const Row* stats = Find(rows, 31000 + t);
        ASSERT_NE(stats, nullptr) << "car type " << t;
        const u32 b = Be32(c, kResBlobRom + stats->offset + offsetof(CarStats, physical) +
                                  offsetof(RigidBodyParams, bodyCoef));
        f32 body;
        memcpy(&body, &b, 4);
        EXPECT_EQ(f64(body), f64(f32(objects))) << "car type " << t;
    }
}

// Every track drawn at the tracks' scale: its mesh holds it and its display
// list the road's points times it; circuit 4's face grid is at half, every
// other track's at 1.
TEST(DemoCart, TheTracksAreDrawnAtTheirScaleAndCircuitFourOverAFaceGridOfHalf) {
    const Cart& c = Demo();
    const std::vector<Row> rows = Rows(c);
    Cart scratch;
    Cart_Init(&scratch);
    for (s32 t = 0; t < 12; t++) {
        SCOPED_TRACE("track " + std::to_string(t));
        // The track's resource ids, from a build of its own.
        std::vector<CartResource> own;
        CartTrackLayout L{};
        ASSERT_EQ(Cart_PutTrack(&scratch, t, 0x1000, &own, &L), 0);
        const Row* data = Find(rows, L.data);
        const Row* dl = Find(rows, L.displayList);
        ASSERT_TRUE(data && dl);
        const bool scaled = t == kCartDemoCircuit;
        // A blob track's pointers are blob offsets, an archived one's
        // offsets in its object's .data.
        std::vector<u8> meshBytes(c.bytes.begin() + kResBlobRom, c.bytes.begin() + kResBlobRom + kResBlobSize);
        std::vector<u8> dlBytes = meshBytes;
        u32 mesh = data->offset, list = dl->offset;
        if (data->offset >= kResBlobSize) {
            meshBytes = ArchivedData(c, DataString(c, data->offset));
            dlBytes = ArchivedData(c, DataString(c, dl->offset));
            ASSERT_FALSE(meshBytes.empty() || dlBytes.empty());
            mesh = 0, list = 0;
        }
        auto be32 = [](const std::vector<u8>& b, u32 at) { return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3]; };
        auto f32At = [&](const std::vector<u8>& b, u32 at) {
            const u32 bits = be32(b, at);
            f32 v;
            memcpy(&v, &bits, 4);
            return v;
        };
        auto s16At = [&](const std::vector<u8>& b, u32 at) { return s16(be32(b, at) >> 16); };
        EXPECT_EQ(f32At(meshBytes, mesh + 0x10), kCartTrackScale);
        EXPECT_EQ(f32At(meshBytes, mesh + 0x34), scaled ? 0.5f : 1.0f);
        // Face 0 is a road quad, the display list's first points: its four
        // corners, or on a road of n x n cells the corners of its grid of
        // (n + 1) x (n + 1) points.
        const u32 faces = be32(meshBytes, mesh + 92), verts = be32(meshBytes, mesh + 96);
        const u32 vtx = be32(dlBytes, list + 12);
        const u32 n = u32(Cart_DemoTrackWeather(t).roadCells), side = n + 1;
        const u32 corner[4] = {0, n == 1 ? 1 : n, n == 1 ? 2 : side * n + n, n == 1 ? 3 : side * n};
        for (u32 k = 0; k < 4; k++) {
            const u32 v = verts + 16 * (be32(meshBytes, faces + 2 * k) >> 16), p = vtx + 16 * corner[k];
            const f32 scale = kCartTrackScale;
            EXPECT_EQ(s16At(dlBytes, p), s16(std::lround(f32At(meshBytes, v) * scale))) << "vertex " << k;
            EXPECT_EQ(s16At(dlBytes, p + 4), s16(std::lround(f32At(meshBytes, v + 8) * scale))) << "vertex " << k;
        }
    }
}

// The pause takes its items out of the race's draw list by id, whatever
// the elements' kinds: no map marker may carry an item's id.
TEST(DemoCart, NoMapMarkerSharesAPauseItemsId) {
    const Cart& c = Demo();
    std::vector<u32> markers;
    for (u32 j = 0; j < 4; j++) markers.push_back(Data32(c, GameAddr::kHudHumanMarkers + 4 * j));
    for (u32 k = 0; k < 11; k++) markers.push_back(Data32(c, GameAddr::kHudComputerMarkers + 4 * k));
    for (u32 id : markers)
        for (s32 item : kCartPauseItemIds) EXPECT_NE(id, u32(item)) << "marker " << id;
}

}  // namespace
