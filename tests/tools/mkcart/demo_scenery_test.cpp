// The demo cart's scenery data: the tracks' TV shots and the room their
// lists take, the cheat words, the weather, night and sun of each track,
// the lamps' glows and the road drawn in small quads for the headlights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game_addr.h"
#include "src/res.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_tv.h"
#include "tools/mkcart/cart_weather.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"

namespace {

u32 Be32(const u8* b) { return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3]; }
u32 Data32(const Cart& c, u32 addr) { return Be32(&c.bytes[Cart_DataOffset(addr)]); }
u32 Blob32(const Cart& c, u32 offset) { return Be32(&c.bytes[kResBlobRom + offset]); }
f32 DataF32(const Cart& c, u32 addr) {
    const u32 u = Data32(c, addr);
    f32 f;
    memcpy(&f, &u, 4);
    return f;
}

// ---- TV shots.

// The game's reach of a camera: a computer car farther than this from every
// view's eye drives kinematically.
constexpr f32 kReach = 200.0f;
// The demo's ring road: radii 80 to 100 round the origin, on the ground.
constexpr f32 kInner = 80.0f, kOuter = 100.0f;

f32 Dist(const std::array<f32, 3>& a, f32 x, f32 y, f32 z) {
    return std::sqrt((a[0] - x) * (a[0] - x) + (a[1] - y) * (a[1] - y) + (a[2] - z) * (a[2] - z));
}

// Wherever a car is on the road some shot's range holds it, so the director
// always has a shot to cut to; the far fixed eyes (0 and 3) stand beyond the
// reach of the ring's far side, the other fixed eyes within reach of all of
// it (to its outer edge), so that only under a far eye do cars drive
// kinematically.
TEST(DemoTvShots, EveryRoadPointIsInASHotsRangeAndOnlyTheFarEyesLeaveCarsOutOfReach) {
    for (s32 track = 0; track < 12; track++) {
        const std::vector<CartTvShot> shots = Cart_DemoTvShots(track);
        ASSERT_EQ(shots.size(), 6u) << "track " << track;
        for (const CartTvShot& s : shots) EXPECT_LT(s.hold, s.range) << "track " << track;
        for (s32 deg = 0; deg < 360; deg++)
            for (f32 r : {kInner, (kInner + kOuter) / 2, kOuter}) {
                const f32 a = f32(deg) * 3.14159265f / 180.0f, x = r * std::cos(a), z = r * std::sin(a);
                bool inRange = false;
                for (const CartTvShot& s : shots) inRange = inRange || Dist(s.centre, x, 0, z) <= s.range;
                EXPECT_TRUE(inRange) << "track " << track << ", " << deg << " degrees, radius " << r;
            }
        for (size_t k = 0; k < shots.size(); k++) {
            const CartTvShot& s = shots[k];
            if (s.kind == 1 || s.eyeRule != 0) continue;
            f32 nearest = 1e9f, farthest = 0;
            for (s32 deg = 0; deg < 360; deg++)
                for (f32 r : {kInner, kOuter}) {
                    const f32 a = f32(deg) * 3.14159265f / 180.0f;
                    const f32 d = Dist(s.eye, r * std::cos(a), 0, r * std::sin(a));
                    nearest = std::min(nearest, d), farthest = std::max(farthest, d);
                }
            const bool farEye = k == 0 || k == 3;
            if (farEye) {
                // The near side in reach (the followed car seen), the far
                // side well out of it.
                EXPECT_LT(nearest, kReach) << "track " << track << " shot " << k;
                EXPECT_GT(farthest, kReach + 50) << "track " << track << " shot " << k;
            } else {
                EXPECT_LT(farthest, kReach) << "track " << track << " shot " << k;
            }
        }
    }
}

