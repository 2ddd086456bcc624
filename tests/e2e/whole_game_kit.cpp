// Playing the demo cart through the released program: see the header.
#include "tests/e2e/whole_game_kit.h"

#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/cart_reads_kit.h"
#include "tests/kit/program_run.h"
#include "tests/kit/sound_capture.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"

// A 0xRRGGBBAA colour as a 16-bit texel shows it (5 bits a channel).
Px Shown(u32 rgba) {
    auto ch = [&](int shift) {
        int v = int(rgba >> shift & 0xFF) >> 3;
        return u8(v << 3 | v >> 2);
    };
    return Px{ch(24), ch(16), ch(8), 255};
}
// A pixel of the 320 x 240 screen.
Px ScreenPx(const Bmp& b, int x, int y) { return b.at(kScale * x + 1, kScale * y + 1); }
bool Is(const Bmp& b, int x, int y, u32 rgba) { return Near(ScreenPx(b, x, y), Shown(rgba), 10); }

bool SkyPx(const Px& p, s32 track) {
    const CartSky sky = Cart_DemoSky(track);
    const int channel[3] = {p.r, p.g, p.b};
    for (int k = 0; k < 3; k++) {
        const int shift = 16 - 8 * k;
        int lo = 255, hi = 0;
        for (size_t i = 0; i < sky.foot.size(); i++)
            for (u32 rgb : {sky.foot[i], sky.top[i]}) {
                lo = std::min(lo, int(rgb >> shift & 0xFF)), hi = std::max(hi, int(rgb >> shift & 0xFF));
            }
        if (channel[k] < lo - 16 || channel[k] > hi + 16) return false;
    }
    return true;
}

u32 ScreenColour(const char* name) {
    for (const CartFrontEndScreen& s : Cart_FrontEndScreens())
        if (std::string(s.name) == name) return s.colour;
    return 0;
}

