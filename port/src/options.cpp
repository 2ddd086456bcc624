// The option pages: rows, value lists, stepping, the open state and the hold
// on controller 1.
#include "port/src/options.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/shadow.h"
#include "port/src/video.h"

// One settings row. values and names run in parallel, count long: names[k] is the text for
// values[k]. field is the setting itself, or one of the derived choices below, so a step writes
// straight through it.
struct Option {
    const char* label;
    s32* field;
    const int* values;
    const char* const* names;
    int count;
    int video;    // the renderer must be told at once
    int restart;  // takes effect at the next start only
};

// A settings page carries its rows in opts. A binding page has none (null and 0): its rows come
// from the input layer, and bind - 1 is the device number that layer expects.
struct Page {
    const char* name;
    const Option* opts;
    int count;
    int bind;  // 0 settings, 1 keyboard bindings, 2 gamepad bindings
};

// The three choices the video page shows in place of five derived settings.
static s32 sDisplay;  // 0 window, 1 fullscreen, 2 exclusive
static s32 sWindow;   // index into the window sizes
static s32 sAspect;   // 0 4:3, 1 widescreen, 2 stretched

// Width and height pair by index, and vWindow and nWindow follow the same order: index 2 is 1280
// by 960, "1280x960". A new size goes into all four lists at the same place, and kWindows grows
// with them.
static const int kWindowW[] = {960, 1280, 1280, 1600, 1920, 2560};
static const int kWindowH[] = {720, 720, 960, 900, 1080, 1440};
constexpr int kWindows = 6;

static bool sOpen;
// Set when the menu closes and kept until a reading arrives with no button down; see
// Port_OptHoldsInput.
static bool sHoldGame;
static std::atomic<u16> sMenuButtons;
static std::atomic<s8> sMenuX, sMenuY;
// The row the last capture began on. It is not cleared when the capture ends, so it counts only
// while Port_InputCapturing says one is running.
static int sCaptureRow = -1;
// Requests from Port_OptChange to the host main loop, which takes them in
// Port_OptionsApplyPending. They are flags, not counters: several changes between two passes cost
// one apply and one save.
static std::atomic<int> sApplyVideo, sSave;

#define N(a) int(sizeof(a) / sizeof((a)[0]))

