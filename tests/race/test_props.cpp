// Track props: loading the prop list and its prop models, the object grid
// they enter, drawing, and freeing.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/race/track_object.h"
#include "game/vehicle/trackmesh.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/log_capture.h"
#include "tests/race/rules_kit.h"

namespace {
// Writes prop models and prop lists into a test cartridge image, serves it, loads the list as a
// resource and looks at the props, grid cells and reference counts that result. Loading a list
// creates the props, and each prop holds its prop model, which in turn holds the shared model. A
// test therefore lays out the grid and serves the image before it loads, and frees the props
// together with the list at the end. The grid's own nodes outlive the props and have to be removed
// separately.
constexpr s32 kModel = 61100, kPropModel = 61200, kSpinModel = 61201, kShortModel = 61202, kList = 61300;

class Props : public RulesScene {
protected:
    void SetUp() override {
        RulesScene::SetUp();
        putModel(kModel);
        ASSERT_EQ(Cart_PutPropModel(TestCartImage(), &at, &rows, {kPropModel, 2.0f, {0, 1, 0}, 0, kModel}), 0);
        ASSERT_EQ(Cart_PutPropModel(TestCartImage(), &at, &rows, {kSpinModel, 1.0f, {1, 0, 0}, 1, kModel}), 0);
        CartPropModel shortModel = {kShortModel, 1.0f, {0, 0, 0}, 0, kModel};
        // 0x30 is the 48 bytes that the refusal's log line reports.
        shortModel.size = 0x30;
        ASSERT_EQ(Cart_PutPropModel(TestCartImage(), &at, &rows, shortModel), 0);
    }
    void* load(s32 id) {
        void* r = nullptr;
        OnGame([&] { r = Res_Get(id); });
        return r;
    }
    void freeProps(s32 id) {
        // The props go first and the list they were made from is released after them, both in one
        // call on the game.
        OnGame([&] {
            Track_FreeProps();
            Res_Release(id);
        });
    }
    static bool inCell(s32 c, const void* obj) {
        // The cells hold 32-bit game addresses, so the host pointer is converted before the
        // search.
        std::vector<u32> v = cell(c);
        return std::find(v.begin(), v.end(), GamePtr<void>::toAddr(obj)) != v.end();
    }
};

TEST_F(Props, AListMakesOnePropPerWholeRecord) {
    struct Case {
        u32 bytes;
        s32 props;
    } cases[] = {{51, 0}, {52, 1}, {103, 1}, {104, 2}, {156, 3}};
    gridTrack(8, 8, -128, -128, 32);
    const std::vector<CartResource> base = rows;
    // Rounded up to a multiple of 64 and fixed for the whole test, so that each case writes its
    // list over the one before.
    const u32 listAt = (at + 63) & ~63u;
    for (const Case& c : cases) {
        rows = base;
        u32 where = listAt;
        std::vector<CartProp> list(4, CartProp{kPropModel, {0, 0, 0}});
        ASSERT_EQ(Cart_PutPropList(TestCartImage(), &where, &rows, kList, list), 0);
        // Four records are written, but the served image ends c.bytes into the list. A record
        // takes 52 bytes, so 103 bytes hold one whole record and 104 hold two; the remainder is
        // dropped.
        serve(rows.back().offset + c.bytes);
        OnGame([] { ObjList_Init(&gGame->objList); });
        EXPECT_TRUE(load(kList)) << c.bytes;
        EXPECT_EQ(s32(gPropCount), c.props) << c.bytes;
        EXPECT_EQ(gGame->objList.numAll, c.props) << c.bytes;
        EXPECT_EQ(count(kPropModel), c.props);   // held once per prop
        freeProps(kList);
        EXPECT_EQ(count(kPropModel), 0) << c.bytes;
        EXPECT_EQ(count(kModel), 0) << c.bytes;
    }
}

TEST_F(Props, APropIsPlacedWithItsCollisionCentreAndClass) {
    gridTrack(8, 8, -128, -128, 32);
    // Turned a quarter about y: row 1 stays up, so the centre is 1 above.
    ASSERT_EQ(Cart_PutPropList(TestCartImage(), &at, &rows, kList,
                               {{kPropModel, {10, 0, 20}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
                                {kSpinModel, {-10, 0, -20}, {0, 0, -1, 0, 1, 0, 1, 0, 0}}}),
              0);
    serve();
    load(kList);
    ASSERT_EQ(s32(gPropCount), 2);
    Prop* p = gProps;
    EXPECT_EQ(p[0].type, 31);
    EXPECT_EQ(p[0].visible, 1);
    EXPECT_EQ(p[0].launched, 0);
    EXPECT_EQ(p[0].behaviour, 0);
    EXPECT_FLOAT_EQ(p[0].centre.y, 1.0f);
    EXPECT_FLOAT_EQ(p[0].rot[0].z, -1.0f);
    // Class 1: drawn at 0.75, the centre from the unscaled rows (offset 1
    // along row 0 = -z).
    EXPECT_EQ(p[1].behaviour, 1);
    // The model's offset of 1 along row 0, which is (0, 0, -1), gives -20 - 1 = -21. The rows
    // scaled by 0.75 would give -20.75.
    EXPECT_FLOAT_EQ(p[1].centre.z, -21.0f);
    EXPECT_FLOAT_EQ(p[1].rot[0].z, -0.75f);
    freeProps(kList);
}

TEST_F(Props, AShortPropModelIsRefusedAndItsPropsLeftOut) {
    gridTrack(8, 8, -128, -128, 32);
    ASSERT_EQ(Cart_PutPropList(TestCartImage(), &at, &rows, kList,
                               {{kShortModel, {0, 0, 0}}, {kPropModel, {5, 0, 5}}, {kShortModel, {1, 0, 1}}}),
              0);
    serve();
    LogCapture log;
    load(kList);
    EXPECT_EQ(s32(gPropCount), 1);
    // The first and third records name the refused model, so the middle one moves up to index 0:
    // the array has no gaps.
    EXPECT_EQ(gProps.get()[0].pos.x, 5.0f);
    EXPECT_GE(CountOf(log.text(), "race: prop model 61202 is 48 bytes"), 1u) << log.text();
    freeProps(kList);
}

TEST_F(Props, ARectangleEntersEveryCellOfItsCornersRange) {
    // 8 columns x 4 rows of 10 from the origin: index = column x 4 + row.
    gridTrack(8, 4, 0, 0, 10);
    u32 obj = 0x80600000u;
    OnGame([&] { Grid_AddObjToCellsInRect(reinterpret_cast<void*>(uintptr_t(obj)), 25, 15, 35, 25); });
    for (s32 c = 0; c < 32; c++) {
        // x 25 to 35 covers columns 2 and 3, z 15 to 25 covers rows 1 and 2: 2 x 4 + 1 = 9, then
        // 10, 13 and 14.
        bool want = c == 9 || c == 10 || c == 13 || c == 14;
        EXPECT_EQ(cell(c).size(), want ? 1u : 0u) << c;
    }
    // Corners outside the grid clamp onto its edge cells.
    OnGame([&] { Grid_AddObjToCellsInRect(reinterpret_cast<void*>(uintptr_t(obj + 8)), -50, -50, -1, 100); });
    // x from -50 to -1 clamps to column 0 and z from -50 to 100 takes in all four rows, which is
    // cells 0 to 3. Cell 4 is the first of column 1.
    for (s32 r = 0; r < 4; r++) EXPECT_EQ(cell(r).size(), 1u) << r;
    EXPECT_EQ(cell(4).size(), 0u);
}

TEST_F(Props, APropNearTheWestEdgeStartsInTheFirstColumn) {
    gridTrack(8, 8, -128, -128, 32);
    // Radius 2, centre 3 inside the west edge: the rectangle's west bound
    // (-128 + 3 - 12) is clamped to -127.
    ASSERT_EQ(Cart_PutPropList(TestCartImage(), &at, &rows, kList, {{kPropModel, {-125, -1, 50}}}), 0);
    serve();
    load(kList);
    Prop* p = gProps;
    // Its east bound -113 lies in column 0 too; z 50 +- 12 lies in row 5.
    EXPECT_TRUE(inCell(0 * 8 + 5, p));
    // Column 1 starts at x -96, beyond the east bound. Row 5 runs from z 32 to 64 and so contains
    // all of 38 to 62.
    EXPECT_FALSE(inCell(1 * 8 + 5, p));
    EXPECT_FALSE(inCell(0 * 8 + 4, p));
    freeProps(kList);
}

TEST_F(Props, PropsAreDrawnOnlyWhileShownAndVisible) {
    gridTrack(8, 8, -128, -128, 32);
    ASSERT_EQ(Cart_PutPropList(TestCartImage(), &at, &rows, kList, {{kPropModel, {0, 0, 0}}}), 0);
    serve();
    load(kList);
    Prop* p = gProps;
    Gfx* list = reinterpret_cast<Gfx*>(uintptr_t(0x80700000u));
    struct Case {
        u32 shown;
        s32 visible;
        bool drawn;
    } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        Wr32(GameAddr::gPropsShown, c.shown);
        p->visible = c.visible;
        Gfx* end = nullptr;
        OnGame([&] { end = Prop_Draw(p, list); });
        // The draw returns the end of the commands it wrote, so an undrawn prop hands back the
        // start pointer unchanged.
        EXPECT_EQ(end > list, c.drawn) << c.shown << c.visible;
    }
    freeProps(kList);
}

TEST_F(Props, LoadAndFreeCyclesGiveBackTheHeapAndTheModels) {
    gridTrack(8, 8, -128, -128, 32);
    ASSERT_EQ(Cart_PutPropList(TestCartImage(), &at, &rows, kList,
                               {{kPropModel, {0, 0, 0}}, {kSpinModel, {9, 0, 9}}, {kPropModel, {50, 0, 50}}}),
              0);
    serve();
    u32 before = 0;
    for (s32 cycle = 0; cycle < 3; cycle++) {
        OnGame([] { ObjList_Init(&gGame->objList); });
        load(kList);
        EXPECT_EQ(s32(gPropCount), 3);
        EXPECT_EQ(count(kPropModel), 2);
        // Two records share kPropModel, so it is held twice. The common model is also at 2, but
        // because two prop models hold it once each, not because of the three props.
        EXPECT_EQ(count(kModel), 2);
        freeProps(kList);
        // The grid keeps its nodes until the track goes: empty it as the
        // track's release does.
        TrackCollisionMesh* m = nullptr;
        OnGame([&] { m = Track_GetMesh(); });
        auto* heads = static_cast<GamePtr<LNode>*>(m->coarseCells.get());
        OnGame([&] {
            // 8 x 8 cells. Nodes left here would still point at the freed props and would take up
            // heap, so the comparison below would fail.
            for (s32 c = 0; c < 64; c++)
                while (heads[c]) List_Remove(&heads[c], heads[c]->value);
        });
        EXPECT_EQ(count(kPropModel), 0);
        EXPECT_EQ(count(kModel), 0);
        EXPECT_EQ(gProps.get(), nullptr);
        // The baseline is taken after one full cycle, so what stays allocated from the first use
        // does not count, and later cycles must match it exactly.
        if (cycle == 0) before = HeapFree();
        else EXPECT_EQ(HeapFree(), before) << cycle;
    }
}
}  // namespace