// Screens by a probe pixel the demo's data make certain: (40, 120) is under
// every logo and the title picture, (300, 230) free of every menu's
// pictures and texts.
bool Logo(const Bmp& b, u32 rgba) { return Is(b, 40, 120, rgba); }
bool Title(const Bmp& b) { return Is(b, 40, 120, kCartTitleColour); }
bool MainMenu(const Bmp& b) { return Is(b, 300, 230, ScreenColour("main menu")); }
bool CupMenu(const Bmp& b) { return Is(b, 300, 230, ScreenColour("cup menu")); }
bool TrackMenu(const Bmp& b) { return Is(b, 300, 230, CartTrackCarMenus{}.trackMenuColour); }
// The car select's own colour.
bool CarSelect(const Bmp& b) {
    return Is(b, 300, 230, CartTrackCarMenus{}.carSelectColour[0]) || Is(b, 9, 9, CartTrackCarMenus{}.carSelectColour[0]);
}
// The race's HUD: the map's ramp and the health bar's frame beside the bar
// (dark, or red once the car's health runs low), whatever the car's health.
bool Hud(const Bmp& b) {
    const int fx = kCartHudBarX - 1, fy = kCartHudBarY + kCartHudBarH / 2;
    return Near(b.at(kScale * kCartHudMapX + 1, kScale * (kCartHudMapY + 1) + 1), Shown(Cart_HudMapColour(0)), 10) &&
           (Is(b, fx, fy, kCartHudFrameColour) || Is(b, fx, fy, kCartHudWarnColour));
}
// The health bar full: green to its top row.
bool FullHealth(const Bmp& b) { return Is(b, kCartHudBarX + kCartHudBarW / 2, kCartHudBarY, kCartHudBarColour); }
// The race-over screen: the banner of a car out of the race (the human's
// deadline passes before the computer drivers').
bool RaceOver(const Bmp& b) {
    return Is(b, kCartBannerX + kCartBannerW / 2, kCartBannerY + kCartBannerH / 2, kCartDoneBannerColour);
}
// The results of a single race: their own background.
bool Results(const Bmp& b) { return Is(b, 300, 230, kCartRaceResultsColour); }
bool ResultsTable(const Bmp& b, int* humanLine) {
    *humanLine = -1;
    if (!Results(b)) return false;
    // Line l's text at y 60 + 20 l: its icon (8 x 8 from x 25, 2 above the
    // text), its cells right-aligned at x 200, 250 and 300 in the cells'
    // colour, player 0's marker (4 x 4 from x 18, 3 above the icon).
    const Px cell = Shown(0xC0C0C0FFu);
    for (int l = 0; l < 6; l++) {
        const int y = kCartResultLineY + kCartResultLineStep * l;
        if (!Is(b, 29, y + 2, kCartResultIconColour)) return false;
        for (int x : {200, 250, 300})
            if (!Near(ScreenPx(b, x - 3, y + 4), cell, 10)) return false;
        if (Is(b, 20, y - 4, 0xF80000FFu)) *humanLine = l;
    }
    return true;
}
bool CarOnTrack(const Bmp& b, s32 carType) {
    // The car's pixels in the view's middle, clear of the health bar (left)
    // and the map (right).
    const u32 rgba = Cart_DemoBodyColour(carType);
    const Px colour{u8(rgba >> 24), u8(rgba >> 16), u8(rgba >> 8), 255};
    const Px road{u8(kCartTrackRoadRgb >> 16), u8(kCartTrackRoadRgb >> 8), u8(kCartTrackRoadRgb), 255};
    double sx = 0;
    int n = 0, lowest = -1;
    for (int y = 60; y < 236; y++)
        for (int x = 48; x < 220; x++)
            if (Near(ScreenPx(b, x, y), colour, 10)) sx += x, n++, lowest = std::max(lowest, y);
    // A car, not a speck: its box seen from behind fills some 60 x 40.
    if (n < 200) return false;
    const int cx = int(sx / n);
    for (int y = lowest + 1; y < 240; y++)
        if (Near(ScreenPx(b, cx, y), road, 10)) return true;
    return false;
}
// The centre of a marker on the map, in window pixels; false when it is not
// drawn. A marker is its 4 x 4 sprite: the pixels of its colour on and
// around the map must fill a box of about that size (its edges may blend
// with what is under them) whose centre lies on the map, so no speck of the
// colour elsewhere in the picture passes for it.
bool Marker(const Bmp& b, s32 k, double* x, double* y) {
    double sx = 0, sy = 0;
    int n = 0, x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    for (int yy = kScale * (kCartHudMapY - 4); yy < kScale * (kCartHudMapY + kCartHudMapH + 4); yy++)
        for (int xx = kScale * (kCartHudMapX - 4); xx < kScale * (kCartHudMapX + kCartHudMapW + 4); xx++)
            if (Near(b.at(xx, yy), Shown(Cart_HudMarkerColour(k)), 10)) {
                sx += xx, sy += yy, n++;
                x0 = std::min(x0, xx), x1 = std::max(x1, xx), y0 = std::min(y0, yy), y1 = std::max(y1, yy);
            }
    if (!n) return false;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w < 3 * kScale || w > 5 * kScale || h < 3 * kScale || h > 5 * kScale || n < 9 * kScale * kScale ||
        2 * n < w * h)
        return false;
    *x = sx / n, *y = sy / n;
    const double mx = *x / kScale, my = *y / kScale;
    return mx >= kCartHudMapX - 2 && mx <= kCartHudMapX + kCartHudMapW + 2 && my >= kCartHudMapY - 2 &&
           my <= kCartHudMapY + kCartHudMapH + 2;
}

// ---- The time trial's run.
bool TimeTrialLit(const Bmp& b) {
    return MainMenu(b) && Is(b, kCartItemX + kCartItemW / 2, kCartItemY + 2 * kCartItemStep + kCartItemH / 2, kCartItemLit);
}
bool CourseIntro(const Bmp& b, s32 track) {
    return Is(b, kCartIntroPicX + 8, kCartIntroPicY + kCartIntroPicH / 2, kCartIntroPicColour) &&
           Is(b, kCartIntroNameX + kCartIntroNameW / 2, kCartIntroNameY + kCartIntroNameH / 2, Cart_IntroNameColour(track));
}
bool TimeTrialRecord(const Bmp& b) {
    return Is(b, kCartBannerX + kCartBannerW / 2, kCartBannerY + kCartBannerH / 2, kCartWinBannerColour) &&
           Is(b, 96 + 64, 160 + 8, kCartRaceRecordLabelColour);
}
bool LapTimes(const Bmp& b, s32 track) {
    // The track picture (16 x 16 at (200, 40)) is resource 70352 + track.
    return Is(b, 300, 230, kCartLapTimesColour) && Is(b, 208, 48, Cart_RecordsPicColour(70352 + track));
}
bool RowHighlighted(const Bmp& b, s32 row) { return Is(b, 17, 8 + 7 * row + 1, kCartTextHighlight); }

