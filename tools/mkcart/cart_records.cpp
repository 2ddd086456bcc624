// The synthetic results, records and credits screens (see cart_records.h).
#include "tools/mkcart/cart_records.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game_addr.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_track_car_menus.h"

const s32 kCartRecordPageTracks[12] = {4, 0, 5, 6, 1, 7, 8, 2, 9, 10, 3, 11};

namespace {
constexpr s32 kBackdrop = 500;
constexpr u32 kTextRows = 33, kFirstRowText = 378;
constexpr s32 kCells = 18;
constexpr s32 kLetters = 26, kLetterRowBytes = 6;  // the letter wheel's table: byte 0 of a row is its letter
constexpr s32 kNormalStyle = 70136, kFontRecord = 71802;  // the front end's normal style and its record
constexpr s32 kNamePicRecord = 71142;

struct Be {
    CartBytes b;
    Be& u32be(u32 v) {
        for (int i = 3; i >= 0; i--) b.push_back(u8(v >> (8 * i)));
        return *this;
    }
    Be& s32be(s32 v) { return u32be(u32(v)); }
    Be& f32be(float f) {
        u32 u;
        memcpy(&u, &f, 4);
        return u32be(u);
    }
    Be& f64be(double d) {
        u64 u;
        memcpy(&u, &d, 8);
        return u32be(u32(u >> 32)).u32be(u32(u));
    }
    Be& str(const char* s) {
        for (; *s; s++) b.push_back(u8(*s));
        b.push_back(0);
        return *this;
    }
    Be& zeros(int n) {
        b.insert(b.end(), size_t(n), 0);
        return *this;
    }
};

// A background element record (UiElemDesc, 72 bytes) in console order.
CartBytes ElemDesc(s32 id, s32 tex, s32 record, float x, float y) {
    Be e;
    e.u32be(0).s32be(id).s32be(2).u32be(0).u32be(0).s32be(tex).s32be(record);
    e.f32be(x).f32be(y).f32be(0).f32be(0).f32be(1).f32be(1).f32be(0);
    e.zeros(4).zeros(4).s32be(0).s32be(0);
    return e.b;
}

struct Pic {
    s32 id;
    s32 x, y, w, h;
    u32 colour;
    s32 texId = 0;  // 0: a texture of its own; else another's texels, with a record of its own
};
struct Window {
    s32 x, y, w, h;  // screen pixels
};
struct Screen {
    s32 layoutA;
    u32 colour;
    std::vector<Pic> pics;              // in file A, not appended
    std::vector<s32> appended = {};     // pictures appended at the load
    std::vector<s32> texts = {};        // text rows appended at the load
    std::vector<Window> windows = {};   // where the backdrop is see-through
    s32 backdrop = kBackdrop;           // the backdrop's element id
};

std::vector<Screen> Screens() {
    std::vector<Pic> icons;
    for (s32 i = 0; i < 8; i++)
        icons.push_back({313 + i, kCartTagIconX, kCartTagLineY + kCartTagLineStep * i, kCartTagIconSize,
                         kCartTagIconSize, kCartTagIconColour});
    const Pic prev = {159, 197, 73, 16, 16, kCartRecordsArrowColour};
    const Pic next = {160, 289, 73, 16, 16, kCartRecordsArrowColour};
    const Pic rule = {38, 10, 200, 300, 8, 0x404040FFu}, attract = {36, 120, 220, 80, 12, 0xF8F8F8FFu};
    const std::vector<Pic> arrows = {prev, next, {37, 10, 100, 300, 8, 0x404040FFu}, rule, attract};
    // The records pages: a page turn draws only the labels, the track's
    // pictures, 37 and 38 before the rows and the arrows, so the page's
    // backdrop is 37, see-through where the labels and pictures stand
    // under it. The pause's picture shows on the way back.
    const std::vector<Pic> pages = {prev, next, rule, attract,
                                    {57, 0, 0, kCartPausePicW, kCartPausePicH, kCartPausePicColour, kCartPausePicture}};
    const std::vector<Window> underPages = {{206, 65, 32, 16}, {10, 20, 32, 16}, {200, 40, 16, 16}, {200, 60, 32, 8}};
    return {
        {70390, kCartLapTimesColour, {{35, 10, 10, 300, 20, 0x303030FFu}, {64, 10, 40, 120, 120, 0x404040FFu}}},
        {70392, kCartBombResultsColour, icons, {}, {378, 379, 380, 381}},
        {70394, kCartTeamResultsColour, {}, {}, {378, 379, 380, 381}},
        {70380, kCartNewRecordsColour, arrows},
        {70382, kCartNameEntryColour,
         {{115, 10, 10, 300, 20, 0x303030FFu}, {66, 10, 200, 300, 20, 0x303030FFu}, {4, 150, 120, 8, 8, 0xF8F8F8FFu}},
         {}, {383}, {{kCartWheelWindowX, kCartWheelWindowY, kCartWheelWindowW, kCartWheelWindowH}}},
        {70384, kCartRecordsPageColour, pages, {}, {}, underPages, 37},
        // The car unlock: the car's four stat bars (the car select's ids),
        // up from the load; the screen sets their lengths.
        {70398, kCartCarUnlockColour,
         {{6, kCartUnlockBarX, kCartUnlockBarY, 84, 8, kCartUnlockBarColour},
          {7, kCartUnlockBarX, kCartUnlockBarY + kCartUnlockBarStep, 84, 8, kCartUnlockBarColour},
          {8, kCartUnlockBarX, kCartUnlockBarY + 2 * kCartUnlockBarStep, 84, 8, kCartUnlockBarColour},
          {9, kCartUnlockBarX, kCartUnlockBarY + 3 * kCartUnlockBarStep, 84, 8, kCartUnlockBarColour}},
         {6, 7, 8, 9}, {},
         {{kCartCarPreviewWindowX, kCartCarPreviewWindowY, kCartCarPreviewWindowW, kCartCarPreviewWindowH}}},
        {70338, 0x000000FFu,
         {{163, 0, 0, 64, 64, 0xC08000FFu}, {165, 100, 100, 64, 64, 0x80C000FFu}, {164, 0, 200, 64, 16, 0x0080C0FFu},
          {166, 0, 0, 64, 64, 0xC000C0FFu}},
         {163, 165}},
    };
}

void Put(std::vector<CartPlacement>& out, u32 addr, const Be& b) { out.push_back({addr, b.b}); }
u32 PicColour(s32 res) { return Cart_RecordsPicColour(res); }
}  // namespace

