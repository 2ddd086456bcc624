// Triangles: rejection, the hidden scene and culling before any state is
// sent, the batch limits, the primitive depth and the seamless sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gfx_texkit.h"

using namespace texkit;

namespace {

// Drives the triangle code in two ways. The culling and index tests fill rsp.loaded_vertices by
// hand and call gfx_sp_tri1 directly, which needs gfx_start_frame first; the others plant vertices
// and a display list in game memory and run it with gfx_run. Results are read from the batch still
// being filled (g_gfx.buf_vbo), from the recorder's draws and calls, or from the sky tables in
// g_gfx.tex. The sky tests plant one scene of four pieces and draw it for several frames, since a
// piece's neighbours are known only after they have been drawn.
constexpr u32 kList = 0x80100000;
constexpr u32 kVtx = 0x80180000;
constexpr u32 kTex = 0x80200000;

using GfxTriangles = GfxTest;

struct V {
    float x, y, w;
    u8 rej = 0;
};

// Writing the loaded vertex directly skips the transform, so w and the reject bits can be set to
// any combination. clip_rej is not worked out from x and y here: a case has to supply it.
void setVertex(int i, const V& v) {
    LoadedVertex& l = rsp.loaded_vertices[i];
    l = LoadedVertex{};
    l.x = v.x, l.y = v.y, l.z = 0, l.w = v.w;
    l.clip_rej = v.rej;
    l.color = RGBA{255, 255, 255, 255};
    l.slot = -1;
}

TEST_F(GfxTriangles, RejectionHiddenSceneAndCulling) {
    // Screen winding: ccw has cross < 0, cw cross > 0.
    const V ccw[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    // The same three points as ccw with the last two swapped, which turns the winding round.
    const V cw[3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
    // ccw on screen, but one vertex behind the eye: the projection mirrored it.
    const V ccwOneBehind[3] = {{0, 0, 1}, {1, 0, 1}, {0, -1, -1}};
    // Two behind: mirrored twice.
    const V ccwTwoBehind[3] = {{0, 0, 1}, {-1, 0, -1}, {0, -1, -1}};
    // All three points lie on one line, so the cross product is 0. Either cull bit alone must drop
    // such a triangle.
    const V flat[3] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
    // Rejection needs one bit shared by all three vertices: 1 & 5 & 1 = 1 drops this one.
    const V allLeft[3] = {{-2, 0, 1, 1}, {-3, 0, 1, 1 | 4}, {-2, 1, 1, 1}};
    // Here 1 & 4 & 1 = 0, so the triangle is kept although its positions are the same. The bits
    // decide, not x.
    const V someLeft[3] = {{-2, 0, 1, 1}, {-3, 0, 1, 4}, {-2, 1, 1, 1}};
    struct {
        const char* name;
        const V* v;
        u32 cull;
        bool hidden, perspective, drawn;
    } cases[] = {
        {"ccw, no culling", ccw, 0, false, false, true},
        {"cw, no culling", cw, 0, false, false, true},
        {"ccw, cull back", ccw, G_CULL_BACK, false, false, true},
        {"cw, cull back", cw, G_CULL_BACK, false, false, false},
        {"ccw, cull front", ccw, G_CULL_FRONT, false, false, false},
        {"cw, cull front", cw, G_CULL_FRONT, false, false, true},
        {"ccw, cull both", ccw, G_CULL_FRONT | G_CULL_BACK, false, false, false},
        {"cw, cull both", cw, G_CULL_FRONT | G_CULL_BACK, false, false, false},
        {"ccw one w < 0, cull back", ccwOneBehind, G_CULL_BACK, false, false, false},
        {"ccw one w < 0, cull front", ccwOneBehind, G_CULL_FRONT, false, false, true},
        {"ccw two w < 0, cull back", ccwTwoBehind, G_CULL_BACK, false, false, true},
        {"edge-on, cull back", flat, G_CULL_BACK, false, false, false},
        {"edge-on, cull front", flat, G_CULL_FRONT, false, false, false},
        {"all left of the screen", allLeft, 0, false, false, false},
        {"left bits not shared", someLeft, 0, false, false, true},
        {"hidden scene, perspective", ccw, 0, true, true, false},
        {"hidden scene, orthographic", ccw, 0, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfxTestSetUp();
        gfx_start_frame();
        for (int i = 0; i < 3; i++) setVertex(i, c.v[i]);
        rsp.geometry_mode = c.cull;
        // A perspective projection takes w from -z, which puts -1 in this element, while an
        // orthographic one has 0. Hiding the scene uses this to drop the world and keep what is
        // drawn flat over it.
        rsp.P_matrix[2][3] = c.perspective ? -1.0f : 0.0f;
        gfx_scene_hidden = c.hidden ? 1 : 0;
        // Clears what the set-up sent, so that any call left afterwards came from the triangle
        // itself.
        Rec().clear();
        gfx_sp_tri1(0, 1, 2);
        EXPECT_EQ(g_gfx.buf_vbo_num_tris, c.drawn ? 1u : 0u);
        if (!c.drawn) EXPECT_TRUE(Rec().calls.empty()) << "a dropped triangle sends no state";
        // The statistic counts triangles submitted, dropped ones included.
        EXPECT_EQ(g_gfx.stats.tris, 1u);
    }
    // The switch is a global, so the last case's value must not reach other tests.
    gfx_scene_hidden = 0;
}

// Index 64 stands for vertex 0, 65 for 1 and 66 for 2; without the wrap they would select other
// slots.
TEST_F(GfxTriangles, IndicesWrapAtSixtyFour) {
    gfx_start_frame();
    setVertex(0, {0, 0, 1});
    setVertex(1, {1, 0, 1});
    setVertex(2, {0, 1, 1});
    gfx_sp_tri1(64, 65, 66);
    ASSERT_EQ(g_gfx.buf_vbo_num_tris, 1u);
    // No colour or texture input is set up, so a vertex is 4 floats and element 4 is the second
    // one's x. Vertices 0 and 2 both have x = 0, so a 1 can only be vertex 1.
    EXPECT_EQ(g_gfx.buf_vbo[4], 1.0f) << "the second vertex is vertex 1";
}

void putTriangle() {
    GfxPutVertices(kVtx, {{0, 0, 0, 0, 0, {255, 0, 0, 255}},
                          {1, 0, 0, 0, 0, {0, 255, 0, 255}},
                          {0, 1, 0, 0, 0, {0, 0, 255, 255}}},
                   Marks::BigEndian);
}

// A batch holds 256 triangles: it is sent when the last one fits, for FLUSH_FULL, and the 257th
// goes out at the end of the list, for FLUSH_END.
TEST_F(GfxTriangles, TheTwoHundredFiftySixthTriangleSendsTheBatch) {
    putTriangle();
    DlBuilder d(kList);
    CombineShade(d);
    d.vtx(3, 0, kVtx);
    for (int i = 0; i < 257; i++) d.tri1(0, 1, 2);
    d.end();
    gfx_run(d.host(), 0);
    ASSERT_EQ(Rec().draw_tris, (std::vector<size_t>{256, 1}));
    // flush_whys and flush_counts run in parallel, with flush_used entries in use. The map makes
    // the check independent of their order.
    std::map<FlushReason, u32> counts;
    for (u32 i = 0; i < g_gfx.flush_used; i++) counts[g_gfx.flush_whys[i]] = g_gfx.flush_counts[i];
    EXPECT_EQ(counts[FLUSH_FULL], 1u);
    EXPECT_EQ(counts[FLUSH_END], 1u);
    // Shade with blending: position and one input with alpha.
    EXPECT_EQ(Rec().draws[0].size(), 256u * 3 * 8);
}

// A rectangle is two triangles and may not be split. 255 + 2 would pass the limit of 256, so the
// waiting batch has to go out first.
TEST_F(GfxTriangles, RectangleAtTwoHundredFiftyFiveTrianglesStartsANewBatch) {
    putTriangle();
    DlBuilder d(kList);
    CombineShade(d);
    d.vtx(3, 0, kVtx);
    for (int i = 0; i < 255; i++) d.tri1(0, 1, 2);
    FillRect(d, 10, 10, 20, 20);
    d.end();
    gfx_run(d.host(), 0);
    EXPECT_EQ(Rec().draw_tris, (std::vector<size_t>{255, 2}));
    for (const auto& floats : Rec().draws) EXPECT_LE(floats.size(), size_t(kVboFloats));
}

TEST_F(GfxTriangles, PrimitiveDepthOnlyWhereTheGameDrawsTheWorld) {
    for (int world : {0, 1}) {
        SCOPED_TRACE(world ? "race" : "menu");
        GfxTestSetUp();
        putTriangle();
        // The draws_world hook takes a lambda without captures, so the loop's value reaches it
        // through a static.
        static int sWorld;
        sWorld = world;
        g_gfx.tex.draws_world = [] { return sWorld; };
        DlBuilder e(kList);
        CombineShade(e);
        // The other-mode bit selects the primitive depth instead of the vertex's, and command 0xEE
        // carries that depth in its upper 16 bits.
        e.otherModeL(2, 1, 4).cmd(0xEE000000, 16383u << 16).vtx(3, 0, kVtx).tri1(0, 1, 2).end();
        gfx_run(e.host(), 0);
        ASSERT_EQ(Rec().draws.size(), 1u);
        // Element 2 is the first vertex's z. The value wanted in the race is about -0.00003, so
        // the tolerance of 1e-6 is tight enough to tell it from the vertex's own 0.
        float z = Rec().draws[0][2];
        // 16383 / 32767 of the way from -1 to 1.
        if (world) EXPECT_NEAR(z, 2.0f * 16383.0f / 32767.0f - 1.0f, 1e-6f);
        else EXPECT_EQ(z, 0.0f) << "the vertex's own depth";
    }
}

TEST_F(GfxTriangles, RecordingSeesEveryEmittedVertexWithItsPrimitiveDepth) {
    static std::vector<float> sZprim;
    sZprim.clear();
    // A NaN depth means that the vertex uses its own z. The first triangle comes before the depth
    // mode is set and must report NaN; the second gets 2 * 32767 / 32767 - 1 = 1.
    gfx_record_vertex = [](const LoadedVertex*, float zprim) { sZprim.push_back(zprim); };
    g_gfx.tex.draws_world = [] { return 1; };
    gfx_interp_mode = 1;
    putTriangle();
    DlBuilder d(kList);
    CombineShade(d);
    d.vtx(3, 0, kVtx).tri1(0, 1, 2).otherModeL(2, 1, 4).cmd(0xEE000000, 32767u << 16).tri1(0, 1, 2);
    FillRect(d, 10, 10, 20, 20);
    d.end();
    gfx_run(d.host(), 0);
    gfx_record_vertex = nullptr;
    ASSERT_EQ(sZprim.size(), 3u + 3u + 6u) << "three a triangle, six a rectangle";
    for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isnan(sZprim[i]));
    for (int i = 3; i < 6; i++) EXPECT_EQ(sZprim[i], 1.0f);
}

// ---------------------------------------------------------------------------
// The seamless sky: four 4 x 4 pieces in a 2 x 2 grid, piece p at column p % 2
// and row p / 2, corners at -1, 0, 1 in object space. Texel (x, y) of piece p
// is RGBA 5-5-5-1 red p + 1, green x + 1, blue y + 1.

u8 c5(u32 v) { return u8(v * 255 / 31); }
// The expected RGBA8 of one texel. Because the colour holds piece, x and y, a wrong border texel
// shows where it was taken from.
std::vector<u8> texelOf(u32 p, u32 x, u32 y) { return {c5(p + 1), c5(x + 1), c5(y + 1), 255}; }

// Plants the four textures, their vertices and the list at kList that draws them. cms is the wrap
// mode for both axes, where 2 is clamp.
void putSky(u32 cms) {
    for (u32 p = 0; p < 4; p++) {
        std::vector<u8> b;
        for (u32 y = 0; y < 4; y++)
            for (u32 x = 0; x < 4; x++) {
                // Texel (0, 0) of piece 0 is 1 << 11 | 1 << 6 | 1 << 1 | 1 = 0x0843. The + 1 in
                // each channel keeps 0 unused.
                u16 v = u16((p + 1) << 11 | (x + 1) << 6 | (y + 1) << 1 | 1);
                b.push_back(u8(v >> 8));
                b.push_back(u8(v));
            }
        PutTexBytes(kTex + 0x100 * p, b, TexMarks::BigEndian);
        // Rows go down while y goes up: piece 0 has its top left corner at (-1, 1) and piece 3 at
        // (0, 0). Neighbours therefore share exact corner positions. A coordinate of 256 is 8
        // texels in s10.5, and half of that is the piece's 4.
        s16 x0 = s16(p % 2) - 1, y0 = 1 - s16(p / 2);
        // s, t in s10.5 at texture scale one half.
        GfxPutVertices(kVtx + 0x40 * p,
                       {{x0, y0, 0, 0, 0, {255, 255, 255, 255}},
                        {s16(x0 + 1), y0, 0, 256, 0, {255, 255, 255, 255}},
                        {x0, s16(y0 - 1), 0, 0, 256, {255, 255, 255, 255}},
                        {s16(x0 + 1), s16(y0 - 1), 0, 256, 256, {255, 255, 255, 255}}},
                       Marks::BigEndian);
    }
    DlBuilder d(kList);
    CombineTexel0(d);
    d.otherModeL(2, 1, 4).texture(0x8000, 0x8000, 0);
    for (u32 p = 0; p < 4; p++) {
        SetTImg(d, kRgba, k16b, 1, kTex + 0x100 * p);
        SetTile(d, {7, kRgba, k16b, 0, 0});
        LoadBlock(d, 7, 15);
        Tile t{0, kRgba, k16b, 1, 0};
        t.cms = t.cmt = cms;
        // A mask of 2 repeats every 4 texels. It is needed for the repeating case, as repeat
        // without a mask is turned into clamp.
        t.masks = t.maskt = cms == 2 ? 0 : 2;
        SetTile(d, t);
        // The tile size is in quarter texels, so 12 is the last texel, 3.
        SetTileSize(d, 0, 0, 0, 12, 12);
        d.vtx(4, 0, kVtx + 0x40 * p).tri2(0, 2, 1, 1, 2, 3);
    }
    d.end();
}

// The texture id of piece p.
u32 idOf(u32 p) {
    // The cache is searched by host address alone, which is enough because each piece is loaded in
    // one form only.
    for (auto& [key, v] : g_gfx.tex.cache)
        if (key.addr == Host(kTex + 0x100 * p)) return v.texture_id;
    ADD_FAILURE() << "piece " << p << " has no texture";
    return 0;
}

// The last image uploaded into each texture id.
std::map<u32, std::vector<u8>> lastUploads() {
    // Uploads are recorded without an id, so the calls are replayed: the last select_texture names
    // the texture that the next upload goes to. n steps through Rec().uploads together with the
    // upload calls, and a later upload replaces an earlier one of the same id.
    std::map<u32, std::vector<u8>> out;
    u32 selected = 0;
    size_t n = 0;
    for (const std::string& c : Rec().calls) {
        unsigned tile, id, lin;
        if (sscanf(c.c_str(), "select_texture(%u,%u,%u)", &tile, &id, &lin) == 3) selected = id;
        else if (c.rfind("upload_texture", 0) == 0) out[selected] = Rec().uploads[n++];
    }
    return out;
}

// w is the width of the image in texels, 6 for a padded piece. The image must contain the texel,
// as nothing here checks the range.
std::vector<u8> at(const std::vector<u8>& img, u32 w, u32 x, u32 y) {
    return std::vector<u8>(img.begin() + (y * w + x) * 4, img.begin() + (y * w + x) * 4 + 4);
}

class GfxSky : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // Set after the base set-up, in the same order as the test that calls GfxTestSetUp again.
        g_gfx.tex.draws_world = [] { return 1; };
    }
    void drawFrames(int n) {
        // The builder adds no commands; it only supplies the host address of the list that putSky
        // has already written, so putSky must come first.
        DlBuilder d(kList);
        for (int i = 0; i < n; i++) {
            gfx_run(d.host(), 0);
            gfx_end_frame();
        }
    }
};

TEST_F(GfxSky, PiecesGetTheBorderTexelsOfTheirNeighbours) {
    putSky(2);
    // In the first frame piece 0 is drawn before its neighbours have been seen. The second frame
    // pads it again with their texels.
    drawFrames(2);
    std::map<u32, std::vector<u8>> img = lastUploads();
    ASSERT_EQ(g_gfx.tex.sky_pads.size(), 4u);
    auto padded = [&](u32 p) {
        // sky_pads is keyed by the piece's own texture id and holds the id of its padded copy.
        u32 id = g_gfx.tex.sky_pads.at(idOf(p)).id;
        EXPECT_EQ(img[id].size(), 6u * 6 * 4);
        return img[id];
    };
    std::vector<u8> p0 = padded(0), p3 = padded(3);
    // Top left piece: right border from piece 1, bottom border from piece 2,
    // its own edge texels on the left and at the top.
    EXPECT_EQ(at(p0, 6, 3, 2), texelOf(0, 2, 1)) << "inside";
    // Texel (x, y) of the piece sits at (x + 1, y + 1) in the 6 x 6 copy. Column 5 is thus the
    // right border, and row 1 there matches row 0 of piece 1.
    EXPECT_EQ(at(p0, 6, 5, 1), texelOf(1, 0, 0)) << "right border";
    EXPECT_EQ(at(p0, 6, 5, 4), texelOf(1, 0, 3)) << "right border";
    EXPECT_EQ(at(p0, 6, 1, 5), texelOf(2, 0, 0)) << "bottom border";
    EXPECT_EQ(at(p0, 6, 0, 1), texelOf(0, 0, 0)) << "left edge clamped";
    EXPECT_EQ(at(p0, 6, 2, 0), texelOf(0, 1, 0)) << "top edge clamped";
    // The corner is taken from piece 2 below with x clamped to 3, not from piece 3 on the
    // diagonal.
    EXPECT_EQ(at(p0, 6, 5, 5), texelOf(2, 3, 0)) << "corner: its row's neighbour";
    EXPECT_EQ(at(p0, 6, 0, 0), texelOf(0, 0, 0)) << "corner";
    // Bottom right piece: left border from piece 2, top border from piece 1.
    EXPECT_EQ(at(p3, 6, 0, 1), texelOf(2, 3, 0)) << "left border";
    EXPECT_EQ(at(p3, 6, 1, 0), texelOf(1, 0, 3)) << "top border";
    EXPECT_EQ(at(p3, 6, 5, 1), texelOf(3, 3, 0)) << "right edge clamped";
    EXPECT_EQ(at(p3, 6, 4, 5), texelOf(3, 3, 3)) << "bottom edge clamped";
}

TEST_F(GfxSky, PaddedTextureIsBoundForTheTriangleOnly) {
    putSky(2);
    drawFrames(1);
    Rec().clear();
    drawFrames(1);
    // Every sky triangle: the padded texture and clamp, one draw, the piece's own texture again.
    u32 pad0 = g_gfx.tex.sky_pads.at(idOf(0)).id;
    std::vector<std::string> calls;
    // Only selections and draws are kept, so the order can be compared without the uploads and
    // sampler calls between them.
    for (const std::string& c : Rec().calls)
        if (c.rfind("select_texture", 0) == 0 || c.rfind("draw_triangles", 0) == 0) calls.push_back(c);
    ASSERT_GE(calls.size(), 6u);
    // The first piece is re-padded now that its neighbours are known.
    std::vector<std::string> want = {"select_texture(0,1,0)", "select_texture(0," + std::to_string(pad0) + ",0)",
                                     "select_texture(0," + std::to_string(pad0) + ",0)", "draw_triangles(18,1)",
                                     "select_texture(0,1,0)"};
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5), want);
    // Texture coordinates step over the border texel and are normalised to 6 texels.
    const std::vector<float>& tri = Rec().draws[0];
    // The first corner has s = t = 0, which becomes (0 + 1) / 6. Floats 4 and 5 follow the four of
    // the position, and 3 vertices of 6 floats make the 18 in the draw call.
    EXPECT_FLOAT_EQ(tri[4], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(tri[5], 1.0f / 6.0f);
    EXPECT_FALSE(g_gfx.tex.sky_pad_on);
    // After the last triangle the piece's own texture is bound again, so later draws do not pick
    // up the padded one.
    EXPECT_EQ(g_gfx.rendering_state.textures[0], idOf(3));
}