// ---- The time trial's new record.
bool CarUnlock(const Bmp& b) { return Is(b, 300, 230, kCartCarUnlockColour); }
bool NameEntry(const Bmp& b) { return Is(b, 300, 230, kCartNameEntryColour); }
bool NewRecords(const Bmp& b) { return Is(b, 300, 230, kCartNewRecordsColour); }
int InkCells(const Bmp& b, u32 backdrop, int x0, int x1, int y) {
    int x = x0 < 0 ? 0 : x0, ink = 0;
    while (x < x1 && x < 320 && Is(b, x, y, backdrop)) x++;
    if (x >= x1 || x >= 320) return 0;
    // The font's colour, as its first glyph shows it: a character the font
    // lacks (the cursor mark, a time's colon and point) draws a cell of
    // another colour, which holds no letter or digit.
    const Px font = ScreenPx(b, x, y);
    for (; x < x1 && x < 320; x++) ink += Near(ScreenPx(b, x, y), font, 10);
    return ink / 8;
}
// Text row r lies at y 8 + 7 r, eight pixels high (its last the next row's
// first): its fourth line is the row's own.
int NameCells(const Bmp& b) { return InkCells(b, kCartNameEntryColour, 16, 320, 8 + 7 * 4 + 3); }
// The wheel's front, or a side turned into view there.
bool LetterWheel(const Bmp& b) {
    return NameEntry(b) && (Is(b, 176, 136, kCartLetterWheelColour) || Is(b, 176, 136, kCartLetterWheelLeftColour) ||
                            Is(b, 176, 136, kCartLetterWheelRightColour));
}
int WheelSidePixels(const Bmp& b) {
    int n = 0;
    for (int y = kCartWheelWindowY; y < kCartWheelWindowY + kCartWheelWindowH; y++)
        for (int x = kCartWheelWindowX; x < kCartWheelWindowX + kCartWheelWindowW; x++)
            n += Is(b, x, y, kCartLetterWheelLeftColour) || Is(b, x, y, kCartLetterWheelRightColour);
    return n;
}
bool RecordsOf(const Bmp& b, u32 backdrop, s32 track) {
    return Is(b, 300, 230, backdrop) && Is(b, 208, 48, Cart_RecordsPicColour(70352 + track));
}
int HolderCells(const Bmp& b, u32 backdrop, s32 k) { return InkCells(b, backdrop, 16, 200, 8 + 7 * (13 + k) + 3); }
int ValueCells(const Bmp& b, u32 backdrop, s32 k) { return InkCells(b, backdrop, 160, 320, 121 + 30 * k + 3); }

std::vector<double> BothChannels(const std::string& wav, int* rate) {
    const SoundCapture c = Capture_FromWav(wav);
    *rate = c.rate;
    return c.both();
}

