/*
 * Builds the mode rows, data-segment tables and layout resources of five results screens. The
 * parts meet through ids: the row texts from 378, cells from 440 and icons from 200 that the
 * tables name must be elements that Cart_ResultsResources puts in the layouts. That function walks
 * kScreens, makes each picture as a texel resource and a texture record, then ends the screen with
 * its picture file and text file.
 */
#include "tools/mkcart/cart_results.h"

#include <cstdio>
#include <cstring>

#include "game_addr.h"

const s32 kCartRacePoints[12] = {10, 8, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0};

namespace {
constexpr u32 kTextRows = 33, kFirstRowText = 378;
// Address of the cell strings, 9 bytes apart, so a cell has room for eight characters and the
// terminator.
constexpr u32 kCells = 0x80130138u;
constexpr s32 kBackdrop = 500;
constexpr s32 kFontRecordBase = 71800;  // + style index of the front end's styles
constexpr s32 kRowStyle = 70136, kCellStyle = 70134;
constexpr s32 kCarIds = 24, kNamePart = 11;  // a car's name: two parts of 11 bytes
constexpr s32 kFirstTexture = 76000;  // after the race flow's (73000-73099) and the records' (74000-75999)

void Be32(CartBytes& b, u32 v) {
    for (int i = 3; i >= 0; i--) b.push_back(u8(v >> (8 * i)));
}
// Copies the float's bits instead of converting its value: 200.0f is stored as 43 48 00 00.
void F32(CartBytes& b, float f) {
    u32 u;
    memcpy(&u, &f, 4);
    Be32(b, u);
}
void Str(CartBytes& b, const char* s) {
    for (; *s; s++) b.push_back(u8(*s));
    b.push_back(0);
}

struct Screen {
    s32 layoutA;
    u32 colour;
    std::vector<s32> bgs;  // added by the screen, each a 24 x 12 block
    bool rows;             // row icons and markers
    s32 bgY = kCartResultsPicY;
    bool window = false;   // see-through in the podium's window
};
// Texture ids run on from one screen to the next, so reordering these rows or adding a picture
// renumbers the textures after it.
const Screen kScreens[] = {
    {70444, kCartArenaResultsColour, {122, 189}, true},
    {70446, kCartRaceResultsColour, {191, 190}, true},
    {70378, kCartCircuitTableColour, {65, 192}, true},
    {70386, kCartRetryColour, {}, false},
    {70388, kCartPodiumColour, {104, 105, 106}, false, kCartPodiumLabelY, true},
};
}  // namespace

void Cart_ResultsModes(CartBootData* boot) {
    using namespace GameAddr;
    // Only grows the list, so rows that other builders have already set are kept.
    if (boot->modes.size() < 47) boot->modes.resize(47);
    // up, down, left, right, B, A, Start, update, enter
    auto row = [&](s32 m, std::initializer_list<u32> slots) {
        CartModeRow r{};
        u32 i = 0;
        for (u32 s : slots) r.slots[i++] = s;
        boot->modes[size_t(m)] = r;
    };
    row(34, {Results_ScrollUp, Menu_IncrementCount, 0, 0, 0, SmashbowlResults_Continue, 0, 0, Results_DrawStandings});
    row(35, {Results_ScrollUp, Menu_IncrementCount, 0, 0, 0, RaceResults_Continue, 0, 0, Results_BuildStandings});
    row(36, {Results_ScrollUp, Menu_IncrementCount, 0, 0, CircuitTable_Back, Race_ProcessResult, 0, 0,
             Results_BuildTable});
    row(40, {RetryMenu_Toggle, RetryMenu_Toggle, 0, 0, 0, RetryMenu_Select, 0, 0, Menu_SetupRetryPlaceText});
    row(41, {0, 0, 0, 0, 0, Podium_Continue, 0, 0, Podium_Init});
}

std::vector<CartPlacement> Cart_ResultsData(void) {
    using namespace GameAddr;
    std::vector<CartPlacement> out;
    auto put = [&](u32 addr, const CartBytes& b) { out.push_back({addr, b}); };
    CartBytes names, cells, lineY, iconY, colX3, colX2, icons, points, bonus;
    for (s32 l = 0; l < 6; l++) {
        Be32(names, kFirstRowText + u32(l));
        for (s32 c = 0; c < 3; c++) Be32(cells, u32(kCartResultCellBase + 3 * l + c));
        F32(lineY, float(kCartResultLineY + kCartResultLineStep * l));
        F32(iconY, float(kCartResultLineY - 2 + kCartResultLineStep * l));
    }
    for (float x : {200.0f, 250.0f, 300.0f}) F32(colX3, x);
    for (float x : {240.0f, 300.0f}) F32(colX2, x);
    for (s32 i = 0; i < 12; i++) Be32(icons, u32(kCartResultIconBase + i)), Be32(points, u32(kCartRacePoints[i]));
    for (s32 c = 0; c < 4; c++) Be32(bonus, u32(c));
    put(gResultNameIds, names);
    put(gResultCellIds, cells);
    put(gResultLineY, lineY);
    put(gResultIconY, iconY);
    put(gResultColX3, colX3);
    put(gResultColX2, colX2);
    // One icon list serves all three modes because each layout with rows holds the same ids, 200
    // to 211.
    put(kResultIcons34, icons);
    put(kResultIcons35, icons);
    put(kResultIcons36, icons);
    put(gRacePointsByPlace, points);
    put(gCupBonusCars, bonus);
    // Car id k (0-23): "CAR" and its two-digit id, then "MK" and a letter
    // for its id mod 12.
    for (s32 k = 0; k < kCarIds; k++) {
        // Zero-filled and copied whole, so short names keep the fixed stride of 22 bytes: car 13
        // is "CAR13" and "MKB" at offset 286.
        char part[2][kNamePart] = {};
        snprintf(part[0], sizeof part[0], "CAR%02d", k);
        snprintf(part[1], sizeof part[1], "MK%c", 'A' + k % 12);
        CartBytes b(part[0], part[0] + kNamePart);
        b.insert(b.end(), part[1], part[1] + kNamePart);
        put(gCarNames + u32(2 * kNamePart * k), b);
    }
    CartBytes filler, sep, number, player, retry, quit, words;
    Str(filler, "-");
    Str(sep, " ");
    Str(number, "%d");
    Str(player, "PLAYER ");
    // The two choices are text rows 0 and 1 of the retry layout, ids 378 and 379.
    Be32(retry, kFirstRowText + 0);
    Be32(quit, kFirstRowText + 1);
    for (int i = 0; i < 3; i++) F32(words, 0.0f);
    put(kResultFiller, filler);
    put(kResultNameSep, sep);
    put(kResultNumberFormat, number);
    put(kResultPlayerFormat, player);
    put(kRetryChoiceId, retry);
    put(kQuitChoiceId, quit);
    put(kPodiumSpawnWords, words);
    return out;
}