TEST_F(GfxSky, NoPaddingWithoutClampOrWithTheSwitchOff) {
    struct {
        u32 cms, seamless;
    } cases[] = {{0, 1}, {2, 0}};
    // The first case repeats instead of clamping and the second turns the switch off; either must
    // be enough to prevent padding.
    for (const auto& c : cases) {
        GfxTestSetUp();
        g_gfx.tex.draws_world = [] { return 1; };
        gfx_seamless_sky = c.seamless;
        putSky(c.cms);
        drawFrames(2);
        EXPECT_TRUE(g_gfx.tex.sky_pads.empty()) << "cms " << c.cms << " seamless " << c.seamless;
        EXPECT_EQ(Rec().named("upload_texture(6,6)").size(), 0u);
    }
}

TEST_F(GfxSky, RewritingAPieceDropsThePadsThatUseIt) {
    putSky(2);
    drawFrames(2);
    ASSERT_EQ(g_gfx.tex.sky_pads.size(), 4u);
    u32 pad1 = g_gfx.tex.sky_pads.at(idOf(1)).id;
    // Piece 0 changes: its own pad and its neighbours' pads go with it, and
    // whoever keeps texture ids is told.
    static std::vector<u32> sTold;
    sTold.clear();
    gfx_on_textures_deleted = [](const u32* ids, size_t n) { sTold.insert(sTold.end(), ids, ids + n); };
    // The ids are collected before the rewrite, because the entries are dropped during the next
    // run. Piece 3 is not in the list: its border comes from pieces 1 and 2, so its pad stays
    // valid.
    std::vector<u32> pads = {g_gfx.tex.sky_pads.at(idOf(0)).id, pad1, g_gfx.tex.sky_pads.at(idOf(2)).id};
    Port_Wr16(reinterpret_cast<void*>(uintptr_t(kTex)), 0xFFFF);
    Rec().clear();
    DlBuilder d(kList);
    gfx_run(d.host(), 0);
    gfx_on_textures_deleted = nullptr;
    EXPECT_EQ(Rec().named("delete_texture(" + std::to_string(pad1) + ")").size(), 1u);
    std::sort(sTold.begin(), sTold.end());
    std::sort(pads.begin(), pads.end());
    EXPECT_EQ(sTold, pads);
    std::map<u32, std::vector<u8>> img = lastUploads();
    std::vector<u8> p0 = img.at(g_gfx.tex.sky_pads.at(idOf(0)).id);
    // (1, 1) in the padded copy is the piece's texel (0, 0), the one just written as opaque white.
    EXPECT_EQ(at(p0, 6, 1, 1), (std::vector<u8>{255, 255, 255, 255})) << "the new texel";
}

TEST_F(GfxSky, CacheClearDeletesThePaddedTextures) {
    putSky(2);
    drawFrames(2);
    std::vector<u32> pads;
    // The ids have to be read before the clear empties the table.
    for (auto& [orig, p] : g_gfx.tex.sky_pads) pads.push_back(p.id);
    Rec().clear();
    gfx_texture_cache_clear();
    for (u32 id : pads) EXPECT_EQ(Rec().named("delete_texture(" + std::to_string(id) + ")").size(), 1u) << id;
    // Four pieces and their four padded copies.
    EXPECT_EQ(Rec().named("delete_texture").size(), 8u);
    EXPECT_TRUE(g_gfx.tex.sky_texels.empty());
    EXPECT_TRUE(g_gfx.tex.sky_corners.empty());
}

}  // namespace