namespace {
// The environment of a run in dir: the demo cart, the presses, a shot at
// each of `frames`, the sound's capture, the report of what it read of the
// cart, the display.
std::vector<std::string> RunEnv(const TempFolder& dir, const std::string& press, const std::vector<int>& frames) {
    std::string shots;
    for (int f : frames) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::string> env = {"GMOR_ROM=" GMOR_DEMO_CART, "GMOR_PRESS=" + press, "GMOR_SHOT=" + shots,
                                    "GMOR_WAVOUT=" + (dir / "out.wav"), "GMOR_CARTREADS=" + (dir / "cartreads.txt")};
    AddDisplayAuthority(&env);
    return env;
}

// What the program writes to its standard output and error: its log lines,
// and a sanitizer build's reports, which have no other way out.
constexpr char kOutput[] = "output.txt";

// The run's log (with any sanitizer report after it), sound and the shots of
// `frames`, read back from dir, and its report of what it read of the cart,
// which every run holds to what the demo cart planted.
void ReadBack(Played* run, const TempFolder& dir, const std::vector<int>& frames) {
    run->cartReads = ReadFile(dir / "cartreads.txt");
    ExpectTheCartPlantedWhatTheRunRead(run->cartReads, ReadFile(GMOR_DEMO_CART ".planted"));
    run->log = ReadFile(dir / "Data/Logs/gmor.log") + SanitizerReports(ReadFile(dir / kOutput));
    run->wav = BothChannels(ReadFile(dir / "out.wav"), &run->rate);
    for (int f : frames) {
        Bmp b;
        if (!LoadBmp(dir / ("shot_" + std::to_string(f) + ".bmp"), &b)) break;
        run->shots.push_back(b);
    }
}
}  // namespace

std::vector<int> FramesFrom(int from, int to, int step) {
    std::vector<int> out;
    for (int f = from; f <= to; f += step) out.push_back(f);
    return out;
}

int CountOf(const Bmp& b, u32 rgba, int x0, int x1, int y0, int y1) {
    const Px want = Shown(rgba);
    return CountWhere(b, x0, x1, y0, y1, [&](const Px& p) { return Near(p, want, 10); });
}

void Play(Played* run, const std::string& ini, const std::string& press, int last) {
    PlayProgram(run, GMOR_DEMO_PLAYERS, {}, ini, press, last);
}

void PlayProgram(Played* run, const char* program, const std::vector<std::string>& extraEnv, const std::string& ini,
                 const std::string& press, int last) {
    // A shot every kStep frames before the last.
    PlayProgramAt(run, program, extraEnv, ini, press, last, FramesFrom(kStep, last - 1, kStep));
}

void PlayProgramAt(Played* run, const char* program, const std::vector<std::string>& extraEnv,
                   const std::string& ini, const std::string& press, int last, const std::vector<int>& frames) {
    if (!PlaceProgram(run->dir, program)) return;
    WriteFile(run->dir / "gmor.ini", ReadFile(run->dir / "gmor.ini") + ini);
    std::vector<std::string> env = RunEnv(run->dir, press, frames);
    // A variable of the caller's stands in for the run's own of that name
    // (the first of a name is the one the program reads); a name alone
    // leaves it out.
    for (const std::string& e : extraEnv) {
        const std::string name = e.substr(0, e.find('=')) + "=";
        std::erase_if(env, [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; });
    }
    for (const std::string& e : extraEnv)
        if (e.find('=') != std::string::npos) env.push_back(e);
    env.push_back("GMOR_EXIT_AFTER=" + std::to_string(last));
    run->rc = RunPlacedProgram(run->dir, env, run->dir / kOutput);
    ReadBack(run, run->dir, frames);
}

// ---- After the results: the title again, the main menu, the records
// pages, the quit by the OS event and the save on the pak image.

bool RecordsPage(const Bmp& b) { return Is(b, 300, 230, kCartRecordsPageColour); }
bool PauseMenu(const Bmp& b) { return Is(b, 160, 120, kCartPauseBackColour); }

int TextCells(const Bmp& b, int x, int y, int step) {
    if (Is(b, x, y, kCartRecordsPageColour)) return 0;
    const Px first = ScreenPx(b, x, y);
    int n = 0;
    for (int at = x; at >= 0 && at < 320 && Near(ScreenPx(b, at, y), first, 10); at += step) n++;
    return n;
}

