/*
 * Builds the smallest scene in which a car can be drawn, and turns the resulting display list into
 * text that tests can compare. SetUp makes the race, the shared wheel model and the stand-alone
 * lists, and must run before NewCar, which hangs them on a car. The lists are empty, so it is
 * their addresses that matter: Tokens recognises a drawn part by the address a call jumps to. The
 * last two functions read raw words and matrix elements back out of game memory.
 */
#include "tests/scene/car_scene_kit.h"

#include <cstdio>
#include <cstring>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/scene/car_draw.h"
#include "game/scene/debris.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
// Takes room for n items from the game heap, on the game stack, and zeroes it. No constructor
// runs, so T must be usable as all zero bytes.
template <typename T>
T* alloc(u32 n = 1) {
    T* p = nullptr;
    RunOnGameStack([&] { p = static_cast<T*>(Mem_Alloc(u32(sizeof(T)) * n)); });
    std::memset(static_cast<void*>(p), 0, sizeof(T) * n);
    return p;
}

// A list holding just G_ENDDL. Each call returns a new address, which is what lets Tokens tell the
// body, wheel, debris and light lists apart.
u32 endList() {
    Gfx* g = alloc<Gfx>(2);
    g[0] = {0xDF000000, 0};
    return GamePtr<void>::toAddr(g);
}
}  // namespace

void CarScene::SetUp() {
    SceneCameras::SetUp();
    RunOnGameStack([&] {
        void* buf = Mem_AllocAligned(1500 * 64, 63, 0);
        Pool_Init(&gParticlePool, 64, buf, 1500 * 64);
        gFreeAfterFrame = nullptr;
    });
    // The views the viewport commands read.
    Port_Wr32(&gRenderer, GameAddr::sRendererObj);
    race = alloc<Race>();
    race->carsInPlay = 8;
    gGame->race = race;
    for (u32 a : {GameAddr::gDrawCars, GameAddr::gBombData, GameAddr::gWheelTexturePairs, GameAddr::gDebrisCount})
        Port_Wr32(At(a), 0);
    Port_Wr8(At(GameAddr::gViewIndex), 0);
    Port_Wr8(At(GameAddr::gRaceSetupMirror), 0);
    Port_WrBytes(At(GameAddr::gDebrisLists), std::string(96, '\0').data(), 96);
    // Set after the loop above, which has just zeroed this same word.
    Port_Wr32(At(GameAddr::gDrawCars), 1);
    list = alloc<Gfx>(4096);
    bodyList = endList(), wheelList = endList(), debrisList = endList();
    wheelModel = alloc<Model>();
    RunOnGameStack([&] { Model_Init(wheelModel, reinterpret_cast<Gfx*>(uintptr_t(wheelList)), {}, {}); });
    wheelPairs = alloc<ModelTexPair>(2);
    wheelPairs[0] = {0x80002000, 0};
    wheelPairs[1] = {0x80002200, 0};
    gWheelTexturePairs = wheelPairs;
}