u32 Cart_RecordsPicColour(s32 res) {
    return (u32(res * 37) & 0xF8u) << 24 | (u32(res * 11) & 0xF8u) << 16 | 0x8000FFu;
}

std::vector<u8> Cart_CreditsText(s32 lines) {
    std::vector<u8> t(size_t(lines) * 40, 0);
    for (s32 i = 0; i < lines; i++) {
        char line[40];
        snprintf(line, sizeof line, "LINE %d", i);
        memcpy(&t[size_t(i) * 40], line, strlen(line));
    }
    return t;
}

void Cart_RecordsModes(CartBootData* boot) {
    using namespace GameAddr;
    if (boot->modes.size() < 47) boot->modes.resize(47);
    // up, down, left, right, B, A, Start, update, enter
    auto row = [&](s32 m, std::initializer_list<u32> slots) {
        CartModeRow r{};
        u32 i = 0;
        for (u32 s : slots) r.slots[i++] = s;
        boot->modes[size_t(m)] = r;
    };
    row(37, {0, 0, 0, 0, 0, NewRecords_Next, 0, NewRecords_AutoAdvance, NewRecords_Init});
    row(38, {LetterWheel_Next, LetterWheel_Prev, LetterWheel_Prev, LetterWheel_Next, NameEntry_Backspace,
             NameEntry_AddLetter, NameEntry_Confirm, NameEntry_UpdateCursor, NameEntry_Init});
    row(39, {Records_PrevPage, Records_NextPage, Records_PrevPage, Records_NextPage, Records_Back, 0, 0,
             Records_Timeout, Records_Init});
    row(42, {0, 0, 0, 0, 0, TTResults_Continue, 0, 0, Results_ShowLapTimes});
    row(43, {BombResults_Prev, BombResults_Next, BombResults_Prev, BombResults_Next, 0, BombResults_Continue, 0, 0,
             Results_Init});
    row(44, {0, 0, 0, 0, 0, TeamResults_Continue, 0, 0, Results_DrawTeamScores});
    row(45, {0, 0, 0, 0, 0, CarUnlock_Continue, 0, 0, CarUnlock_Init});
    row(46, {0, 0, 0, 0, Credits_Skip, Credits_Skip, Credits_Skip, Credits_Update, Credits_Init});
}