void PlayUntilSignal(Played* run, const std::string& ini, const std::string& press, int last, int sig,
                     const TempFolder* again) {
    last = (last + kStep - 1) / kStep * kStep;
    const TempFolder& dir = again ? *again : run->dir;
    if (!again && !PlaceProgram(dir, GMOR_DEMO_PLAYERS)) return;
    if (again) {
        // The settings as a fresh placing writes them, and no shot left of
        // the run before (the last one is the signal's cue).
        TempFolder fresh;
        if (!PlaceProgram(fresh, GMOR_DEMO_PLAYERS)) return;
        WriteFile(dir / "gmor.ini", ReadFile(fresh / "gmor.ini"));
        if (DIR* d = opendir(dir.path().c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name).rfind("shot_", 0) == 0) remove((dir / e->d_name).c_str());
            closedir(d);
        }
    }
    WriteFile(dir / "gmor.ini", ReadFile(dir / "gmor.ini") + ini);
    const std::vector<int> shots = FramesFrom(kStep, last, kStep);
    const std::string lastShot = dir / ("shot_" + std::to_string(last) + ".bmp");
    // Well past any machine's pace: a run takes a minute or two alone, and
    // the frame lock keeps every frame however long a loaded machine takes
    // for it (some four minutes beside eight busy loops and the suite).
    const int limitSeconds = 600;
    run->quit = RunPlacedProgramUntil(
        dir, RunEnv(dir, press, shots), [&] { return access(lastShot.c_str(), F_OK) == 0; }, sig, limitSeconds,
        dir / kOutput);
    run->rc = run->quit.rc;
    ReadBack(run, dir, shots);
}

namespace {
// The Controller Pak image's layout: 128 pages of 256 bytes; the page index
// on page 1 (a big-endian word per page: the next page of its note, 1 at a
// note's end); the 16 notes' 32-byte entries on pages 3 and 4 (+0 game
// code, +4 company, +6 first page); the notes' pages from page 5 on.
constexpr size_t kPakBytes = 32768, kPakPage = 256, kPakIndex = 0x100, kPakNotes = 0x300;
constexpr u32 kPakPages = 128, kPakFirstData = 5, kPakEnd = 1;

u32 Be16(const std::string& b, size_t at) { return u32(u8(b[at])) << 8 | u8(b[at + 1]); }
u32 Be32(const std::string& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
}  // namespace

std::vector<size_t> PakNotePages(const std::string& image, u32 game) {
    std::vector<size_t> pages;
    if (image.size() != kPakBytes) return pages;
    for (size_t n = 0; n < 16; n++) {
        const size_t entry = kPakNotes + 32 * n;
        if (Be32(image, entry) != game || Be16(image, entry + 4) == 0) continue;
        for (u32 p = Be16(image, entry + 6); p != kPakEnd; p = Be16(image, kPakIndex + 2 * p)) {
            if (p < kPakFirstData || p >= kPakPages || pages.size() >= kPakPages) return {};
            pages.push_back(kPakPage * p);
        }
        return pages;
    }
    return pages;
}

std::string PakNote(const std::string& image, u32 game) {
    std::string note;
    for (size_t at : PakNotePages(image, game)) note += image.substr(at, kPakPage);
    return note;
}

bool PutInPakNote(std::string* image, u32 game, size_t at, const std::string& bytes) {
    std::vector<size_t> pages = PakNotePages(*image, game);
    if (at + bytes.size() > pages.size() * kPakPage) return false;
    for (size_t i = 0; i < bytes.size(); i++) (*image)[pages[(at + i) / kPakPage] + (at + i) % kPakPage] = bytes[i];
    return true;
}

u32 NoteWord(const std::string& note, size_t at) { return at + 4 <= note.size() ? Be32(note, at) : 0; }

std::string PressAt(int t, int f, const std::string& what) { return std::to_string(t + f) + ":" + what + " "; }

// Every "shadow: " line but the start-up's conversions: each is a
// byte-order fault of game code.
std::string ShadowReports(const std::string& log) {
    std::string out;
    size_t at = 0;
    while ((at = log.find("shadow: ", at)) != std::string::npos) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("static values converted") == std::string::npos) out += line + "\n";
        at += 8;
    }
    return out;
}

// The demo's car select, its preview and its log.
bool CarPreview(const Bmp& b, s32 carType) {
    return Is(b, kCartCarPreviewWindowX + kCartCarPreviewWindowW / 2, kCartCarPreviewWindowY + kCartCarPreviewWindowH / 2,
              Cart_DemoBodyColour(carType));
}