static const int vOnOff[] = {0, 1};
static const char* const nOnOff[] = {"off", "on"};
static const int vDisplay[] = {0, 1, 2};
static const char* const nDisplay[] = {"window", "fullscreen", "exclusive"};
static const int vWindow[] = {0, 1, 2, 3, 4, 5};
static const char* const nWindow[] = {"960x720", "1280x720", "1280x960", "1600x900", "1920x1080", "2560x1440"};
static const int vAspect[] = {0, 1, 2};
static const char* const nAspect[] = {"4:3", "widescreen", "stretched"};
// Steps follow list order, not size: "on" (1) goes to "adaptive" (-1), then "VRR" (2), then round
// to "off".
static const int vVsync[] = {0, 1, -1, 2};
static const char* const nVsync[] = {"off", "on", "adaptive", "VRR"};
static const int vFps[] = {0, 30, 40, 60, 75, 90, 120, 144, 165, 240};
static const char* const nFps[] = {"no limit", "30", "40", "60", "75", "90", "120", "144", "165", "240"};
static const int vInterp[] = {0, 1, 2};
static const char* const nInterp[] = {"off", "smooth", "low latency"};
static const int vHeight[] = {0, 240, 480, 720, 1080};
static const char* const nHeight[] = {"window", "240 - n64", "480", "720", "1080"};
static const int vMsaa[] = {1, 2, 4, 8};
static const char* const nMsaa[] = {"off", "2x", "4x", "8x"};
static const int vFilter[] = {0, 1, 2};
static const char* const nFilter[] = {"nearest", "bilinear", "n64 3-point"};
static const int vDist[] = {1, 2, 4, 8, 16};
static const char* const nDist[] = {"n64", "x2", "x4", "x8", "x16"};
static const int vAniso[] = {1, 2, 4, 8, 16};
static const char* const nAniso[] = {"off", "2x", "4x", "8x", "16x"};
static const int vRenderer[] = {0, 1};
static const char* const nRenderer[] = {"opengl", "sdl gpu - vulkan"};
static const int vVolume[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
static const char* const nVolume[] = {"0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"};
static const int vLatency[] = {40, 60, 80, 100, 150};
static const char* const nLatency[] = {"40 ms", "60 ms", "80 ms", "100 ms", "150 ms"};
static const int vStrength[] = {25, 50, 75, 100};
static const char* const nStrength[] = {"25%", "50%", "75%", "100%"};
static const int vDead[] = {0, 4, 8, 12, 16, 20, 25, 30};
static const char* const nDead[] = {"0%", "4%", "8%", "12%", "16%", "20%", "25%", "30%"};
static const int vRange[] = {64, 70, 75, 80, 85, 90, 100, 110, 127};
static const char* const nRange[] = {"64", "70", "75", "80 - n64", "85", "90", "100", "110", "127"};
static const int vKbPlayer[] = {0, 1, 2, 3, 4};
static const char* const nKbPlayer[] = {"nobody", "player 1", "player 2", "player 3", "player 4"};
static const char* const nPaks[] = {"player 1 only", "every player"};

// The count comes from v alone, so n must have at least as many names. A value list may serve
// several name lists, as vOnOff does for nOnOff and nPaks.
#define ROW(label, field, v, n, video, restart) {label, field, v, n, N(v), video, restart}

static PortConfig& C = gPortConfig;

// The three derived choices must stay the first rows: Port_OptValue recognises them by an index
// below 3 and refreshes them before showing one.
static const Option kVideo[] = {
    ROW("display", &sDisplay, vDisplay, nDisplay, 1, 0),
    ROW("window size", &sWindow, vWindow, nWindow, 1, 0),
    ROW("screen shape", &sAspect, vAspect, nAspect, 1, 0),
    ROW("vsync", &C.vsync, vVsync, nVsync, 1, 0),
    ROW("frame limit", &C.maxFps, vFps, nFps, 1, 0),
    ROW("interpolation", &C.interpolation, vInterp, nInterp, 1, 0),
    ROW("3d resolution", &C.internalHeight, vHeight, nHeight, 1, 0),
    ROW("anti-aliasing", &C.msaa, vMsaa, nMsaa, 1, 0),
    ROW("n64 aa blur", &C.n64AA, vOnOff, nOnOff, 1, 0),
    ROW("texture filter", &C.textureFilter, vFilter, nFilter, 1, 0),
    ROW("clean cut-outs", &C.edgeFill, vOnOff, nOnOff, 1, 0),
    ROW("seamless sky", &C.seamlessSky, vOnOff, nOnOff, 1, 0),
    ROW("draw distance", &C.drawDistance, vDist, nDist, 1, 0),
    ROW("anisotropy", &C.anisotropy, vAniso, nAniso, 1, 1),
    ROW("fps counter", &C.showFps, vOnOff, nOnOff, 1, 0),
    ROW("renderer", &C.renderer, vRenderer, nRenderer, 0, 1),
};
static const Option kSound[] = {
    ROW("master volume", &C.volume, vVolume, nVolume, 0, 0),
    ROW("audio delay", &C.audioLatency, vLatency, nLatency, 0, 1),
};
static const Option kControls[] = {
    ROW("rumble", &C.rumble, vOnOff, nOnOff, 0, 0),
    ROW("rumble strength", &C.rumbleStrength, vStrength, nStrength, 0, 0),
    ROW("stick dead zone", &C.deadzone, vDead, nDead, 0, 0),
    ROW("stick range", &C.stickRange, vRange, nRange, 0, 0),
    ROW("right stick camera", &C.freeCamera, vOnOff, nOnOff, 0, 0),
    ROW("camera dead zone", &C.cameraDeadzone, vDead, nDead, 0, 0),
    ROW("analog pedals", &C.analogPedals, vOnOff, nOnOff, 0, 0),
    ROW("keyboard drives", &C.keyboardPlayer, vKbPlayer, nKbPlayer, 0, 0),
    ROW("raphnet adapter", &C.raphnet, vOnOff, nOnOff, 0, 1),
    ROW("controller paks", &C.pakOnAllPorts, vOnOff, nPaks, 0, 1),
};
static const Option kGame[] = {
    ROW("double field", &C.doubleField, vOnOff, nOnOff, 0, 0),
    ROW("cpu unlockables", &C.cpuUnlockables, vOnOff, nOnOff, 0, 0),
    ROW("skip intros", &C.skipIntros, vOnOff, nOnOff, 0, 0),
};

static const Page kPages[] = {
    {"video", kVideo, N(kVideo), 0},       {"sound", kSound, N(kSound), 0},
    {"controls", kControls, N(kControls), 0}, {"game", kGame, N(kGame), 0},
    {"keys", nullptr, 0, 1},               {"pad", nullptr, 0, 2},
};
constexpr int kPageCount = N(kPages);

static const Page* pageAt(int page) { return page >= 0 && page < kPageCount ? &kPages[page] : nullptr; }
// Null for a binding page too, so its null opts is never indexed.
static const Option* optAt(int page, int i) {
    const Page* p = pageAt(page);
    return p && !p->bind && i >= 0 && i < p->count ? &p->opts[i] : nullptr;
}

// The listed value equal to the field, else the last one below it in list
// order, else the first.
static int currentIndex(const Option& o) {
    int below = -1;
    for (int k = 0; k < o.count; k++) {
        if (o.values[k] == *o.field) return k;
        // For a value not in the list: a dead zone of 10 passes 0, 4 and 8, leaving index 2, and
        // the row shows "8%".
        if (o.values[k] < *o.field) below = k;
    }
    return below < 0 ? 0 : below;
}

static void deriveChoices() {
    // The exclusive flag counts only while fullscreen is on, and stretch wins over widescreen when
    // both are set.
    sDisplay = !C.fullscreen ? 0 : C.fullscreenExclusive ? 2 : 1;
    sAspect = C.stretch ? 2 : C.widescreen ? 1 : 0;
    sWindow = 0;
    for (int k = 0; k < kWindows; k++)
        if (kWindowW[k] == C.windowWidth && kWindowH[k] == C.windowHeight) sWindow = k;
}

int Port_OptPages(void) { return kPageCount; }
const char* Port_OptPageName(int page) {
    const Page* p = pageAt(page);
    return p ? p->name : "";
}
int Port_OptIsBindPage(int page) {
    const Page* p = pageAt(page);
    return p && p->bind != 0;
}
int Port_OptCount(int page) {
    const Page* p = pageAt(page);
    if (!p) return 0;
    // One row more than there are inputs: with 18 inputs, rows 0 to 17 bind them and row 18 is
    // "reset all".
    return p->bind ? Port_InputCount() + 1 : p->count;
}

const char* Port_OptLabel(int page, int i) {
    const Page* p = pageAt(page);
    if (!p || i < 0 || i >= Port_OptCount(page)) return "";
    if (p->bind) return i == Port_InputCount() ? "reset all" : Port_InputLabel(i);
    return p->opts[i].label;
}

const char* Port_OptValue(int page, int i) {
    const Page* p = pageAt(page);
    if (!p || i < 0 || i >= Port_OptCount(page)) return "";
    if (!p->bind) {
        // The window size may not be in the list: the choices follow the
        // settings as they stand whenever a value is shown.
        if (p->opts == kVideo && i < 3) deriveChoices();
        const Option& o = p->opts[i];
        return o.names[currentIndex(o)];
    }
    if (i == Port_InputCount()) return "";
    if (Port_InputCapturing() && sCaptureRow == i) return p->bind == 1 ? "press a key" : "press a button";
    // One buffer per thread: the text lasts until this thread asks for another binding, so a
    // caller that needs two at once copies the first.
    static thread_local char text[48];
    const char* b = Port_InputBinding(p->bind - 1, i);
    size_t n = 0;
    // Commas between alternatives show as slashes, and the text is cut at 47 characters to leave
    // room for the ending zero.
    for (; b && b[n] && n < sizeof text - 1; n++) text[n] = b[n] == ',' ? '/' : b[n];
    text[n] = 0;
    return n ? text : "-";
}

int Port_OptNeedsRestart(int page, int i) {
    const Option* o = optAt(page, i);
    return o ? o->restart : 0;
}

int Port_OptCapturing(void) { return Port_InputCapturing(); }

// On a settings page dir is the number of places to step. On a binding page its sign picks the
// action: zero or more starts a capture, less than zero resets that input. The "reset all" row
// ignores dir.
void Port_OptChange(int page, int i, int dir) {
    const Page* p = pageAt(page);
    if (!p || i < 0 || i >= Port_OptCount(page)) return;
    if (p->bind) {
        // A reset only marks the save: the host main thread writes the file
        // once, so "reset all" costs the game's frame no file writes.
        int device = p->bind - 1;
        if (i == Port_InputCount()) {
            for (int k = 0; k < Port_InputCount(); k++) Port_InputResetBinding(device, k);
            sSave.store(1);
        } else if (dir >= 0) {
            sCaptureRow = i;
            // No save is marked here: the capture itself saves the file once it takes an input.
            Port_InputBeginCapture(device, i);
        } else {
            Port_InputResetBinding(device, i);
            sSave.store(1);
        }
        return;
    }
    const Option& o = p->opts[i];
    // The choices follow the settings as they stand (an F11 toggle while the
    // menu is open is kept).
    deriveChoices();
    // Steps from the shown entry, not the raw value: a volume of 55 shows "50%", so +1 gives 60
    // and -1 gives 40. Passing either end lands on the opposite one: 100% plus one step is 0%.
    int k = currentIndex(o) + dir;
    if (k < 0) k = o.count - 1;
    if (k >= o.count) k = 0;
    *o.field = o.values[k];
    // Puts the choices back into the settings the rest of the program reads: "exclusive" sets both
    // fullscreen flags, "fullscreen" just the first. deriveChoices has to run before the step,
    // since after it the old settings would overwrite the new choice.
    if (o.field == &sDisplay || o.field == &sWindow || o.field == &sAspect) {
        C.stretch = sAspect == 2;
        C.widescreen = sAspect == 1;
        C.windowWidth = kWindowW[sWindow];
        C.windowHeight = kWindowH[sWindow];
        C.fullscreen = sDisplay != 0;
        C.fullscreenExclusive = sDisplay == 2;
    }
    // The flags are raised after the fields are written, so the main loop pass that takes one sees
    // the new values.
    if (o.video) sApplyVideo.store(1);
    sSave.store(1);
}

void Port_OptSetOpen(int open) {
    if (open && !sOpen) deriveChoices();
    // Only a real change from open to closed starts the hold; closing a closed menu does nothing.
    if (!open && sOpen) sHoldGame = true;
    sOpen = open != 0;
}
int Port_OptIsOpen(void) { return sOpen; }

void Port_InputNoteMenuPad(const OSContPad* pad) {
    // The pad lies in game memory (big-endian, maybe shadowed).
    sMenuButtons.store(Port_Rd16(&pad->button));
    // The cast restores the sign of the raw byte: 0xB0 becomes -80.
    sMenuX.store(s8(Port_Rd8(&pad->stick_x)));
    sMenuY.store(s8(Port_Rd8(&pad->stick_y)));
}

void Port_OptMenuPad(u16* buttons, s8* x, s8* y) {
    *buttons = sMenuButtons.load();
    *x = sMenuX.load();
    *y = sMenuY.load();
}

// Nonzero while the game must not see the pad. After closing, the button that closed the menu is
// still down, so the hold lasts until buttons is 0; that same call ends it and returns 0. The
// stick does not prolong it. The call changes state, so pass the buttons really held.
int Port_OptHoldsInput(u16 buttons) {
    if (sOpen) return 1;
    if (!sHoldGame) return 0;
    if (buttons) return 1;
    sHoldGame = false;
    return 0;
}

void Port_OptionsApplyPending(void) {
    int one = 1;
    // The flag is cleared before the work starts, so a change made meanwhile raises it again for
    // the next pass.
    if (sApplyVideo.compare_exchange_strong(one, 0)) Port_VideoApplySettings();
    // A failed exchange writes the value it found into one. Without this line, two idle flags
    // would leave 0 here, match sSave's 0 and save the file on every pass.
    one = 1;
    if (sSave.compare_exchange_strong(one, 0)) Port_ConfigSave();
}

void Port_OptTestReset(void) {
    sOpen = false;
    sHoldGame = false;
    sCaptureRow = -1;
    sApplyVideo.store(0);
    sSave.store(0);
    sMenuButtons.store(0);
    sMenuX.store(0);
    sMenuY.store(0);
}
