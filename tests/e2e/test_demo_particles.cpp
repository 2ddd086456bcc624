// The demo race's particles as the player sees them: one frame of the race
// in process, its own task drawn by OpenGL as the game built it and again
// with one particle system's list for the view emptied. The pixels the two
// pictures differ by are that system's: the dust the wheels throw up behind
// the player's car as they spin, the fire where the car is wrecked. Each
// test runs a race of its own (one race per process).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/pads.h"
#include "game/race/race.h"
#include "game/race/track.h"
#include "game/scene/particles.h"
#include "game/vehicle/car.h"
#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/shadow.h"
#include "port/src/video.h"
#include "tests/kit/demo_race.h"
#include "tests/kit/fake_pads.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/scene.h"

namespace {

constexpr u32 kW = 640, kH = 480;

template <typename T>
T* ptrAt(const GamePtr<T>* field) {
    return GamePtr<T>::fromAddr(Port_Rd32(field));
}
f32 rdf(const void* p) {
    const u32 b = Port_Rd32(p);
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}

ParticleObject* Particles() { return static_cast<ParticleObject*>(ptrAt(&gParticleObject)); }
Car* Human() {
    Race* r = DemoRace_Racing(kDemoRaceField);
    return r ? ptrAt(&r->cars[0]) : nullptr;
}
s32 CarType(const Car* car) { return s32(Port_Rd32(&car->stats.type)); }
s32 Count(const ParticleSystem& sys) { return s32(Port_Rd32(&sys.list.count)); }
// The car's speed along its own forward axis (negative rolling backwards).
f32 ForwardSpeed(const Car* car) {
    const BodyState& s = car->rb.body.state;
    return rdf(&s.vel.x) * rdf(&s.rot[0].x) + rdf(&s.vel.y) * rdf(&s.rot[0].y) + rdf(&s.vel.z) * rdf(&s.rot[0].z);
}
// The nearest car ahead of the player's, 8 to 60 units on and no further to
// the side than half that: in the view.
Car* CarAhead() {
    Race* r = DemoRace_Racing(kDemoRaceField);
    Car* me = Human();
    if (!r || !me) return nullptr;
    const BodyState& m = me->rb.body.state;
    Car* best = nullptr;
    f32 bestAlong = 60.0f;
    for (s32 i = 1; i < kDemoRaceField; i++) {
        Car* c = ptrAt(&r->cars[i]);
        if (!c || Port_Rd8(&c->wrecked)) continue;
        const BodyState& o = c->rb.body.state;
        const f32 dx = rdf(&o.pos.x) - rdf(&m.pos.x), dz = rdf(&o.pos.z) - rdf(&m.pos.z);
        const f32 along = dx * rdf(&m.rot[0].x) + dz * rdf(&m.rot[0].z);
        const f32 side = dx * rdf(&m.rot[2].x) + dz * rdf(&m.rot[2].z);
        if (along >= 8.0f && along < bestAlong && std::fabs(side) <= along / 2) best = c, bestAlong = along;
    }
    return best;
}

// A fresh renderer at the player's defaults draws the task twice, as the
// program draws one frame after another (the list clears the depth buffer
// before it names it: only a renderer that drew a frame before knows the
// clear); the second picture is the one read.
bool Draw(const OSTask* task, const char* name, Bmp* out) {
    gfx_reset_state();
    g_gfx.exit_fn = [](int) {};
    setenv("GMOR_SHOT", "2", 1);
    gfx_msaa_level = 4;
    GfxInitSettings set{GlWindowApi(kW, kH), &gfx_opengl_api, {"demo frame", kW, kH, false, false, true}};
    gfx_init(&set);
    gfx_set_texture_filter(FILTER_LINEAR);
    const bool kept = ShootTheSecondOfTwoFrames(task, name);
    return kept && LoadBmp(name, out) && out->w == int(kW) && out->h == int(kH);
}

// The list the player's view drew this frame in sys, emptied: its first
// command ends it.
void EmptyTheView(ParticleSystem* sys) {
    Gfx* list = ptrAt(&sys->buffers[0][Port_Rd32(&sys->cur)]);
    ASSERT_NE(list, nullptr);
    Port_Wr32(&list->w0, 0xDF000000u);
    Port_Wr32(&list->w1, 0);
}

int Dist(const Px& a, u32 rgba) {
    return std::abs(a.r - int(rgba >> 24)) + std::abs(a.g - int(rgba >> 16 & 0xFF)) +
           std::abs(a.b - int(rgba >> 8 & 0xFF));
}
int Nearest(const Px& a, const std::vector<u32>& colours) {
    int best = 1 << 30;
    for (u32 c : colours) best = std::min(best, Dist(a, c));
    return best;
}

// The HUD's map and a border of 8 pixels round it, where the markers show
// the cars in their body colours.
bool OnTheMap(int x, int y) {
    const int k = int(kW) / 320;
    return x >= k * kCartHudMapX - 8 && x < k * (kCartHudMapX + kCartHudMapW) + 8 && y >= k * kCartHudMapY - 8 &&
           y < k * (kCartHudMapY + kCartHudMapH) + 8;
}

// A box of the picture.
struct Box {
    int x0 = int(kW), x1 = -1, y0 = int(kH), y1 = -1;
    void add(int x, int y) { x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y); }
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// What the system's list drew: the pixels the two pictures differ by, their
// box and the middle of their columns; the car of the body colour in the
// picture without the particles (its pixels and box); how many of the
// drawn pixels the particles brought nearer one of the strip's colours.
struct Drawn {
    int pixels = 0, towards = 0, carPixels = 0;
    Box box, car;
    long sumX = 0;
    int midX() const { return pixels ? int(sumX / pixels) : -1; }
};
Drawn Compare(const Bmp& with, const Bmp& without, u32 body, const std::vector<u32>& strip) {
    Drawn d;
    for (int y = 0; y < int(kH); y++)
        for (int x = 0; x < int(kW); x++) {
            const Px a = with.at(x, y), b = without.at(x, y);
            if (Dist(b, body) <= 24 && !OnTheMap(x, y)) d.carPixels++, d.car.add(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 12) continue;
            d.pixels++, d.box.add(x, y), d.sumX += x;
            d.towards += Nearest(a, strip) < Nearest(b, strip);
        }
    return d;
}
// The particles about the car: the car's middle inside their box, the
// middle of their columns within the car's.
void ExpectAboutTheCar(const Drawn& d) {
    const int cx = (d.car.x0 + d.car.x1) / 2, cy = (d.car.y0 + d.car.y1) / 2;
    EXPECT_TRUE(d.box.holds(cx, cy)) << "the car's middle (" << cx << ", " << cy << ") outside the particles' box ("
                                     << d.box.x0 << ", " << d.box.y0 << ")-(" << d.box.x1 << ", " << d.box.y1 << ")";
    EXPECT_GE(d.midX(), d.car.x0);
    EXPECT_LE(d.midX(), d.car.x1);
}

// The light dust: the first frame of strip A, which the road's surface
// throws up.
std::vector<u32> LightDust() { return {CartParticleData{}.stripA[0]}; }
// The wreck's fire, from its flash to its soot.
std::vector<u32> StripB() {
    const auto s = CartParticleData{}.stripB;
    return {s.begin(), s.end()};
}

}  // namespace