void ExpectTheTrackCameThroughTheArchive(const Played& run, s32 track) {
    for (bool displayList : {false, true}) {
        const std::string line = "file " + Cart_TrackObjectFile(track, displayList) + "\n";
        EXPECT_NE(run.cartReads.find(line), std::string::npos) << "no " << line << " in\n" << run.cartReads;
    }
    for (const char* mark : {"\ntrack: ", "\nzip: ", "\nelf: "})
        EXPECT_EQ(("\n" + run.log).find(mark), std::string::npos) << run.log;
}

std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string Refusals(const std::string& log) {
    static const char* const kMarks[] = {"refused", "has no stream to play", "outside the memory image",
                                         "names no command", "stream runs outside RAM", "events in one tick"};
    std::string out;
    for (const std::string& line : LogLines(log))
        for (const char* m : kMarks)
            if (line.find(m) != std::string::npos) {
                out += line + "\n";
                break;
            }
    return out;
}

bool VulkanDevicePresent() {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) return false;
    void* lib = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(lib, "vkGetInstanceProcAddr"));
    bool found = false;
    auto create = getProc ? reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance")) : nullptr;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    VkInstance inst = VK_NULL_HANDLE;
    if (create && create(&ci, nullptr, &inst) == VK_SUCCESS) {
        auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(inst, "vkEnumeratePhysicalDevices"));
        auto props = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(inst, "vkGetPhysicalDeviceProperties"));
        auto exts = reinterpret_cast<PFN_vkEnumerateDeviceExtensionProperties>(
            getProc(inst, "vkEnumerateDeviceExtensionProperties"));
        auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(getProc(inst, "vkDestroyInstance"));
        u32 n = 0;
        if (enumerate && props && exts) enumerate(inst, &n, nullptr);
        std::vector<VkPhysicalDevice> devs(n);
        if (n) enumerate(inst, &n, devs.data());
        for (VkPhysicalDevice d : devs) {
            VkPhysicalDeviceProperties p;
            props(d, &p);
            u32 ne = 0;
            exts(d, nullptr, &ne, nullptr);
            std::vector<VkExtensionProperties> e(ne);
            exts(d, nullptr, &ne, e.data());
            int have = 0;
            for (const VkExtensionProperties& x : e)
                have += !strcmp(x.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) ||
                        !strcmp(x.extensionName, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
            found = found || (p.apiVersion >= VK_API_VERSION_1_3 && have == 2);
        }
        if (destroy) destroy(inst, nullptr);
    }
    dlclose(lib);
    return found;
}

std::string SanitizerReports(const std::string& output) {
    static const char* const kMarks[] = {"WARNING: ThreadSanitizer:", "ERROR: AddressSanitizer:",
                                         "ERROR: LeakSanitizer:", ": runtime error: "};
    size_t first = std::string::npos;
    for (const char* m : kMarks) first = std::min(first, output.find(m));
    if (first == std::string::npos) return "";
    const size_t line = output.rfind('\n', first);
    return output.substr(line == std::string::npos ? 0 : line + 1);
}

void ExpectNoFaultInTheLog(const std::string& log) {
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
    // The demo's display lists hold only commands the renderer knows.
    EXPECT_EQ(log.find("gfx: unhandled "), std::string::npos) << log;
    EXPECT_EQ(ShadowReports(log), "");
    EXPECT_EQ(Refusals(log), "");
    EXPECT_EQ(SanitizerReports(log), "");
}