std::vector<CartUiTextPair> Cart_ResultsTextPairs(void) {
    std::vector<CartUiTextPair> t;
    for (s32 l = 0; l < 6; l++)
        for (s32 c = 0; c < 3; c++) t.push_back({kCartResultCellBase + 3 * l + c, kCells + 27u * u32(l) + 9u * u32(c)});
    return t;
}

std::vector<CartUiResource> Cart_ResultsResources(const CartFrontEnd& opts) {
    std::vector<CartUiResource> res;
    s32 nextTex = kFirstTexture;
    for (const Screen& s : kScreens) {
        std::vector<CartUiElem> elems;
        // Each call takes two ids, texels first and then the record that refers to them, and
        // pushes them in that order; the window code below relies on it.
        auto add = [&](s32 id, s32 x, s32 y, s32 w, s32 h, u32 colour, u8 append) {
            s32 data = nextTex++, record = nextTex++;
            res.push_back({data, Cart_UiSolidTexels(w, h, 2, colour)});
            res.push_back({record, Cart_UiTexRecord({2, data, w, h, 0, 2})});
            elems.push_back({id, 2, data, record, f32(x), f32(y), 0, 0, 1, 1, 0, append, 0, 0, 0, 0, 0});
        };
        add(kBackdrop, 0, 0, opts.picWidth, opts.picHeight, s.colour, 1);
        // The backdrop is the last picture added, so its texels are second from the end of res.
        // This has to come before the next add, which would shift that position and could
        // reallocate res under the reference.
        if (s.window) {
            // See-through there: the screen is drawn over its scene.
            CartBytes& texels = res[res.size() - 2].bytes;
            const s32 w = opts.picWidth, h = opts.picHeight;
            // Scales the window from 320 x 240 screen units to the picture's size; at 160 x 120 it
            // covers columns 48 to 151 and rows 48 to 87. A texel is two bytes, and both are
            // cleared.
            for (s32 y = kCartPodiumWindowY * h / 240; y < (kCartPodiumWindowY + kCartPodiumWindowH) * h / 240; y++)
                for (s32 x = kCartPodiumWindowX * w / 320; x < (kCartPodiumWindowX + kCartPodiumWindowW) * w / 320; x++)
                    texels[2 * size_t(w * y + x)] = texels[2 * size_t(w * y + x) + 1] = 0;
        }
        s32 k = 0;
        for (s32 id : s.bgs)
            add(id, kCartResultsPicX + kCartResultsPicStep * k++, s.bgY, kCartResultsPicW, kCartResultsPicH,
                kCartResultsPicColour, 0);
        if (s.rows) {
            // Icons and markers start wholly above the screen, at y -20 and at most 8 high, so
            // they stay out of sight until they are moved.
            for (s32 i = 0; i < 12; i++) add(kCartResultIconBase + i, 25, -20, 8, 8, kCartResultIconColour, 0);
            for (s32 p = 0; p < 4; p++) add(193 + p, 25, -20, 4, 4, 0xF80000FFu + (u32(p) << 16), 0);
        }
        // Row l names the car on visible line l: its text stands on the
        // line, left of the cells.
        std::vector<CartUiText> texts;
        // All 33 rows go into every layout. With row icons, the first six are the names at x 40, y
        // 60 to 160; other rows stand at x 16, 7 apart, so row 32 is at y 232.
        for (u32 r = 0; r < kTextRows; r++) {
            const bool name = s.rows && r < 6;
            const s16 x = name ? s16(kCartResultNameX) : 16,
                      y = name ? s16(kCartResultLineY + kCartResultLineStep * s32(r)) : s16(8 + 7 * r);
            texts.push_back({s32(kFirstRowText + r), kRowStyle, kFontRecordBase + 2, x, y, 0, u8(!s.rows && r < 6), 0, 0});
        }
        // Six lines of three cells, with the same ids that Cart_ResultsData lists and
        // Cart_ResultsTextPairs gives strings to.
        if (s.rows)
            for (s32 i = 0; i < 18; i++)
                texts.push_back({kCartResultCellBase + i, kCellStyle, kFontRecordBase + 1, 0, 0, 0, 0, 0, 0});
        // The text file takes the id after the picture file, so layoutA values must be at least
        // two apart, as 70444 and 70446 are.
        res.push_back({s.layoutA, Cart_UiElemFile(elems)});
        res.push_back({s.layoutA + 1, Cart_UiTextFile(texts)});
    }
    return res;
}