// Off the grid the player holds the brake, and the car, stopped, backs away;
// rolling back, it is given the gas: the wheels spin forward against the
// way the car still goes, and each rear wheel throws up a trail of dust
// between the car and the chase camera. The dust's pixels lie about the
// car, in the light dust's colour.
TEST(DemoParticles, DustRisesBehindTheCarAsItsWheelsSpin) {
    s32 gasFrom = -1, spinning = 0;
    const std::string error = DemoRace_Run(
        kDemoRaceField,
        [&](s32 f) {
            Car* car = Human();
            if (car && gasFrom < 0 && ForwardSpeed(car) < -8.0f) gasFrom = f;
            FakePads_Set(0, FakePad{true, u16(gasFrom < 0 ? kBtnB : kBtnA), 0, 0, false});
            DemoRace_Frame();
            if (gasFrom >= 0 && car && Port_Rd8(&car->rb.wheels[2].skid) && Port_Rd32(&car->rb.wheels[2].skidKind) == 0)
                spinning++;
            ParticleObject* o = Particles();
            // A few frames of spinning: the first puffs have grown.
            return f < 600 && !(o && spinning >= 6);
        },
        DemoRacePace::kUnpaced);
    ASSERT_EQ(error, "");
    ASSERT_GE(gasFrom, 0) << "the car never rolled backwards";
    ASSERT_GE(spinning, 6) << "the rear wheels never spun";
    ParticleObject* o = Particles();
    ASSERT_NE(o, nullptr) << "the race has no particle object";
    EXPECT_GT(Count(o->a), 4) << "dust particles";
    const OSTask* task = DemoRace_LastGraphicsTask();
    ASSERT_NE(task, nullptr);

    Bmp with, without;
    ASSERT_TRUE(Draw(task, "demo_dust_with.bmp", &with));
    EmptyTheView(&o->a);
    ASSERT_TRUE(Draw(task, "demo_dust_without.bmp", &without));
    const Drawn d = Compare(with, without, Cart_DemoBodyColour(CarType(Human())), LightDust());
    printf("dust: %d pixels, %d towards the strip; the car %d pixels\n", d.pixels, d.towards, d.carPixels);
    ASSERT_GT(d.carPixels, 2000) << "the player's car in view";
    EXPECT_GT(d.pixels, 400);
    ExpectAboutTheCar(d);
    EXPECT_GE(d.towards, d.pixels * 9 / 10);
}