std::vector<CartPlacement> Cart_RecordsData(void) {
    using namespace GameAddr;
    std::vector<CartPlacement> out;
    {
        Be b;
        for (int i = 0; i < 12; i++) b.s32be(-1);
        Put(out, gTagOrder, b);
    }
    // The result cells' element ids and text pairs are the results table's
    // (Cart_ResultsData): the bomb-tag page shows the same cells.
    out.push_back({kResultsPicTemplate, ElemDesc(0, 0, 0, 0, 0)});
    {
        Be b;
        b.s32be(302).s32be(kCartRecordsPicRecord).f32be(200).f32be(40);
        b.s32be(303).s32be(kCartRecordsNameRecord).f32be(200).f32be(60);
        Put(out, kResultsPicPlace, b);
    }
    {
        CartBytes banners;
        const s32 ids[3] = {209, 213, 214};
        for (s32 k = 0; k < 3; k++) {
            CartBytes e = ElemDesc(ids[k], kCartTagBannerTex + 2 * k, kCartTagBannerTex + 2 * k + 1, kCartTagBannerX,
                                   kCartTagBannerY);
            banners.insert(banners.end(), e.begin(), e.end());
        }
        out.push_back({kTagBanners, banners});
    }
    {
        Be b;
        for (s32 e : kCartTagCellEdges) b.f32be(float(e));
        Put(out, kResultCellEdges, b);
    }
    {
        Be b;
        for (s32 l = 0; l < 4; l++) b.f32be(float(kCartTagLineY + kCartTagLineStep * l));
        Put(out, kTagLineY, b);
    }
    {
        Be b;
        for (s32 l = 0; l < 4; l++) b.s32be(kCartTagIconX).s32be(kCartTagLineY + kCartTagLineStep * l);
        Put(out, kTagIconPos, b);
    }
    Put(out, kNearRecordMargin, Be{}.f64be(kCartNearRecordNs));
    Put(out, kFmtPlayerName, Be{}.str("PLAYER %d"));
    Put(out, kFmtComputerName, Be{}.str("CPU %d"));
    Put(out, kFmtNextRound, Be{}.str("ROUND %d"));
    Put(out, kEmptyText, Be{}.str(""));
    {
        Be b;
        for (s32 i = 0; i < kLetters; i++) {
            b.b.push_back(u8('A' + i));
            b.zeros(kLetterRowBytes - 1);
        }
        Put(out, gLetterTable, b);
    }
    {
        Be b;
        for (int i = 0; i < 12; i++) b.s32be(380 + i);
        Put(out, kLapTimeElemIds, b);
    }
    {
        Be b;
        for (s32 t : kCartRecordPageTracks) b.s32be(t).zeros(12);
        Put(out, gRecordPages, b);
    }
    Put(out, kRecordsArenaValueText, Be{}.s32be(389));
    Put(out, kRecordsArenaNameText, Be{}.s32be(392));
    Put(out, kLetterWheelPlace, Be{}.f32be(0).f32be(0).f32be(150).f32be(0).f32be(0).f32be(0));
    Put(out, kNameEntryText1, Be{}.str("ENTER YOUR NAME"));
    Put(out, kNameEntryText2, Be{}.str("A ADDS B ERASES"));
    Put(out, kNameEntryText3, Be{}.str("START ACCEPTS"));
    Put(out, gCreditsMaxAlpha, Be{}.s32be(kCartCreditsMaxAlpha));
    Put(out, kCreditsOpenTime, Be{}.f64be(kCartCreditsOpenNs));
    Put(out, kCreditsHoldTime, Be{}.f64be(kCartCreditsHoldNs));
    Put(out, kCreditsStepTime, Be{}.f64be(kCartCreditsStepNs));
    Put(out, kCreditsCloseTime, Be{}.f64be(kCartCreditsCloseNs));
    out.push_back({kUnlockNamePic, ElemDesc(60, 0, kNamePicRecord, kCartUnlockNameX, kCartUnlockNameY)});
    return out;
}