Car* CarScene::NewCar(s32 id, bool human) {
    Car* car = NewTestCar();
    // Equal previous and current states keep the pose the same whichever of them is drawn from.
    car->rb.body.prev = car->rb.body.state;
    car->rb.body.coef = 1.0f;
    for (Wheel& w : car->rb.wheels) w.state.rot[0] = {1, 0, 0}, w.state.rot[1] = {0, 1, 0}, w.state.rot[2] = {0, 0, 1}, w.coef = 1;
    car->inPlay = 1;
    car->id = id;
    car->computer = human ? 0 : 1;
    car->header.type = 3;
    Model* body = reinterpret_cast<Model*>(car->pad160);
    RunOnGameStack([&] {
        Model_Init(body, reinterpret_cast<Gfx*>(uintptr_t(bodyList)), {}, {});
        // The instances are tied to models already initialised: the body's own, stored inside the
        // car, and one wheel model shared by all wheels.
        ModelInst_Init(reinterpret_cast<ModelInst*>(car->bodyInst), body);
        for (auto& w : car->wheelInst) ModelInst_Init(reinterpret_cast<ModelInst*>(w), wheelModel);
        Model_Init(reinterpret_cast<Model*>(car->secondModel), reinterpret_cast<Gfx*>(uintptr_t(debrisList)), {}, {});
    });
    // The body model resource: a colour command, four textures, twelve
    // parts whose commands are G_SETTIMG (parts 0 and 1: a second one six
    // commands on).
    ModelHeader* h = alloc<ModelHeader>();
    // One colour command, then seven for each of twelve parts: 85 in all. Part p starts at 1 + 7p,
    // so part 11 fills 78 to 84.
    Gfx* cmds = alloc<Gfx>(1 + 12 * 7);
    cmds[0] = {0xFA000000, 0xFFFFFFFF};
    h->primCmd = &cmds[0];
    ModelTexPair* pairs = alloc<ModelTexPair>(4);
    for (u32 k = 0; k < 4; k++) pairs[k] = {0x80001000 + 0x100 * k, 0};
    h->pairs = pairs;
    h->numPairs = 4;
    ModelTexSlot* slots = alloc<ModelTexSlot>(12);
    for (s32 p = 0; p < 12; p++) {
        Gfx* c = &cmds[1 + 7 * p];
        c[0] = {0xFD100000, pairs[0].tex};
        c[6] = {0xFD100000, pairs[0].tex};
        for (s32 k = 1; k < 6; k++) c[k] = {0xE7000000, 0};
        slots[p] = {0, 1, 2, 0, c};
    }
    h->slots = slots;
    car->bodyModel = h;
    for (s32 i = 0; i < 3; i++) car->lights[i].ptr = GamePtr<void>::fromAddr(endList());
    // A car beyond the 24th is still returned but not listed in the race, so Tokens would show its
    // lights as "call?".
    if (race->carCount < 24) race->cars[race->carCount++] = car;
    return car;
}

// Names the commands from from up to, but not including, to. Commands it does not know are left
// out, so a test sees the order of the parts and not the render state between them; an unknown
// list call does appear, as "call?".
std::string CarScene::Tokens(const Gfx* from, const Gfx* to) const {
    std::string out;
    auto add = [&](const std::string& t) { out += (out.empty() ? "" : " ") + t; };
    for (const Gfx* g = from; g < to; g++) {
        u32 w0 = Port_Rd32(&g->w0), w1 = Port_Rd32(&g->w1);
        if (w0 >> 24 == 0xDE) {
            if (w1 == bodyList) add("body");
            else if (w1 == GameAddr::gRenderSetupDl) add("wheels");
            else if (w1 == wheelList) add("wheel");
            else if (w1 == debrisList) add("debris");
            else {
                bool named = false;
                for (Car* c : race->cars) {
                    if (!c || named) continue;
                    const char* names[3] = {"brake", "running", "head"};
                    for (s32 i = 0; i < 3; i++)
                        if (w1 == c->lights[i].ptr.addr) add(names[i]), named = true;
                }
                if (!named) add("call?");
            }
        } else if (w0 == 0) {
            // Zero first words come from the wrapped viewport call, which puts the depth in the
            // second: -2 reads as 0xFFFFFFFE.
            add(w1 == 0xFFFFFFFEu ? "vp-2" : w1 == 0 ? "vp0" : "noop");
        } else if (w0 == 0x00000053) {
            // Every no-op gives its own token, so one reserved decal slot reads as "slot slot
            // slot".
            add("slot");
        }
    }
    return out;
}

std::vector<u32> CarWords(const void* at, u32 n) {
    std::vector<u32> w;
    for (u32 i = 0; i < n; i++) w.push_back(Port_Rd32(static_cast<const u8*>(at) + 4 * i));
    return w;
}

// An N64 matrix keeps sixteen integer halves first and sixteen fraction halves 32 bytes later, two
// to a word. Row 3, column 1 is element 13: the low halves of the words at addr + 24 and addr +
// 56. Halves 0x0001 and 0x8000 join to 0x18000, or 1.5.
f32 CarMtxElement(u32 addr, s32 row, s32 col) {
    const s32 e = row * 4 + col;
    u32 hi = Port_Rd32(At(addr + 4 * u32(e / 2))), lo = Port_Rd32(At(addr + 32 + 4 * u32(e / 2)));
    u32 shift = e % 2 ? 0 : 16;
    u32 v = ((hi >> shift) & 0xFFFF) << 16 | ((lo >> shift) & 0xFFFF);
    // The signed cast comes before the division so that negative elements survive: 0xFFFF8000
    // gives -0.5.
    return f32(s32(v)) / 65536.0f;
}