// The lists take 8 bytes each and 76 a shot: room to the byte fits them,
// one byte less is refused. Each list names its records right after it.
TEST(DemoTvLists, TheyFitTheirRoomToTheByteAndOneByteLessIsRefused) {
    std::array<std::vector<CartTvShot>, 12> shots;
    u32 need = 0;
    for (s32 t = 0; t < 12; t++) {
        shots[size_t(t)] = t == 3 ? std::vector<CartTvShot>{} : Cart_DemoTvShots(t);
        if (!shots[size_t(t)].empty()) need += 8 + 76 * u32(shots[size_t(t)].size());
    }
    struct Case {
        u32 room;
        int rc;
    } cases[] = {{need, 0}, {need - 1, -1}};
    for (const Case& c : cases) {
        Cart cart;
        Cart_Init(&cart);
        std::array<u32, 12> lists = {};
        EXPECT_EQ(Cart_PutTvLists(&cart, kCartTvListsAt, kCartTvListsAt + c.room, shots, &lists), c.rc)
            << "room " << c.room;
        if (c.rc) continue;
        EXPECT_EQ(lists[3], 0u) << "a track without shots has no list";
        for (s32 t = 0; t < 12; t++) {
            if (t == 3) continue;
            ASSERT_GE(lists[size_t(t)], kCartTvListsAt) << "track " << t;
            EXPECT_EQ(Data32(cart, lists[size_t(t)]), 6u) << "track " << t;
            const u32 records = Data32(cart, lists[size_t(t)] + 4);
            EXPECT_EQ(records, lists[size_t(t)] + 8) << "track " << t;
            // Shot 5's centre, x then z, where the game reads it (+0x3C).
            const f32 x = DataF32(cart, records + 76 * 5 + 0x3C), z = DataF32(cart, records + 76 * 5 + 0x44);
            EXPECT_FLOAT_EQ(x, shots[size_t(t)][5].centre[0]) << "track " << t;
            EXPECT_FLOAT_EQ(z, shots[size_t(t)][5].centre[2]) << "track " << t;
        }
    }
    // The demo's own lists fit the room they are given.
    u32 demo = 0;
    for (s32 t = 0; t < 12; t++) demo += 8 + 76 * u32(Cart_DemoTvShots(t).size());
    EXPECT_LE(demo, kCartTvListsEnd - kCartTvListsAt);
}

// ---- The cheat words.

// Each word in its place, not empty (an empty word matches a pad that holds
// R before any letter: every cheat and the credits at once), in the letters
// a pad can type, and none the start of another, so that entering one sets
// only its own.
TEST(DemoCheatWords, EachIsPlantedNotEmptyInPadLettersAndNoneBeginsAnother) {
    Cart cart;
    Cart_Init(&cart);
    ASSERT_EQ(Cart_PutDemo(&cart), 0);
    const u32 at[8] = {GameAddr::kCheatWord1, GameAddr::kCheatWord2, GameAddr::kCheatWord3, GameAddr::kCheatWord4,
                       GameAddr::kCheatWord5, GameAddr::kCheatWord6, GameAddr::kCheatWord7, GameAddr::kCheatWord8};
    std::vector<std::string> words;
    for (u32 i = 0; i < 8; i++) {
        const std::string w(reinterpret_cast<const char*>(&cart.bytes[Cart_DataOffset(at[i])]));
        EXPECT_EQ(w, kCartCheatWords[i]) << "word " << i;
        EXPECT_FALSE(w.empty()) << "word " << i;
        EXPECT_EQ(w.find_first_not_of("ABRLUD"), std::string::npos) << w;
        words.push_back(w);
    }
    for (size_t i = 0; i < words.size(); i++)
        for (size_t j = 0; j < words.size(); j++)
            if (i != j) {
                EXPECT_NE(words[j].rfind(words[i], 0), 0u) << words[i] << " begins " << words[j];
            }
}

// ---- The tracks' weather, night and sun.

