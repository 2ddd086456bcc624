// Car drawing: what each view draws of a car and which per-frame effects
// run, the wheel texture set-up, the light lists by track and mode, the
// model matrices, and the tint of the body by the track under the car.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/scene/camera_object.h"
#include "game/scene/car_draw.h"
#include "game/scene/car_light.h"
#include "game/scene/track_display.h"
#include "game/scene/vertex_grid.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/car_scene_kit.h"

namespace {
// These tests draw one car on the game stack and check what the draw left behind: the display
// list, read back as short tokens, and the traced calls to effects. CarDraw supplies a zeroed
// camera and a Draw helper that picks the view first, and the tests steer the result through game
// globals and car fields set beforehand. CarTint builds a small mesh with known vertex colours and
// reads back the one colour command that the tint rewrites. Scene, track, mode and view are shared
// globals, so a test sets those it depends on before it draws.
class CarDraw : public CarScene {
protected:
    void SetUp() override {
        CarScene::SetUp();
        cam = static_cast<CameraObject*>(nullptr);
        RunOnGameStack([&] { cam = static_cast<CameraObject*>(Mem_Alloc(sizeof(CameraObject))); });
        // Clears the allocation so that no camera field but the mode set below holds leftover heap
        // data.
        std::memset(cam, 0, sizeof(CameraObject));
        cam->mode = kCamModeFarChase;
    }
    // Draws the car in view v; returns the tokens, the trace in `trace`.
    std::string Draw(Car* car, u8 v) {
        // The view must be set before the draw, because effects and the inside view depend on it.
        // Clearing the trace next keeps calls from set-up or an earlier draw out of this result.
        gViewIndex = v;
        CallTrace_Clear();
        Gfx* end = nullptr;
        RunOnGameStack([&] { end = Car_Draw(car, list, nullptr, cam); });
        trace = CallTrace_Text();
        // Only the commands from the list's start up to the end pointer that Car_Draw returned are
        // read, so a draw that writes nothing gives an empty string.
        return Tokens(list, end);
    }
    CameraObject* cam = nullptr;
    std::string trace;
};

// The first token stands for the shared texture set-up and the four after it for one wheel each. A
// wrecked car is expected to have none of the five.
const std::string kWheels = "wheels wheel wheel wheel wheel";

TEST_F(CarDraw, EachViewDrawsWhatTheCarsStateAllows) {
    // One row is one car state with the tokens and calls it must give. With decals there are 15
    // slots: the wrecked row shows that the shadow takes 3, which leaves 12 for the four skid
    // trails, 3 each. The second view has no Shadow_Build, Skid_Update or Skid_Draw, only the
    // reserving and emitting calls and Shadow_Draw.
    struct Case {
        const char* name;
        s16 scene;
        u8 view, wrecked, paused, decals;
        s32 human;       // 1: player 0's car
        u8 camMode;
        std::string tokens, trace;
    } cases[] = {
        {"menu preview", kSceneMenus, 0, 0, 0, 0, 0, 2, "body " + kWheels, ""},
        {"race, first view", kSceneRace, 0, 0, 0, 0, 0, 2, "body " + kWheels + " vp-2 vp0", "Car_EmitWheelDust(5)"},
        {"race, second view: no effects", kSceneRace, 1, 0, 0, 0, 0, 2, "body " + kWheels + " vp-2 vp0", ""},
        {"paused: no effects", kSceneRace, 0, 0, 1, 0, 0, 2, "body " + kWheels + " vp-2 vp0", ""},
        {"wrecked: body, fire", kSceneRace, 0, 1, 0, 0, 0, 2, "body vp-2 vp0", "Car_EmitWreckParticles(5)"},
        {"wrecked, second view", kSceneRace, 1, 1, 0, 0, 0, 2, "body vp-2 vp0", ""},
        {"decals, first view", kSceneRace, 0, 0, 0, 1, 0, 2,
         "body " + kWheels + " vp-2 slot slot slot slot slot slot slot slot slot slot slot slot slot slot slot vp0",
         "Skid_Update Skid_Update Skid_Update Skid_Update Car_EmitWheelDust(5) Shadow_ReserveGfx Shadow_Build "
         "Shadow_Draw Skid_ReserveGfx Skid_ReserveGfx Skid_ReserveGfx Skid_ReserveGfx Skid_Draw Skid_Draw "
         "Skid_Draw Skid_Draw Obj_EmitPositionedDL Obj_EmitPositionedDL Obj_EmitPositionedDL Obj_EmitPositionedDL"},
        {"decals, second view", kSceneRace, 1, 0, 0, 1, 0, 2,
         "body " + kWheels + " vp-2 slot slot slot slot slot slot slot slot slot slot slot slot slot slot slot vp0",
         "Shadow_ReserveGfx Shadow_Draw Skid_ReserveGfx Skid_ReserveGfx Skid_ReserveGfx Skid_ReserveGfx "
         "Obj_EmitPositionedDL Obj_EmitPositionedDL Obj_EmitPositionedDL Obj_EmitPositionedDL"},
        {"wrecked with decals: shadow only", kSceneRace, 0, 1, 0, 1, 0, 2, "body vp-2 slot slot slot vp0",
         "Car_EmitWreckParticles(5) Shadow_ReserveGfx Shadow_Build Shadow_Draw"},
        {"own car from inside, own view", kSceneRace, 0, 0, 0, 0, 1, 0, "", "Car_EmitWheelDust(5)"},
        {"own car from inside, other view", kSceneRace, 1, 0, 0, 0, 1, 0, "body " + kWheels + " vp-2 vp0", ""},
        {"own car from the chase", kSceneRace, 0, 0, 0, 0, 1, 2, "body " + kWheels + " vp-2 vp0",
         "Car_EmitWheelDust(5)"},
        {"computer car, in-car camera", kSceneRace, 0, 0, 0, 0, 0, 0, "body " + kWheels + " vp-2 vp0",
         "Car_EmitWheelDust(5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGame->kind = c.scene;
        gGame->sceneClock.paused = c.paused;
        // Each row asks for its own car. Decals are set only where the row wants them, so the
        // other rows rely on NewCar giving a car without shadow or skids.
        Car* car = NewCar(5, c.human);
        car->wrecked = c.wrecked;
        // The body is left out only when three things meet: a human's car, that player's own view
        // and camera mode 0. The rows around that case change one of them at a time, and wheel
        // dust still runs while the body is hidden.
        if (c.human) car->slot = HumanSlot(0, false);
        if (c.decals) {
            // These pointers alone set a car with decals apart from one without. All four skids
            // share one address, since the test counts calls and slots and not what a trail holds.
            car->shadow = GamePtr<CarShadow>::fromAddr(0x80001000);
            for (auto& s : car->skids) s = GamePtr<SkidTrail>::fromAddr(0x80001100);
        }
        cam->mode = c.camMode;
        EXPECT_EQ(Draw(car, c.view), c.tokens);
        EXPECT_EQ(trace, c.trace);
    }
}

TEST_F(CarDraw, NothingWithoutTheDrawFlagOrOutOfPlay) {
    Car* car = NewCar(5);
    Port_Wr32(At(GameAddr::gDrawCars), 0);
    EXPECT_EQ(Draw(car, 0), "");
    EXPECT_EQ(trace, "");
    // The draw flag goes back on before the car is taken out of play, so the second half can only
    // come out empty because of inPlay.
    Port_Wr32(At(GameAddr::gDrawCars), 1);
    car->inPlay = 0;
    EXPECT_EQ(Draw(car, 0), "");
    EXPECT_EQ(trace, "");
}

// The first row meets every condition for the trail, and each later row breaks exactly one: cars
// in play, the wreck or the holder.
TEST_F(CarDraw, TheBombHoldersTrailEndsWithOneCarInPlayOrAWreck) {
    BombData* bomb = nullptr;
    RunOnGameStack([&] { bomb = static_cast<BombData*>(Mem_Alloc(sizeof(BombData))); });
    std::memset(bomb, 0, sizeof(BombData));
    gBombData = bomb;
    struct Case {
        bool holder;
        s32 inPlay;
        u8 wrecked;
        bool trail;
    } cases[] = {
        {true, 2, 0, true}, {true, 1, 0, false}, {true, 2, 1, false}, {false, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holder << " " << c.inPlay << " " << int(c.wrecked));
        Car* car = NewCar(7);
        car->wrecked = c.wrecked;
        bomb->holder = c.holder ? car : nullptr;
        race->carsInPlay = c.inPlay;
        Draw(car, 0);
        // Behind and above the car: up x 1.64 + forward x -1.42.
        EXPECT_EQ(trace.find("Particles_EmitTrail(7,-1.42,1.64,0.00)") != std::string::npos, c.trail) << trace;
        // Same car and same state, drawn again in view 1. Even the row that emitted a trail in
        // view 0 must emit none here.
        Draw(car, 1);
        EXPECT_EQ(trace.find("Particles_EmitTrail"), std::string::npos) << "first view only";
    }
}

TEST_F(CarDraw, LightListsByTrackModeAndBrakes) {
    // Either brake or handbrake at 1 lights the brake list, once even if both are set, while a
    // brake value of 2 does not. In the rows for modes 26 and 27 a pressed brake lights nothing.
    // On tracks 2 and 11 the head list is drawn too, with the running list before it whenever the
    // brake list is absent.
    struct Case {
        s32 track;
        s16 mode;
        u8 brake, handbrake;
        const char* lights;
    } cases[] = {
        {0, 28, 1, 0, " brake"}, {0, 28, 0, 1, " brake"}, {0, 28, 0, 0, ""},  {0, 28, 2, 0, ""},
        {0, 27, 1, 0, ""},       {5, 28, 1, 1, " brake"}, {2, 28, 1, 0, " brake head"},
        {2, 28, 0, 0, " running head"}, {11, 26, 1, 0, " running head"}, {11, 28, 0, 0, " running head"},
        {1, 28, 0, 0, ""},       {12, 28, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " mode " << c.mode << " brake " << int(c.brake)
                                        << " handbrake " << int(c.handbrake));
        gRaceSetupTrack = c.track;
        gGame->mode = c.mode;
        Car* car = NewCar(3);
        car->input->brake = c.brake, car->input->handbrake = c.handbrake;
        // The light lists come after the wheels and before the first viewport change, so this
        // comparison checks their place as well as their presence.
        EXPECT_EQ(Draw(car, 0), "body " + kWheels + c.lights + " vp-2 vp0");
    }
}

TEST_F(CarDraw, TheNineteenWheelWordsFollowTheMirrorFlag) {
    Car* car = NewCar(3);
    for (u8 mirror : {0, 1}) {
        SCOPED_TRACE(int(mirror));
        gRaceSetupMirror = mirror;
        Gfx* end = nullptr;
        RunOnGameStack([&] { end = Car_DrawWheels(car, list); });
        // Nineteen commands of two words make the 38 words compared. Only the sixth word depends
        // on the mirror flag: 0x201 when mirrored, 0x401 when not.
        const std::vector<u32> want = {
            0xDE000000, 0x8008F8C0, 0xD9FFF9FF, 0x00000000, 0xD9FFFFFF, mirror ? 0x00000201u : 0x00000401u,
            0xFA000000, 0xFFFF00FF, 0xD7000002, 0x80008000, 0xE3001001, 0x00008000,
            0xFD100000, 0x80002200, 0xE8000000, 0x00000000, 0xF5000100, 0x07000000,
            0xE6000000, 0x00000000, 0xF0000000, 0x073FC000, 0xE7000000, 0x00000000,
            0xFD100000, 0x80002000, 0xF5100000, 0x07017C5F, 0xE6000000, 0x00000000,
            0xF3000000, 0x071FF200, 0xE7000000, 0x00000000, 0xF5080800, 0x00017C5F,
            0xF2000000, 0x0007C07C};
        EXPECT_EQ(CarWords(list, 38), want);
        // Reading starts past the set-up, so only the four wheels remain. If the set-up changes
        // length, kWheelSetupCommands and the word list above must change together.
        EXPECT_EQ(Tokens(list + kWheelSetupCommands, end), "wheel wheel wheel wheel");
    }
}

// With no texture pairs the set-up token goes as well as the wheels, and the body is still drawn.
// Two draws must leave a single log line, so the message is not repeated per draw or per view.
TEST_F(CarDraw, NoWheelModelMeansNoWheelsAndOneLine) {
    Car* car = NewCar(3);
    gWheelTexturePairs = nullptr;
    LogCapture log;
    EXPECT_EQ(Draw(car, 0), "body vp-2 vp0");
    EXPECT_EQ(Draw(car, 1), "body vp-2 vp0");
    EXPECT_EQ(CountOf(log.text(), "scene: no wheel model"), 1u);
}

TEST_F(CarDraw, ModelMatricesScaleTheBodyAndMirrorItsSideInAMirroredRace) {
    // The body's side scale is its coef of 2, negated only when the race is mirrored. The last row
    // sets the mirror flag in the menus and still expects +2.
    struct Case {
        s16 scene;
        u8 mirror;
        f32 side;
    } cases[] = {{kSceneRace, 0, 2}, {kSceneRace, 1, -2}, {kSceneMenus, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene << " " << int(c.mirror));
        gGame->kind = c.scene;
        gRaceSetupMirror = c.mirror;
        Car* car = NewCar(3);
        car->rb.body.coef = 2;
        car->rb.body.state.pos = {10, 1, -4};
        // The wheel's place is added to the body's without scaling: 10 + 1 = 11 along x and -4 + 2
        // = -2 along z. Were the body's scale of 2 applied to the offset, x would be 12. The same
        // values hold in the mirrored row.
        Wheel& w = car->rb.wheels[1];
        w.state.pos = {1, 0, 2};
        w.coef = 0.5f;
        RunOnGameStack([&] { Car_UpdateModelMatrices(car); });
        const u32 body = reinterpret_cast<ModelInst*>(car->bodyInst)->matrix.addr;
        EXPECT_FLOAT_EQ(CarMtxElement(body, 0, 0), 2);
        EXPECT_FLOAT_EQ(CarMtxElement(body, 1, 1), 2);
        EXPECT_FLOAT_EQ(CarMtxElement(body, 2, 2), c.side);
        EXPECT_FLOAT_EQ(CarMtxElement(body, 3, 0), 10);
        // The wheel: its own scale and position, then the unscaled body.
        const u32 wheel = reinterpret_cast<ModelInst*>(car->wheelInst[1])->matrix.addr;
        EXPECT_FLOAT_EQ(CarMtxElement(wheel, 0, 0), 0.5f);
        EXPECT_FLOAT_EQ(CarMtxElement(wheel, 3, 0), 11);
        EXPECT_FLOAT_EQ(CarMtxElement(wheel, 3, 2), -2);
    }
}

TEST_F(CarDraw, TheHeadlightRunsOnTheFirstViewOnly) {
    std::vector<TrackVtx> at = {{0, 0, 0, 0, 0, 0, 10, 10, 10, 255}, {40, 0, 0, 0, 0, 0, 10, 10, 10, 255}};
    TrackVtx* verts = nullptr;
    GamePtr<VertexGrid> grid;
    RunOnGameStack([&] { verts = static_cast<TrackVtx*>(Mem_Alloc(32)); });
    std::memcpy(verts, at.data(), 32);
    Car* car = NewCar(3, true);
    car->slot = HumanSlot(0, false);
    RunOnGameStack([&] {
        // The order matters: the grid is created with room for two items, both vertex indices are
        // added, and only then are they sorted into cells by position.
        Grid_Create(&grid, 2, 10, 10);
        Grid_AddItem(grid, 0), Grid_AddItem(grid, 1);
        Grid_BuildCellsXZ(grid, verts);
        CarLight_Create(&car->headlight);
    });
    TrackDlHeader* header = nullptr;
    RunOnGameStack([&] { header = static_cast<TrackDlHeader*>(Mem_Alloc(sizeof(TrackDlHeader))); });
    std::memset(header, 0, sizeof *header);
    header->vertices = verts;
    gTrackDisplay.grid = grid;
    gTrackDisplay.header = header;
    // The car 20 behind vertex 1, facing it.
    car->rb.body.state.pos = {20, 0, 0};
    // The second view is drawn first, while the vertices are still unlit. After a first-view draw,
    // vertex 1 would already be bright and this check could not tell the views apart.
    Draw(car, 1);
    EXPECT_EQ(verts[1].r, 10);
    // The light point lies 20 ahead of the car, at x 40, right on vertex 1: 10 + 255 is capped at
    // 255.
    Draw(car, 0);
    EXPECT_EQ(verts[1].r, 255);
    EXPECT_EQ(verts[0].r, 10) << "40 away";
    // The globals point into this test's heap, so they are cleared before another test can follow
    // them.
    gTrackDisplay.grid = nullptr;
    gTrackDisplay.header = nullptr;
}

// The tint: faces 0 (x 0-10, z 0-20) and 1 (x 10-20, z 0-10) coloured by
// the linear field red 10 x, green 10 z, blue 7; face 2 a degenerate sliver
// along z = 0 from x 30 to 40 whose first vertex is (1, 2, 3).
class CarTint : public VehicleData {
protected:
    void SetUp() override {
        VehicleData::SetUp();
        Make(1.0f, 1.0f);
    }
    // The mesh at this track scale and face-grid scale, the track's drawing
    // set up over it (so that the track scale is the race's).
    void Make(f32 trackScale, f32 gridScale) {
        MeshDesc d;
        d.trackScale = trackScale;
        d.gridScale = gridScale;
        auto quad = [&](f32 x0, f32 z0, f32 x1, f32 z1) {
            Mesh_AddQuad(&d, {x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}, {0, 1, 0});
        };
        quad(0, 0, 10, 20);
        quad(10, 0, 20, 10);
        // Taken before the pushes below, so that the sliver's indices start at its own first
        // vertex.
        u16 base = u16(d.verts.size());
        for (f32 x : {30.0f, 40.0f, 35.0f, 32.0f}) d.verts.push_back({x, 0, 0});
        MeshFace sliver = {{base, u16(base + 1), u16(base + 2), u16(base + 3)}, 4, 0, 0};
        // Four points on one line enclose no area to work a normal out from, so the face is marked
        // as already having one.
        sliver.hasNormal = true;
        d.faces.push_back(sliver);
        // Fitted after the last face is added, so that the sliver is counted too.
        Mesh_FitGrid(&d, 16);
        mesh = PlaceMesh(d, [](MeshBlock* b) {
            // Everything from the vertex offset to the end of the block is taken as 16-byte
            // vertices. This holds only while the vertices are the last thing in the block.
            const u32 n = u32((b->bytes.size() - b->vertsOffset) / 16);
            for (u32 i = 0; i < n; i++) {
                u8* v = &b->bytes[b->vertsOffset + 16 * i];
                // Positions are stored as big-endian floats, so the bytes are put together by hand
                // and then copied into a native float.
                auto f = [&](u32 at) {
                    u32 w = u32(v[at]) << 24 | u32(v[at + 1]) << 16 | u32(v[at + 2]) << 8 | v[at + 3];
                    f32 r;
                    std::memcpy(&r, &w, 4);
                    return r;
                };
                const f32 x = f(0), z = f(8);
                // Red needs the cap because the sliver reaches x 40, which would give 400 in a
                // byte. The largest z is 20, giving 200, so green fits without one.
                v[12] = u8(x * 10 > 255 ? 255 : x * 10), v[13] = u8(z * 10), v[14] = 7;
                if (x == 30 && z == 0) v[12] = 1, v[13] = 2, v[14] = 3;
            }
        });
        ASSERT_EQ(mesh.checked, 0);
        // The game's pointer is set 4 bytes past the start of the placed mesh, not at its start.
        Port_Wr32(At(GameAddr::gTrackMeshGrid), GamePtr<void>::toAddr(mesh.mesh) + 4);
        car = NewTestCar();
        RunOnGameStack([&] {
            header = static_cast<ModelHeader*>(Mem_Alloc(sizeof(ModelHeader)));
            cmd = static_cast<Gfx*>(Mem_Alloc(8));
        });
        std::memset(header, 0, sizeof(ModelHeader));
        // The tint reaches its target from the car through bodyModel to primCmd, so this one
        // command is all the model needs.
        header->primCmd = cmd;
        car->bodyModel = header;
    }
    // Writes the command afresh on each call, so a result equal to `before` means that the tint
    // left the colour alone. The car is placed half a unit above the mesh, which lies at y 0.
    u32 Tint(f32 x, f32 z, u32 before = 0xFFFFFFFF, u32 op = 0xFA000000) {
        cmd->w0 = op, cmd->w1 = before;
        car->rb.body.state.pos = {x, 0.5f, z};
        RunOnGameStack([&] { Car_SetPrimColorFromTrack(car); });
        return cmd->w1;
    }
    PlacedMesh mesh;
    Car* car = nullptr;
    ModelHeader* header = nullptr;
    Gfx* cmd = nullptr;
};

TEST_F(CarTint, TheBodyTakesTheColourUnderTheCar) {
    // At (5, 10) the field gives red 50, green 100 and blue 7, so the word is 0x32640700: the low
    // byte turns from FF to 0 as the whole word is replaced. The point (15, 15) is inside the grid
    // but beyond both faces. The sliver has no area to blend over, so its first vertex's colour is
    // expected unblended.
    struct Case {
        const char* name;
        f32 x, z;
        u32 want;
    } cases[] = {
        {"face 0 centre", 5, 10, 50u << 24 | 100u << 16 | 7u << 8},
        {"face 0 corner side", 2, 17, 20u << 24 | 170u << 16 | 7u << 8},
        {"face 1", 15, 5, 150u << 24 | 50u << 16 | 7u << 8},
        {"between faces, no face: kept", 15, 15, 0xFFFFFFFF},
        {"off the grid: kept", -30, 5, 0xFFFFFFFF},
        {"past the grid: kept", 300, 5, 0xFFFFFFFF},
        {"degenerate sliver: its first vertex", 33, 0, 1u << 24 | 2u << 16 | 3u << 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tint(c.x, c.z), c.want);
    }
}

// The tint looks its face up in the face grid by the grid's own scale, so
// the colour under the car's world position is found whichever of the two
// scales a track sets apart from 1.
TEST_F(CarTint, TheColourUnderTheCarAtEitherScaleApartFromOne) {
    const struct {
        f32 track, grid;
    } scales[] = {{2.0f, 1.0f}, {1.0f, 2.0f}, {0.5f, 0.5f}};
    for (const auto& k : scales) {
        SCOPED_TRACE(testing::Message() << "track scale " << k.track << " grid scale " << k.grid);
        // Builds a new mesh, car and command over those from SetUp, so each scale pair starts
        // afresh.
        Make(k.track, k.grid);
        EXPECT_EQ(Tint(5, 10), 50u << 24 | 100u << 16 | 7u << 8);
        EXPECT_EQ(Tint(15, 5), 150u << 24 | 50u << 16 | 7u << 8);
        // This point catches a lookup at the wrong scale: halved, it becomes (7.5, 7.5), which
        // lies on face 0 and has a colour.
        EXPECT_EQ(Tint(15, 15), 0xFFFFFFFFu);
    }
}

// The car stands where the colour would be 50, 100, 7, so only the command's other first word can
// keep the value unchanged.
TEST_F(CarTint, OnlyAColourCommandIsRewritten) {
    EXPECT_EQ(Tint(5, 10, 0x12345678, 0xFD100000), 0x12345678u);
    EXPECT_EQ(cmd->w0, 0xFD100000u);
    header->primCmd = nullptr;
    // There is no command left to compare, so the test passes if the call returns with a null
    // primCmd.
    RunOnGameStack([&] { Car_SetPrimColorFromTrack(car); });
}
}  // namespace