// The car straight ahead of the player's is wrecked (its health gone, the
// wreck due, as the game wrecks a car): the wreck bursts into flame, its
// fire's particles drawn about the car in the fire's colours.
TEST(DemoParticles, FireBurstsWhereACarIsWrecked) {
    Car* wreck = nullptr;
    const std::string error = DemoRace_Run(
        kDemoRaceField,
        [&](s32 f) {
            if (!wreck && f >= 120 && (wreck = CarAhead()) != nullptr) {
                Port_Wr32(&wreck->health, 0);
                Port_Wr8(&wreck->wreckPending, 1);
            }
            FakePads_Set(0, DemoRace_Pad(f));
            DemoRace_Frame();
            ParticleObject* o = Particles();
            return f < 900 && !(o && Count(o->b) >= 4);
        },
        DemoRacePace::kUnpaced);
    ASSERT_EQ(error, "");
    ASSERT_NE(wreck, nullptr) << "no car came into the middle of the view";
    EXPECT_NE(Port_Rd8(&wreck->wrecked), 0) << "the car is wrecked";
    ParticleObject* o = Particles();
    ASSERT_NE(o, nullptr) << "the race has no particle object";
    EXPECT_GE(Count(o->b), 4) << "fire particles";
    const OSTask* task = DemoRace_LastGraphicsTask();
    ASSERT_NE(task, nullptr);

    Bmp with, without;
    ASSERT_TRUE(Draw(task, "demo_fire_with.bmp", &with));
    EmptyTheView(&o->b);
    ASSERT_TRUE(Draw(task, "demo_fire_without.bmp", &without));
    const Drawn d = Compare(with, without, Cart_DemoBodyColour(CarType(wreck)), StripB());
    printf("fire: %d pixels, %d towards the strip; the car %d pixels\n", d.pixels, d.towards, d.carPixels);
    ASSERT_GT(d.carPixels, 50) << "the wrecked car in view";
    EXPECT_GT(d.pixels, 400);
    ExpectAboutTheCar(d);
    EXPECT_GE(d.towards, d.pixels * 9 / 10);
}