// ---- Whole cups and the arena battle.
bool CupItem(const Bmp& b, s32 cup, u32 rgba) {
    return CupMenu(b) && Is(b, kCartItemX + kCartItemW / 2, kCartItemY + kCartItemStep * cup + kCartItemH / 2, rgba);
}
bool WinnerOver(const Bmp& b) {
    return Is(b, kCartBannerX + kCartBannerW / 2, kCartBannerY + kCartBannerH / 2, kCartWinBannerColour);
}
bool PlaceShown(const Bmp& b, s32 place) {
    return Is(b, kCartPlaceX + kCartPlaceW / 2, kCartPlaceY + kCartPlaceH / 2, Cart_PlaceColour(place));
}
int TableLines(const Bmp& b, u32 backdrop, int* humanLine) {
    *humanLine = -1;
    if (!Is(b, 300, 230, backdrop)) return 0;
    // Line l's text at y 60 + 20 l: its icon (8 x 8 from x 25, 2 above the
    // text), its last cell right-aligned at x 300 in the cells' colour,
    // player 0's marker (4 x 4 from x 18, 3 above the icon).
    int l = 0;
    for (; l < 12; l++) {
        const int y = kCartResultLineY + kCartResultLineStep * l;
        if (y + 4 >= 230 || !Is(b, 29, y + 2, kCartResultIconColour) || !Is(b, 297, y + 4, 0xC0C0C0FFu)) break;
        if (Is(b, 20, y - 4, 0xF80000FFu)) *humanLine = l;
    }
    return l;
}
bool RetryScreen(const Bmp& b) { return Is(b, 300, 230, kCartRetryColour); }
bool Podium(const Bmp& b) { return Is(b, 300, 230, kCartPodiumColour); }
int PodiumPlace(const Bmp& b) {
    if (!Podium(b)) return -1;
    int place = -1;
    for (int p = 0; p < 3; p++)
        if (Is(b, kCartResultsPicX + kCartResultsPicStep * p + kCartResultsPicW / 2,
               kCartPodiumLabelY + kCartResultsPicH / 2, kCartResultsPicColour))
            place = place < 0 ? p : 3;  // two labels: no one place
    return place > 2 ? -1 : place;
}
int PodiumPixels(const Bmp& b, u32 rgba) {
    int n = 0;
    for (int y = kCartPodiumWindowY; y < kCartPodiumWindowY + kCartPodiumWindowH; y++)
        for (int x = kCartPodiumWindowX; x < kCartPodiumWindowX + kCartPodiumWindowW; x++) n += Is(b, x, y, rgba);
    return n;
}
bool UnlockedCar(const Bmp& b, s32 index) {
    return CarUnlock(b) && Is(b, kCartUnlockNameX + kCartUnlockNameW / 2, kCartUnlockNameY + kCartUnlockNameH / 2,
                              Cart_RecordsPicColour(70525 + index));
}
// The credits' backdrop is black; their pictures (the cart's records
// screens): 163 and 165 open them, 164 stands under the pages, 166 closes.
bool CreditsOpening(const Bmp& b) {
    return Is(b, 300, 230, 0x000000FFu) && Is(b, 32, 32, 0xC08000FFu) && Is(b, 132, 132, 0x80C000FFu);
}
bool CreditsPage(const Bmp& b) { return Is(b, 300, 230, 0x000000FFu) && Is(b, 32, 208, 0x0080C0FFu); }
int CreditsCells(const Bmp& b, s32 row) { return CreditsPage(b) ? RowCells(b, 0x000000FFu, row) : 0; }
bool CreditsClosing(const Bmp& b) { return Is(b, 300, 230, 0x000000FFu) && Is(b, 32, 32, 0xC000C0FFu); }
int ComputerMarkers(const Bmp& b) {
    int n = 0;
    double x, y;
    for (s32 k = 4; k < 15; k++) n += Marker(b, k, &x, &y);
    return n;
}
int DebrisPixels(const Bmp& b) {
    int n = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) n += Is(b, x, y, kCartDemoDebrisColour);
    return n;
}

std::string FreshPak(const char* program) {
    Played first;
    PlayProgram(&first, program, {}, kQuietStart, "", kStep + 1);
    return ReadFile(first.dir / "Data/Saves/pak1.mpk");
}
void PlayProgramOnPak(Played* run, const std::string& pak, const char* program,
                      const std::vector<std::string>& extraEnv, const std::string& ini, const std::string& press,
                      int last) {
    mkdir((run->dir / "Data").c_str(), 0700);
    mkdir((run->dir / "Data/Saves").c_str(), 0700);
    WriteFile(run->dir / "Data/Saves/pak1.mpk", pak);
    PlayProgram(run, program, extraEnv, ini, press, last);
}

// ---- The screens' texts by their glyphs, and pak images prepared for a run.

int Glyphs(const std::string& text) {
    int n = 0;
    for (char c : text) n += c != ' ';
    return n;
}

int RowCells(const Bmp& b, u32 backdrop, s32 row) { return InkCells(b, backdrop, 16, 320, 8 + 7 * row + 3); }