std::vector<CartUiResource> Cart_RecordsResources(const CartFrontEnd& opts) {
    std::vector<CartUiResource> res;
    s32 nextTex = 74000;  // after the race flow's textures (73000-73099)
    for (const Screen& d : Screens()) {
        std::vector<CartUiElem> elems;
        auto add = [&](const Pic& p, u8 append) {
            s32 data = p.texId ? p.texId : nextTex++;
            s32 record = nextTex++;
            if (!p.texId) res.push_back({data, Cart_UiSolidTexels(p.w, p.h, 2, p.colour)});
            res.push_back({record, Cart_UiTexRecord({2, data, p.w, p.h, 0, 2})});
            elems.push_back({p.id, 2, data, record, f32(p.x), f32(p.y), 0, 0, 1, 1, 0, append, 0, 0, 0, 0, 0});
        };
        add({d.backdrop, 0, 0, opts.picWidth, opts.picHeight, d.colour}, 1);
        // The name entry's backdrop lets its letter wheel show through, the
        // car unlock's its turning car (where the car select's preview of
        // one player stands), the records pages' their labels and pictures.
        CartBytes& texels = res[res.size() - 2].bytes;
        const s32 w = opts.picWidth, h = opts.picHeight;
        for (const Window& wd : d.windows)
            for (s32 y = wd.y * h / 240; y < (wd.y + wd.h) * h / 240; y++)
                for (s32 x = wd.x * w / 320; x < (wd.x + wd.w) * w / 320; x++)
                    texels[2 * size_t(w * y + x)] = texels[2 * size_t(w * y + x) + 1] = 0;
        for (const Pic& p : d.pics) {
            u8 append = 0;
            for (s32 a : d.appended) append = append || a == p.id;
            add(p, append);
        }
        std::vector<CartUiText> texts;
        for (u32 r = 0; r < kTextRows; r++) {
            s32 id = s32(kFirstRowText + r);
            u8 append = 0;
            for (s32 t : d.texts) append = append || t == id;
            texts.push_back({id, kNormalStyle, kFontRecord, 16, s16(8 + 7 * r), 0, append, 0, 0});
        }
        for (s32 k = 0; k < kCells; k++)
            texts.push_back({kCartResultCellFirst + k, kNormalStyle, kFontRecord, 0, 0, 0, 0, 0, 0});
        res.push_back({d.layoutA, Cart_UiElemFile(elems)});
        res.push_back({d.layoutA + 1, Cart_UiTextFile(texts)});
    }
    // Track pictures and name plates (track 12: the team game's).
    res.push_back({kCartRecordsPicRecord, Cart_UiTexRecord({2, 0, 16, 16, 0, 2})});
    res.push_back({kCartRecordsNameRecord, Cart_UiTexRecord({2, 0, 32, 8, 0, 2})});
    for (s32 t = 0; t <= 12; t++) {
        res.push_back({70352 + t, Cart_UiSolidTexels(16, 16, 2, PicColour(70352 + t))});
        res.push_back({70365 + t, Cart_UiSolidTexels(32, 8, 2, PicColour(70365 + t))});
    }
    // The page-kind labels: each first texture with its record.
    for (s32 id : {70500, 70502, 70596, 70616, 70618, 70620, 70622}) {
        res.push_back({id, Cart_UiSolidTexels(32, 16, 2, PicColour(id))});
        res.push_back({id + 1, Cart_UiTexRecord({2, id, 32, 16, 0, 2})});
    }
    for (s32 k = 0; k < 3; k++) {
        res.push_back({kCartTagBannerTex + 2 * k, Cart_UiSolidTexels(64, 16, 2, PicColour(kCartTagBannerTex + 2 * k))});
        res.push_back({kCartTagBannerTex + 2 * k + 1, Cart_UiTexRecord({2, kCartTagBannerTex + 2 * k, 64, 16, 0, 2})});
    }
    // The bonus cars' name pictures share one record (its texture id taken
    // from the element).
    res.push_back({kNamePicRecord, Cart_UiTexRecord({2, 0, kCartUnlockNameW, kCartUnlockNameH, 0, 2})});
    for (s32 i = 0; i < 12; i++)
        res.push_back({70525 + i, Cart_UiSolidTexels(kCartUnlockNameW, kCartUnlockNameH, 2, PicColour(70525 + i))});
    res.push_back({70694, Cart_CreditsText(opts.creditsLines)});
    return res;
}