struct Placed {
    Cart cart;
    CartTrackLayout layout;
    std::vector<CartResource> rows;
    u32 end = 0;
    int rc = -1;
};
// Track `track` alone on a fresh cart with the demo's weather for it.
void PlaceWithWeather(s32 track, Placed* p) {
    Cart_Init(&p->cart);
    const CartTrackWeather w = Cart_DemoTrackWeather(track);
    CartTrackOptions options;
    options.loopGates = track >= 4 ? s32(kCartDemoLoopGates) : s32(kCartTrackMainLoop);
    Cart_TrackWeatherOptions(w, &options);
    if (Cart_PutTrack(&p->cart, track, 0x1000, &p->rows, &p->layout, options) != 0) return;
    const std::vector<CartResource> trackRows = p->rows;
    p->end = p->layout.end;
    p->rc = Cart_PutTrackWeather(&p->cart, w, p->layout, trackRows, &p->end, &p->rows);
    // The track's own sky after it, as the demo's skies are made.
    if (p->rc == 0) p->rc = Cart_PutSkies(&p->cart, {Cart_DemoSky(track)}, p->end, &p->rows, &p->end);
}
const CartResource* Row(const std::vector<CartResource>& rows, s32 id) {
    for (const CartResource& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}
// The list's vertex colours (RGB): how many of each.
int VerticesOf(const Placed& p, u32 rgb) {
    u32 at = kResBlobRom + p.layout.dlOffset + 24 + u32(p.layout.dlCommands) * 8;
    int n = 0;
    for (s32 v = 0; v < p.layout.dlVertices; v++, at += 16) {
        const u8* c = &p.cart.bytes[at + 12];
        n += (u32(c[0]) << 16 | u32(c[1]) << 8 | c[2]) == rgb;
    }
    return n;
}

// The storm's track 10: the mesh's lightning switch and the one sky that
// allows the flash (its header's capture byte), one storm colour all round;
// the night's tracks 2 and 11: a dark sky, no lightning, a road and walls in
// night colours only; the sun's track 6: the flare's id in the second set and
// its row loaded by the flare's loader; track 4: none of these.
TEST(DemoTrackWeather, EachTrackCarriesItsOwnSwitchesColoursAndFlare) {
    struct Case {
        s32 track;
        bool lightning, night, sun;
    } cases[] = {
        {10, true, false, false}, {2, false, true, false}, {11, false, true, false},
        {6, false, false, true},  {4, false, false, false},
    };
    for (const Case& c : cases) {
        Placed p;
        PlaceWithWeather(c.track, &p);
        ASSERT_EQ(p.rc, 0) << "track " << c.track;
        EXPECT_EQ(p.cart.bytes[kResBlobRom + p.layout.dataOffset + 1], c.lightning ? 1 : 0) << "track " << c.track;
        const CartSky demoSky = Cart_DemoSky(c.track);
        const CartResource* sky = Row(p.rows, Cart_DefaultSceneData().skyIds[size_t(c.track)]);
        ASSERT_NE(sky, nullptr) << "track " << c.track;
        EXPECT_EQ(p.cart.bytes[kResBlobRom + sky->root + 0x0C], c.lightning ? 1 : 0) << "track " << c.track;
        for (s32 piece : {0, 4, 8}) {
            const u32 texel = Cart_SkyTexel(demoSky, piece, 0, 0);
            // The storm's one colour; by night under half the day's blue.
            if (c.lightning)
                EXPECT_EQ(texel, u32(kCartDemoStormSkyRgb)) << "piece " << piece;
            else
                EXPECT_EQ((texel & 0xFF) < kCartDemoSkyBlue / 2, c.night) << "track " << c.track << " piece " << piece;
        }
        EXPECT_EQ(VerticesOf(p, kCartTrackRoadRgb) == 0, c.night) << "track " << c.track;
        EXPECT_EQ(VerticesOf(p, kCartNightRoadRgb) > 0, c.night) << "track " << c.track;
        EXPECT_EQ(VerticesOf(p, kCartNightWallRgb) > 0, c.night) << "track " << c.track;
        const CartTrackWeather w = Cart_DemoTrackWeather(c.track);
        const CartResource* flare = Row(p.rows, w.flare.flareId);
        EXPECT_EQ(flare != nullptr, c.sun) << "track " << c.track;
        if (flare) {
            EXPECT_EQ(flare->create, GameAddr::LensFlare_Load);
            const CartResource* set = Row(p.rows, p.layout.secondSet);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(Blob32(p.cart, set->offset + 4), u32(w.flare.flareId));
            // The rows stay in blob order, the last row at the blob's end.
            for (size_t i = 1; i < p.rows.size(); i++) EXPECT_LE(p.rows[i - 1].offset, p.rows[i].offset) << i;
        }
    }
}

// The road's quads drawn as n x n (1 to 4): each load's (n + 1)^2 points in
// the vertex buffer's 32, every triangle within the load before it. 0 and 5
// (36 points) are refused.
TEST(DemoTrackRoadCells, OneToFourCellsFitTheVertexBufferZeroAndFiveAreRefused) {
    struct Case {
        s32 cells;
        int rc;
    } cases[] = {{0, -1}, {1, 0}, {4, 0}, {5, -1}};
    for (const Case& c : cases) {
        Cart cart;
        Cart_Init(&cart);
        std::vector<CartResource> rows;
        CartTrackLayout layout;
        CartTrackOptions options;
        options.loopGates = kCartDemoLoopGates, options.roadCells = c.cells;
        ASSERT_EQ(Cart_PutTrack(&cart, 11, 0x1000, &rows, &layout, options), c.rc) << c.cells << " cells";
        if (c.rc) continue;
        const u32 list = kResBlobRom + layout.dlOffset + 24;
        u32 loaded = 0, biggest = 0, tris = 0;
        for (s32 i = 0; i < layout.dlCommands; i++) {
            const u32 w0 = Be32(&cart.bytes[list + 8 * u32(i)]), w1 = Be32(&cart.bytes[list + 8 * u32(i) + 4]);
            const u32 op = w0 >> 24;
            if (op == 0x01) loaded = w0 >> 12 & 0xFF, biggest = std::max(biggest, loaded);
            if (op != 0x05 && op != 0x06) continue;
            tris++;
            // G_TRI1 names three points in w0, G_TRI2 three more in w1.
            std::vector<u32> idx = {w0 >> 16 & 0xFF, w0 >> 8 & 0xFF, w0 & 0xFF};
            if (op == 0x06) idx.insert(idx.end(), {w1 >> 16 & 0xFF, w1 >> 8 & 0xFF, w1 & 0xFF});
            for (u32 v : idx) EXPECT_LT(v / 2, loaded) << c.cells << " cells, command " << i;
        }
        EXPECT_LE(biggest, 32u) << c.cells << " cells";
        EXPECT_EQ(biggest, c.cells == 4 ? 25u : biggest) << "a road quad's 5 x 5 points in one load";
        EXPECT_GT(tris, 0u);
    }
}

// ---- The lamps.

// The lamps' glows: in the lamp's colour, opaque at the middle of their part
// of the texture and out to 0.6 of its radius, clear at its rim and beyond.
TEST(DemoLampGlows, EachLampGlowIsOpaqueInItsMiddleAndClearAtItsRim) {
    Cart cart;
    Cart_Init(&cart);
    const CartLampGlows d;
    ASSERT_EQ(Cart_PutLampGlows(&cart, d), 0);
    struct Glow {
        u32 addr, rgb;
        s32 extent;
    } glows[] = {{GameAddr::kLightTexture12, d.rearLampRgb, 16}, {GameAddr::kLightTexture3, d.headLampRgb, 8}};
    for (const Glow& g : glows) {
        auto texel = [&](s32 x, s32 y) { return Data32(cart, g.addr + 4 * u32(x + 32 * y)); };
        const s32 mid = g.extent / 2;
        EXPECT_EQ(texel(mid, mid), g.rgb << 8 | 0xFF) << std::hex << g.addr;
        // The last texel (by its centre) within 0.6 of the radius: opaque;
        // the next one out: fading; the last within the rim: under half,
        // the first past it: clear.
        const s32 opaque = mid + s32(0.6f * f32(mid) - 0.5f);
        EXPECT_EQ(texel(opaque, mid) & 0xFF, 0xFFu) << std::hex << g.addr;
        EXPECT_LT(texel(opaque + 1, mid) & 0xFF, 0xFFu) << std::hex << g.addr;
        EXPECT_GT(texel(opaque + 1, mid) & 0xFF, 0x00u) << std::hex << g.addr;
        EXPECT_LT(texel(g.extent - 1, mid) & 0xFF, 0x80u) << std::hex << g.addr;
        EXPECT_EQ(texel(g.extent, mid) & 0xFF, 0x00u) << std::hex << g.addr;
        EXPECT_EQ(texel(31, 31) & 0xFF, 0x00u) << std::hex << g.addr;
    }
}

}  // namespace