int InkPixels(const Bmp& b, u32 rgba, int x0, int x1, int y) {
    int n = 0;
    for (int x = std::max(x0, 0); x < x1 && x < 320; x++) n += Is(b, x, y, rgba);
    return n;
}

namespace {
// The pak's ID block (at 0x20, its copies at 0x60, 0x80 and 0xC0): a
// serial, the device bits, the bank count, the two sums of its first 28
// bytes' words; the index (page 1, with its copy on page 2): a word per
// page, 3 free, 1 a note's last, its byte 1 the sum of bytes 10 to 255.
constexpr size_t kPakIdCopies[4] = {0x20, 0x60, 0x80, 0xC0};
constexpr u32 kPakFree = 3;

void Put16(std::string* b, size_t at, u32 v) {
    (*b)[at] = char(v >> 8);
    (*b)[at + 1] = char(v);
}
void SealPakIndex(std::string* image) {
    u32 sum = 0;
    for (size_t i = 2 * kPakFirstData; i < kPakPage; i++) sum += u8((*image)[kPakIndex + i]);
    (*image)[kPakIndex + 1] = char(sum);
    image->replace(2 * kPakPage, kPakPage, image->substr(kPakIndex, kPakPage));
}
}  // namespace

std::string FreshPakImage() {
    std::string image(kPakBytes, '\0'), id(32, '\0');
    const u8 head[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0A, 0x5A, 0x5A, 0x5A};
    for (size_t i = 0; i < sizeof head; i++) id[i] = char(head[i]);
    Put16(&id, 0x18, 0x0001);  // device bit 0: a valid pak
    id[0x1A] = 1;              // one bank
    u32 sum = 0;
    for (size_t i = 0; i < 0x1C; i += 2) sum += Be16(id, i);
    Put16(&id, 0x1C, sum & 0xFFFF);
    Put16(&id, 0x1E, (0xFFF2 - sum) & 0xFFFF);
    for (size_t at : kPakIdCopies) image.replace(at, 32, id);
    for (u32 p = kPakFirstData; p < kPakPages; p++) Put16(&image, kPakIndex + 2 * p, kPakFree);
    SealPakIndex(&image);
    return image;
}

bool AddPakNote(std::string* image, u32 game, u16 company, const u8 name[16], const u8 ext[4],
                const std::string& bytes) {
    if (image->size() != kPakBytes) return false;
    int slot = -1;
    for (int n = 0; n < 16 && slot < 0; n++)
        if (Be32(*image, kPakNotes + 32 * size_t(n)) == 0 || Be16(*image, kPakNotes + 32 * size_t(n) + 4) == 0) slot = n;
    std::vector<u32> pages;
    const size_t want = std::max<size_t>(1, (bytes.size() + kPakPage - 1) / kPakPage);
    for (u32 p = kPakFirstData; p < kPakPages && pages.size() < want; p++)
        if (Be16(*image, kPakIndex + 2 * p) == kPakFree) pages.push_back(p);
    if (slot < 0 || pages.size() < want) return false;
    const size_t entry = kPakNotes + 32 * size_t(slot);
    image->replace(entry, 32, std::string(32, '\0'));
    for (int i = 3; i >= 0; i--) (*image)[entry + 3 - size_t(i)] = char(game >> (8 * i));
    Put16(image, entry + 4, company);
    Put16(image, entry + 6, pages[0]);
    (*image)[entry + 8] = 2;  // the status a written note carries
    for (size_t i = 0; i < 4; i++) (*image)[entry + 0x0C + i] = char(ext[i]);
    for (size_t i = 0; i < 16; i++) (*image)[entry + 0x10 + i] = char(name[i]);
    for (size_t k = 0; k < pages.size(); k++) {
        Put16(image, kPakIndex + 2 * pages[k], k + 1 < pages.size() ? pages[k + 1] : kPakEnd);
        std::string page = k * kPakPage < bytes.size() ? bytes.substr(k * kPakPage, kPakPage) : "";
        page.resize(kPakPage, '\0');
        image->replace(kPakPage * pages[k], kPakPage, page);
    }
    SealPakIndex(image);
    return true;
}
