// The synthetic race flow screens (see cart_race_flow.h).
#include "tools/mkcart/cart_race_flow.h"

#include <cstring>

#include "game/frontend/race_flow.h"
#include "game_addr.h"

namespace {
// Texture ids of the synthetic cart's own (a texel resource, its record + 1).
constexpr s32 kNameTex = 73000;     // + 2 track
constexpr s32 kIntroPicTex = 73030;
constexpr s32 kStartTex = 73040;    // + 2 k: the four start pictures
constexpr s32 kWrongWayTex = 73050;
constexpr s32 kPauseBackTex = 73052;
constexpr s32 kLabelTex = 73056;    // the new-record labels
// The front end's lit and normal text styles and their font records.
constexpr s32 kFrontLitStyle = 70132, kFrontLitFontRecord = 71800;
constexpr s32 kFrontStyle = 70136, kFrontFontRecord = 71802;

// The pause items' texts, in data-segment room no game value uses, each
// shown by its item's text element (gPauseItemIds order: resume, quit,
// options, records).
constexpr u32 kPauseTexts = 0x800A9A00u;
constexpr const char* kPauseItemTexts[4] = {"RESUME", "QUIT", "OPTIONS", "RECORDS"};
u32 PauseText(s32 item) {
    u32 at = kPauseTexts;
    for (s32 i = 0; i < item; i++) at += u32(strlen(kPauseItemTexts[i]) + 1);
    return at;
}

struct Text {
    u32 addr;
    const char* s;
};
// Each fits the room before the next value of the data segment.
const Text kTexts[] = {
    {kTextIntroTitle, "GET READY"},     {kTextBomb1, "BOMB TAG"},         {kTextBomb3, "PASS THE BOMB"},
    {kTextBomb4, "LAST CAR WINS"},      {kTextBomb5, "RECORD"},            {kFmtRecordValue, "%d"},
    {kTextRecordSeparator, " "},        {kFmtBombRound, "ROUND %d"},       {kTextArena3, "WRECK THEM ALL"},
    {kTextArena4, "LAST ONE WINS"},     {kTextCircuit5, "FINISH THE LAPS"}, {kTextCircuit6, "FIRST WINS"},
    {kTextTeam1, "TEAM GAME"},          {kTextTeam2, "TAKE THE"},          {kTextTeam3, "OTHER FLAG"},
    {kTextTeam4, "TO YOUR BASE"},       {kTextTeam5, "RECORDS"},           {kTextTrial0, "TIME TRIAL"},
    {kTextTrial1, "RECORDS"},           {kTextCup1, "CUP RACE"},           {kTextCupLast, "LAST RACE"},
    {kFmtNeededOne, "%d POINT"},        {kFmtNeeded, "%d POINTS"},         {kTextPointsIn, "POINTS IN"},
    {kFmtNeededPlace, "%d%s"},          {kTextSuffix1, "ST"},              {kTextSuffix2, "ND"},
    {kTextSuffix3, "RD"},               {kTextSuffixN, "TH"},              {kTextOvertime1, "OVERTIME"},
    {kTextOvertime2, "SCORE"},          {kTextYourPlace, "YOUR PLACE"},    {kTextWaiting0, "FINISHED"},
    {kTextWaiting1, "WAIT FOR THE OTHERS"},
    // The quit question (row 0) and its two choices (rows 2 and 3): stay in
    // the race, or quit it.
    {kCartQuitQuestion, "QUIT THE RACE"}, {kCartQuitStay, "NO"}, {kCartQuitLeave, "YES"},
};

CartUiElem Pic(s32 id, s32 kind, s32 tex, f32 x, f32 y) {
    return CartUiElem{id, kind, tex, tex + 1, x, y, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
}
void Texture(std::vector<CartUiResource>* res, s32 tex, s32 w, s32 h, u32 rgba) {
    res->push_back({tex, Cart_UiSolidTexels(w, h, 2, rgba)});
    res->push_back({tex + 1, Cart_UiTexRecord({2, tex, w, h, 0, 2})});
}
int PutRecord(Cart* cart, u32 addr, const CartUiElem& e) {
    CartBytes b = Cart_UiElemFile({e});
    return Cart_PutData(cart, addr, b.data(), u32(b.size()));
}
}  // namespace

const s32 kCartNeededPlacePoints[8] = {8, 6, 5, 4, 3, 2, 1, 0};

u32 Cart_IntroNameColour(s32 track) { return 0x10101000u * u32(4 + track) | 0xFFu; }
u32 Cart_PlaceColour(s32 place) { return u32(248 - 16 * place) << 24 | 0x0000F0FFu; }

void Cart_RaceFlowModes(CartBootData* boot) {
    if (boot->modes.size() < 34) boot->modes.resize(34);
    auto row = [&](s32 m, std::initializer_list<u32> slots) {
        CartModeRow r{};
        u32 i = 0;
        for (u32 s : slots) r.slots[i++] = s;
        boot->modes[size_t(m)] = r;
    };
    row(26, {0, 0, 0, 0, GameAddr::CourseIntro_Skip, GameAddr::CourseIntro_Skip, 0, GameAddr::CourseIntro_Update, GameAddr::CourseIntro_Init});
    row(27, {0, 0, 0, 0, 0, 0, GameAddr::Countdown_Pause, GameAddr::Countdown_Update, GameAddr::Countdown_Init});
    row(28, {0, 0, 0, 0, 0, 0, GameAddr::Race_Pause, GameAddr::Race_CheckFinishHud, GameAddr::Race_ShowGo});
    row(29, {0, 0, 0, 0, GameAddr::RaceFinish_Continue, GameAddr::RaceFinish_Continue, 0, GameAddr::Race_UpdateFinish, GameAddr::Race_WaitForOthers});
    row(30, {0, 0, 0, 0, GameAddr::Replay_Exit, 0, 0, 0, GameAddr::Replay_Init});
    // The pause menu and its quit confirmation, where Start leads.
    row(31, {GameAddr::Pause_Prev, GameAddr::Menu_CycleOption, 0, 0, 0, GameAddr::Pause_Select, 0, 0, GameAddr::Pause_Init});
    row(33, {GameAddr::ExitConfirm_Toggle, GameAddr::ExitConfirm_Toggle, 0, 0, 0, GameAddr::ExitConfirm_Select, 0, 0, GameAddr::Menu_ShowExitConfirm});
}

const char* Cart_RaceFlowText(u32 addr) {
    for (const Text& t : kTexts)
        if (t.addr == addr) return t.s;
    return nullptr;
}

const char* Cart_PauseItemText(s32 item) { return item >= 0 && item < 4 ? kPauseItemTexts[item] : nullptr; }

std::vector<CartUiTextPair> Cart_RaceFlowTextPairs(void) {
    std::vector<CartUiTextPair> t;
    for (s32 i = 0; i < 4; i++) t.push_back({kCartPauseItemIds[i], PauseText(i)});
    return t;
}

int Cart_PutRaceFlow(Cart* cart) {
    int r = 0;
    for (const Text& t : kTexts) r |= Cart_PutData(cart, t.addr, t.s, u32(strlen(t.s) + 1));
    for (s32 i = 0; i < 4; i++) {
        r |= Cart_PutData(cart, PauseText(i), kPauseItemTexts[i], u32(strlen(kPauseItemTexts[i]) + 1));
        r |= Cart_PutData32(cart, GameAddr::gPauseItemIds + 4 * u32(i), u32(kCartPauseItemIds[i]));
    }
    // The music comes back from the pause at the sound world's volume, as
    // the options and the menus set it (128 a unit factor).
    r |= Cart_PutDataF64(cart, GameAddr::kPauseMusicFactor, 128.0);
    // The intro: a fly-by from 60 behind and 30 above the loop's start
    // line to 20 above it, looking down the road.
    for (u32 t = 0; t < 12; t++) {
        u32 at = GameAddr::gTrackIntro + 44 * t;
        r |= Cart_PutData32(cart, at, u32(kNameTex + 2 * s32(t)));
        r |= Cart_PutData32(cart, at + 4, u32(kNameTex + 2 * s32(t) + 1));
        const f32 v[9] = {-60, 30, 0, 0, 20, 0, 10, -5, 0};
        for (u32 i = 0; i < 9; i++) r |= Cart_PutDataF32(cart, at + 8 + 4 * i, v[i]);
        r |= Cart_PutData32(cart, GameAddr::gTrackIntroLines + 4 * t, 150 + t);
        r |= Cart_PutData32(cart, GameAddr::gFinishLinesArena + 4 * t, 170 + t);
        r |= Cart_PutData32(cart, GameAddr::gFinishLinesCircuit + 4 * t, 190 + t);
    }
    for (u32 i = 0; i < 8; i++) r |= Cart_PutData32(cart, GameAddr::gNeededPlacePoints + 4 * i, u32(kCartNeededPlacePoints[i]));
    for (u32 i = 0; i < 3; i++) r |= Cart_PutData32(cart, GameAddr::gWinLines + 4 * i, 210 + i);
    for (u32 i = 0; i < 4; i++) r |= Cart_PutData32(cart, GameAddr::gSurvivorLines + 4 * i, 214 + i);
    // A fly-by of four seconds, the race over screen 2 s after the decision,
    // a tied team game's 30 s of overtime.
    r |= Cart_PutDataF64(cart, GameAddr::kIntroSpeed, 0.25);
    r |= Cart_PutDataF64(cart, GameAddr::kIntroEnd, 1.0);
    r |= Cart_PutDataF64(cart, GameAddr::kRaceEndDelay, 2e9);
    r |= Cart_PutDataF64(cart, GameAddr::kOvertimeNs, 30e9);
    // No place waits to be revealed at power-on: the race over screens of
    // time trials and multiplayer games never set one, and a zero there
    // would reveal first place.
    r |= Cart_PutData32(cart, GameAddr::gFinishPlace, 0xFFFFFFFFu);
    r |= PutRecord(cart, GameAddr::kIntroPictureRecord, Pic(223, 2, kIntroPicTex, kCartIntroPicX, kCartIntroPicY));
    r |= PutRecord(cart, GameAddr::kIntroBannerRecord, Pic(222, 2, 0, kCartIntroNameX, kCartIntroNameY));
    r |= PutRecord(cart, GameAddr::kFinishBannerRecord, Pic(527, 2, 0, kCartBannerX, kCartBannerY));
    r |= PutRecord(cart, GameAddr::kPlaceSpriteRecord, Pic(528, 2, 0, kCartPlaceX, kCartPlaceY));
    return r ? -1 : 0;
}

void Cart_RaceFlowRaceTexts(std::vector<CartUiText>* texts) {
    for (s32 r = 0; r < 33; r++)
        texts->push_back({378 + r, kFrontStyle, kFrontFontRecord, 16, s16(8 + 7 * r), 0, 0, 0, 0});
}

void Cart_RaceFlowPauseTexts(std::vector<CartUiText>* texts) {
    // The cursor starts on the first item: it is lit.
    for (s32 i = 0; i < 4; i++)
        texts->push_back({kCartPauseItemIds[i], i == 0 ? kFrontLitStyle : kFrontStyle,
                          i == 0 ? kFrontLitFontRecord : kFrontFontRecord, s16(kCartPauseItemX),
                          s16(kCartPauseItemY + kCartPauseItemStep * i), 0, 0, 0, 0});
}

void Cart_RaceFlowRaceElems(std::vector<CartUiElem>* elems, std::vector<CartUiResource>* res) {
    const f32 x = kCartStartPicX, y = kCartStartPicY, w = kCartStartPicW;
    const struct {
        s32 a, b;
        u32 colour;
    } starts[4] = {{260, 263, kCartStart3Colour},
                   {161, 162, kCartStart2Colour},
                   {261, 264, kCartStart1Colour},
                   {262, 265, kCartStartGoColour}};
    for (s32 k = 0; k < 4; k++) {
        s32 tex = kStartTex + 2 * k;
        elems->push_back(Pic(starts[k].a, 2, tex, x, y));
        elems->push_back(Pic(starts[k].b, 2, tex, x + w, y));
        Texture(res, tex, kCartStartPicW, kCartStartPicH, starts[k].colour);
    }
    // The start pictures' stepper: an element of no picture of its own whose
    // callback moves the countdown on.
    elems->push_back(CartUiElem{163, 2, kLabelTex + 4, kLabelTex + 5, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0,
                                GameAddr::Intro_StepMessages, 0});
    Texture(res, kLabelTex + 4, 1, 1, 0x00000000u);
    // The three-player screen's empty quarter.
    elems->push_back(Pic(37, 2, kPauseBackTex + 2, 160, 120));
    Texture(res, kPauseBackTex + 2, 160, 120, 0x000000FFu);
    for (s32 p = 0; p < 4; p++) elems->push_back(Pic(226 + p, 2, kWrongWayTex, 144, 100));
    Texture(res, kWrongWayTex, 32, 16, 0xF00000FFu);
    elems->push_back(Pic(56, 2, kPauseBackTex, kCartPauseBackX, kCartPauseBackY));
    Texture(res, kPauseBackTex, kCartPauseBackW, kCartPauseBackH, kCartPauseBackColour);
    elems->push_back(
        CartUiElem{57, 2, kCartPausePicture, kCartPausePicture + 1000, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    res->push_back({kCartPausePicture, Cart_UiSolidTexels(kCartPausePicW, kCartPausePicH, 2, kCartPausePicColour)});
    res->push_back({kCartPausePicture + 1000,
                    Cart_UiTexRecord({2, kCartPausePicture, kCartPausePicW, kCartPausePicH, 0, 2})});
    // The textures the sprite records are given.
    Texture(res, kIntroPicTex, kCartIntroPicW, kCartIntroPicH, kCartIntroPicColour);
    for (s32 t = 0; t < 12; t++) Texture(res, kNameTex + 2 * t, kCartIntroNameW, kCartIntroNameH, Cart_IntroNameColour(t));
    Texture(res, kBannerWinTex, kCartBannerW, kCartBannerH, kCartWinBannerColour);
    Texture(res, kBannerDoneTex, kCartBannerW, kCartBannerH, kCartDoneBannerColour);
    for (s32 p = 0; p < kPlaceSprites; p++) Texture(res, kPlaceTexBase + 2 * p, kCartPlaceW, kCartPlaceH, Cart_PlaceColour(p));
    // The race over screen's pair: the new-record labels, and the text rows
    // in the front end's style.
    res->push_back({kRaceOverLayoutA, Cart_UiElemFile({Pic(146, 2, kLabelTex, 96, 160), Pic(152, 2, kLabelTex + 2, 96, 160)})});
    Texture(res, kLabelTex, 128, 16, kCartRaceRecordLabelColour);
    Texture(res, kLabelTex + 2, 128, 16, kCartLapRecordLabelColour);
    std::vector<CartUiText> rows;
    Cart_RaceFlowRaceTexts(&rows);
    res->push_back({kRaceOverLayoutB, Cart_UiTextFile(rows)});
}
