// Host input: the keyboard, SDL gamepads and the raphnet adapter as the four
// N64 controllers, the PC hooks' right stick and pedals, rumble, binding
// capture for the option pages, and the scripted controller 1 of test runs.
#include "port/src/input.h"

#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "port/fast3d/gfx_pc.h"
#include "port/src/config.h"
#include "port/src/input_keys.h"
#include "port/src/log.h"
#include "port/src/os.h"
#include "port/src/raphnet.h"
#include "port/src/shadow.h"

namespace {

// One controller input. A zero bit marks a stick direction, which counts only as an amount; the
// two texts are the default bindings, used when gmor.ini has none and on a reset.
struct InputDef {
    const char* key;
    u16 bit;
    const char* keyboard;
    const char* gamepad;
};

enum { kInputs = kPortInputCount, kA = 0, kB = 1, kStart = 3 };
enum { kStickUp = 14, kStickDown, kStickLeft, kStickRight };

// The row number is the input's identity everywhere: in sInputLabels, the parsed bindings, the
// script masks, and the kA, kB and kStick constants. Moving a row means moving all of these
// together.
const InputDef sInputs[kInputs] = {
    {kPortInputKeys[0], 0x8000, "X", "a"},
    {kPortInputKeys[1], 0x4000, "C", "x,b"},
    {kPortInputKeys[2], 0x2000, "Z", "lefttrigger"},
    {kPortInputKeys[3], 0x1000, "Return", "start"},
    {kPortInputKeys[4], 0x0020, "A", "leftshoulder"},
    {kPortInputKeys[5], 0x0010, "S", "rightshoulder,righttrigger"},
    {kPortInputKeys[6], 0x0800, "T", "dpup"},
    {kPortInputKeys[7], 0x0400, "G", "dpdown"},
    {kPortInputKeys[8], 0x0200, "F", "dpleft"},
    {kPortInputKeys[9], 0x0100, "H", "dpright"},
    {kPortInputKeys[10], 0x0008, "I", "-righty,y"},
    {kPortInputKeys[11], 0x0004, "K", "+righty"},
    {kPortInputKeys[12], 0x0002, "J", "-rightx"},
    {kPortInputKeys[13], 0x0001, "L", "+rightx"},
    {kPortInputKeys[14], 0, "Up", "-lefty"},
    {kPortInputKeys[15], 0, "Down", "+lefty"},
    {kPortInputKeys[16], 0, "Left", "-leftx"},
    {kPortInputKeys[17], 0, "Right", "+leftx"},
};
const char* const sInputLabels[kInputs] = {
    "a",      "b",          "z",         "start",      "l",           "r",
    "d-pad up", "d-pad down", "d-pad left", "d-pad right", "c up",     "c down",
    "c left", "c right",    "stick up",  "stick down", "stick left", "stick right",
};
// Indexed by device number: 0 is the keyboard, 1 the gamepad.
const char* const* const kSection = kPortBindingSections;

constexpr u64 kCaptureNs = 6000000000ull;
// About 61 percent of an axis's one-sided range, so a drifting or lightly touched stick is not
// taken for a choice.
constexpr int kCaptureAxisTravel = 20000;
// SDL stops the motor by itself after this time, so a longer rumble needs the on call repeated.
constexpr u32 kRumbleMs = 500;
constexpr u16 kAdapterVendor = 0x289B;

// Guards the bindings, pads, rumble flags, key table and capture state. It is not recursive:
// functions ending in Locked expect it held, while those that take it themselves must be called
// without it.
std::mutex sLock;
PortKeyBind sKeyBinds[kInputs];
PortPadBind sPadBinds[kInputs];
SDL_GameController* sPads[4];
SDL_JoystickID sPadIds[4];
bool sRumbleOn[4];
// Written under sLock, read without it by the hooks.
std::atomic<f32> sGas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
std::atomic<f32> sBrake[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Follows the key events handed to Port_InputCaptureEvent, so a key counts as held until its
// release event has passed through there.
bool sKeyDown[SDL_NUM_SCANCODES];
// -1 means that no capture runs; the input, deadline and rest positions below mean something only
// while this is 0 or 1.
int sCapDevice = -1;
int sCapInput;
u64 sCapUntilNs;
s16 sCapRest[SDL_CONTROLLER_AXIS_MAX];
u64 (*sNowNs)(void) = Port_NowNs;

// The test switches, each read once.
struct Script {
    bool tap, press;
    int nTap;
    struct { int input; u32 period; } taps[18];
    // As many as the script holds: a long run scripts hundreds of frames.
    struct Press { u32 frame; u32 inputs; };
    std::vector<Press> presses;
    bool fakeGas;
    u32 fakeGasFrame;
    f32 fakeGasValue;
    bool fakeRStick;
    u32 fakeRStickFrame;
    f32 fakeRX, fakeRY;
} sScript;

// The name is a slice of a longer text without a terminator, hence the length. Case is ignored,
// but the whole key must match.
int inputIndex(const char* name, size_t len) {
    for (int i = 0; i < kInputs; i++)
        if (strlen(sInputs[i].key) == len && !strncasecmp(sInputs[i].key, name, len)) return i;
    return -1;
}

// Entries separated by blanks; the parse stops at an entry without a colon.
template <typename F>
void eachEntry(const char* text, F&& entry) {
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ' && *end != '\t') end++;
        // The colon is sought inside this entry only, so an entry lacking one cannot borrow its
        // neighbour's.
        const char* colon = static_cast<const char*>(memchr(p, ':', size_t(end - p)));
        if (!colon) break;
        entry(p, colon, end);
        p = end;
    }
}

// Parsed once, on the first read from whichever thread; the script is not
// changed after (tests parse it again through Port_InputTestReset).
std::atomic<bool> sScriptReady;
std::mutex sScriptLock;

void parseScript() {
    sScript = Script{};
    if (const char* t = getenv("GMOR_TAP")) {
        sScript.tap = true;
        eachEntry(t, [](const char* p, const char* colon, const char* end) {
            size_t len = size_t(colon - p);
            int i = len <= 31 ? inputIndex(p, len) : -1;
            u32 period = u32(strtoul(colon + 1, nullptr, 10));
            (void)end;
            // Unknown names and entries beyond the array's 18 places are dropped without a log
            // line.
            if (i >= 0 && sScript.nTap < 18) sScript.taps[sScript.nTap++] = {i, period};
        });
    }
    if (const char* t = getenv("GMOR_PRESS")) {
        sScript.press = true;
        eachEntry(t, [](const char* p, const char* colon, const char* end) {
            // The number ends at the colon by itself, since strtoul stops at the first character
            // that is no digit.
            u32 frame = u32(strtoul(p, nullptr, 10));
            u32 mask = 0;
            const char* k = colon + 1;
            // Names joined by plus signs are held together. An unknown name adds no bit, and an
            // entry with nothing after its colon is stored with an empty mask, which lets go of
            // everything.
            while (k < end) {
                const char* plus = k;
                while (plus < end && *plus != '+') plus++;
                int i = inputIndex(k, size_t(plus - k));
                if (i >= 0) mask |= 1u << i;
                k = plus + 1;
            }
            sScript.presses.push_back({frame, mask});
        });
    }
    if (const char* t = getenv("GMOR_FAKEGAS")) {
        const char* colon = strchr(t, ':');
        if (colon) {
            sScript.fakeGas = true;
            sScript.fakeGasFrame = u32(strtoul(t, nullptr, 10));
            sScript.fakeGasValue = strtof(colon + 1, nullptr);
        }
    }
    if (const char* t = getenv("GMOR_FAKERSTICK")) {
        const char* colon = strchr(t, ':');
        if (colon) {
            sScript.fakeRStick = true;
            sScript.fakeRStickFrame = u32(strtoul(t, nullptr, 10));
            char* after;
            sScript.fakeRX = strtof(colon + 1, &after);
            // The text is frame:x,y; without the comma the vertical part is 0.
            sScript.fakeRY = *after == ',' ? strtof(after + 1, nullptr) : 0.0f;
        }
    }
}

// Double-checked: once the flag is set, readers skip the lock. The release store pairs with the
// acquire load, so whoever sees the flag also sees the whole script; the second test stops a
// thread that waited for the lock from parsing again.
void readScript() {
    if (sScriptReady.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> g(sScriptLock);
    if (sScriptReady.load(std::memory_order_relaxed)) return;
    parseScript();
    sScriptReady.store(true, std::memory_order_release);
}

u32 presents() { return gfx_presents.load(std::memory_order_relaxed); }

// The inputs the scripts hold at this present.
u32 scriptedInputs() {
    // A tap with period 60 is held at presents 0 to 3, 60 to 63 and so on. Periods up to 4 are
    // skipped: they would never let go, and 0 would divide by zero.
    u32 now = presents(), taps = 0, held = 0;
    for (int k = 0; k < sScript.nTap; k++)
        if (sScript.taps[k].period > 4 && now % sScript.taps[k].period <= 3)
            taps |= 1u << sScript.taps[k].input;
    // The last entry in script order whose frame has come wins and replaces the earlier ones, so
    // entries belong in rising frame order. After 100:x and 200:y, only y is held from present 200
    // on.
    for (const Script::Press& p : sScript.presses)
        if (p.frame <= now) held = p.inputs;
    return taps | held;
}

int clampPercent(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

void logUnknown(int device, const char* name) {
    if (device == 0)
        Port_Log("input: unknown key \"%s\" in gmor.ini", name);
    else
        Port_Log("input: unknown gamepad input \"%s\" in gmor.ini", name);
}

// The sources of binding text, each handed to source(name) until four were taken.
template <typename F>
void eachSource(const char* text, F&& source) {
    // Splits at commas and trims blanks around each name. Only names the callback accepts count
    // toward the four, so a misspelt one costs no place and a binding's count cannot pass four.
    // Null text gives no sources.
    const char* p = text ? text : "";
    int taken = 0;
    while (*p && taken < 4) {
        while (*p == ' ' || *p == '\t') p++;
        const char* end = p;
        while (*end && *end != ',') end++;
        const char* last = end;
        while (last > p && (last[-1] == ' ' || last[-1] == '\t')) last--;
        char name[64];
        // Longer names are cut to 63 characters to leave room for the terminator.
        size_t len = size_t(last - p) < sizeof name - 1 ? size_t(last - p) : sizeof name - 1;
        memcpy(name, p, len);
        name[len] = 0;
        if (len && source(name)) taken++;
        p = *end ? end + 1 : end;
    }
}

// Needs sLock held. Changes the ini value and the parsed binding together, so the option pages and
// the controller reads agree; it does not write the file.
void setBindingLocked(int device, int i, const char* text) {
    Port_IniSet(kSection[device], sInputs[i].key, text);
    if (device == 0)
        sKeyBinds[i] = Port_InputParseKeys(text);
    else
        sPadBinds[i] = Port_InputParsePad(text);
}

// The slot an adapter port serves (-1 when raphnet is off).
int adapterPort(s32 channel) {
    if (!gPortConfig.raphnet) return -1;
    // raphnetPlayer counts from 1 and the adapter covers two channels in a row: with 2, channels 1
    // and 2 give slots 0 and 1. The 64-bit sum keeps odd configured values from overflowing.
    s64 c = s64(channel) - s64(gPortConfig.raphnetPlayer) + 1;
    return c == 0 || c == 1 ? int(c) : -1;
}
bool adapterHasPad(s32 channel) {
    int c = adapterPort(channel);
    return c >= 0 && Port_RaphnetPeek(c) == 1;
}

// Full positive travel gives exactly 1.0, but the lowest raw value, -32768, goes slightly past -1,
// so callers limit the result.
f32 axisAmount(SDL_GameController* pad, int axis) {
    return f32(SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(axis))) / 32767.0f;
}

void endCaptureLocked() { sCapDevice = -1; }

}  // namespace

// ---- binding text

PortKeyBind Port_InputParseKeys(const char* text) {
    // Each accepted name adds one key; unknown ones are logged and skipped, so a partly wrong text
    // still binds the rest.
    PortKeyBind b{};
    eachSource(text, [&](const char* name) {
        SDL_Scancode sc = SDL_GetScancodeFromName(name);
        if (sc == SDL_SCANCODE_UNKNOWN) {
            logUnknown(0, name);
            return false;
        }
        b.keys[b.n++] = sc;
        return true;
    });
    return b;
}

// A leading sign picks one half of an axis: "-lefty" is the left stick pushed up. A bare name is
// tried as a button first, then as an axis with positive sign, which is how "lefttrigger" works.
PortPadBind Port_InputParsePad(const char* text) {
    PortPadBind b{};
    eachSource(text, [&](const char* name) {
        PortPadSource s{-1, -1, 1};
        if (name[0] == '+' || name[0] == '-') {
            s.axis = SDL_GameControllerGetAxisFromString(name + 1);
            s.sign = name[0] == '-' ? -1 : 1;
        } else {
            s.button = SDL_GameControllerGetButtonFromString(name);
            if (s.button == SDL_CONTROLLER_BUTTON_INVALID) s.axis = SDL_GameControllerGetAxisFromString(name);
        }
        if (s.button == SDL_CONTROLLER_BUTTON_INVALID && s.axis == SDL_CONTROLLER_AXIS_INVALID) {
            logUnknown(1, name);
            return false;
        }
        // Leaves exactly one of button and axis at zero or above; Port_InputGetPad tells the two
        // kinds apart by a negative axis alone.
        if (s.axis != SDL_CONTROLLER_AXIS_INVALID) s.button = -1;
        else s.axis = -1;
        b.src[b.n++] = s;
        return true;
    });
    return b;
}

// ---- start-up and slots

void Port_InputInit(void) {
    // A failure here is only logged; the bindings are still loaded, so the keyboard goes on
    // working.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Port_Log("input: gamepads unavailable: %s", SDL_GetError());
    // Any other value matches no controller: the keyboard then drives none.
    if (gPortConfig.keyboardPlayer < 0 || gPortConfig.keyboardPlayer > 4)
        Port_Log("input: keyboard_player = %d is out of range; using 0", gPortConfig.keyboardPlayer);
    bool added = false;
    {
        std::lock_guard<std::mutex> g(sLock);
        for (int i = 0; i < kInputs; i++) {
            for (int device = 0; device < 2; device++) {
                const char* text = Port_IniGet(kSection[device], sInputs[i].key, nullptr);
                // Only a missing entry gets the default. An entry that is present but empty stays
                // a binding without sources.
                if (!text) {
                    text = device == 0 ? sInputs[i].keyboard : sInputs[i].gamepad;
                    added = true;
                }
                setBindingLocked(device, i, text);
            }
        }
    }
    // Writes the filled-in defaults once for all inputs, after the lock is released.
    if (added) Port_ConfigSave();
    if (gPortConfig.raphnet) Port_RaphnetStart();
}

// Gives the pad the lowest slot that neither another pad nor the adapter occupies: with a pad in
// slot 0 and the adapter serving slot 1, it gets slot 2. With no slot left it is not opened.
void Port_InputGamepadAdded(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    const char* name = SDL_GameControllerNameForIndex(deviceIndex);
    if (!name) name = "gamepad";
    // The adapter's controllers already arrive through Port_RaphnetPoll; opened here as well, the
    // same device would take a second slot.
    if (gPortConfig.raphnet && Port_RaphnetOnline() &&
        SDL_JoystickGetDeviceVendor(deviceIndex) == kAdapterVendor) {
        Port_Log("input: %s is read raw (raphnet)", name);
        return;
    }
    bool served[4];
    // Asked for all four channels before sLock is taken, so the lock is not held across the
    // adapter calls.
    for (s32 s = 0; s < 4; s++) served[s] = adapterHasPad(s);
    std::lock_guard<std::mutex> g(sLock);
    for (int s = 0; s < 4; s++)
        if (sPads[s] && sPadIds[s] == id) return;
    for (int s = 0; s < 4; s++) {
        if (sPads[s] || served[s]) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
        if (!pad) {
            Port_Log("input: cannot open %s: %s", name, SDL_GetError());
            return;
        }
        sPads[s] = pad;
        sPadIds[s] = id;
        sRumbleOn[s] = false;
        Port_Log("input: controller %d: %s", s + 1, name);
        return;
    }
}

// Looks for the instance id, which stays the same while device indices shift. The other pads keep
// their slots, so no player changes controller when one is unplugged.
void Port_InputGamepadRemoved(int instanceId) {
    std::lock_guard<std::mutex> g(sLock);
    for (int s = 0; s < 4; s++) {
        if (!sPads[s] || sPadIds[s] != instanceId) continue;
        Port_Log("input: controller %d disconnected", s + 1);
        SDL_GameControllerClose(sPads[s]);
        sPads[s] = nullptr;
        sRumbleOn[s] = false;
    }
}

// Clears each slot after closing it, so a second call closes nothing twice.
void Port_InputShutdown(void) {
    std::lock_guard<std::mutex> g(sLock);
    for (int s = 0; s < 4; s++) {
        if (sPads[s]) SDL_GameControllerClose(sPads[s]);
        sPads[s] = nullptr;
        sRumbleOn[s] = false;
    }
}

// ---- reading a controller

int Port_InputConnected(s32 channel) {
    if (channel < 0 || channel > 3) return 0;
    // Controller 1 is reported present even with no device attached. The keyboard's player number
    // counts from 1, so 0 becomes -1 and matches no channel.
    if (channel == 0) return 1;
    if (s64(gPortConfig.keyboardPlayer) - 1 == channel) return 1;
    {
        std::lock_guard<std::mutex> g(sLock);
        if (sPads[channel]) return 1;
    }
    return adapterHasPad(channel) ? 1 : 0;
}

// Rescales what lies beyond the dead zone, so the value grows from zero at its edge instead of
// jumping. With dead zone 20 and range 80, an amount of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5 and so
// 40; the opposite direction gives -40.
s8 Port_InputStickValue(f32 pos, f32 neg) {
    f32 a = pos - neg;
    f32 dz = f32(clampPercent(gPortConfig.deadzone)) / 100.0f;
    f32 m = fabsf(a);
    if (m <= dz) return 0;
    // A dead zone of 100 percent would divide by zero here.
    f32 v = dz >= 1.0f ? 1.0f : (m - dz) / (1.0f - dz);
    if (v > 1.0f) v = 1.0f;
    // A limit of 127 keeps the result within s8 for both signs.
    int range = gPortConfig.stickRange < 0 ? 0 : gPortConfig.stickRange > 127 ? 127 : gPortConfig.stickRange;
    f32 s = roundf(v * f32(range));  // halves away from zero
    return s8(a < 0 ? -s : s);
}

// Gathers an amount from 0 to 1 for each input, then derives buttons, pedals and stick from these.
// A tap or press script replaces the real devices of channel 0 altogether. A channel outside 0 to
// 3 leaves out untouched.
void Port_InputGetPad(s32 channel, OSContPad* out) {
    if (channel < 0 || channel > 3) return;
    readScript();
    f32 amount[kInputs] = {};
    u16 buttons = 0;
    // The gas script alone does not count as scripted: it is laid over the real devices further
    // down.
    const bool scripted = channel == 0 && (sScript.tap || sScript.press);
    if (scripted) {
        u32 held = scriptedInputs();
        for (int i = 0; i < kInputs; i++) {
            if (!(held & (1u << i))) continue;
            amount[i] = 1.0f;
            buttons |= sInputs[i].bit;
        }
        f32 gas = 1.0f;
        if (sScript.fakeGas && presents() >= sScript.fakeGasFrame) {
            gas = sScript.fakeGasValue;
            buttons |= sInputs[kA].bit;
        }
        std::lock_guard<std::mutex> g(sLock);
        // The pedal values rest at 1.0, not 0, so a pedal that is not pressed is published as 1.0.
        sGas[0] = gas > 0 ? gas : 1.0f;
        sBrake[0] = 1.0f;
    } else {
        const bool keyboard = s64(gPortConfig.keyboardPlayer) - 1 == channel;
        std::lock_guard<std::mutex> g(sLock);
        SDL_GameController* pad = sPads[channel];
        // Alt with Return toggles fullscreen, so a Return bound to an input is not counted while
        // Alt is held.
        const bool alt = sKeyDown[SDL_SCANCODE_LALT] || sKeyDown[SDL_SCANCODE_RALT];
        for (int i = 0; i < kInputs; i++) {
            f32 key = 0, padAmount = 0;
            if (keyboard) {
                for (int k = 0; k < sKeyBinds[i].n; k++) {
                    int sc = sKeyBinds[i].keys[k];
                    if (sc == SDL_SCANCODE_RETURN && alt) continue;
                    if (sKeyDown[sc]) key = 1;
                }
            }
            if (pad) {
                for (int k = 0; k < sPadBinds[i].n; k++) {
                    const PortPadSource& s = sPadBinds[i].src[k];
                    f32 v;
                    if (s.axis < 0) {
                        v = SDL_GameControllerGetButton(pad, SDL_GameControllerButton(s.button)) ? 1.0f : 0.0f;
                    } else {
                        bool right = s.axis == SDL_CONTROLLER_AXIS_RIGHTX || s.axis == SDL_CONTROLLER_AXIS_RIGHTY;
                        bool trigger = s.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                                       s.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
                        // With the free camera on, the right stick's axes belong to
                        // Port_InputRightStick, and with analog pedals the triggers are read
                        // below. Counting them here too would make one movement do two things.
                        if ((right && gPortConfig.freeCamera) || (trigger && gPortConfig.analogPedals))
                            continue;
                        v = axisAmount(pad, s.axis) * f32(s.sign);
                    }
                    // An axis pushed the other way gives a negative value and never beats the
                    // starting 0, so each source sees only its own half. Several sources combine
                    // by the largest, not the sum.
                    if (v > padAmount) padAmount = v;
                }
                if (padAmount > 1) padAmount = 1;
            }
            amount[i] = key > padAmount ? key : padAmount;
            // Half travel presses a button. Stick directions have no bit and keep their amount for
            // the stick calculation below.
            if (sInputs[i].bit && amount[i] >= 0.5f) buttons |= sInputs[i].bit;
        }
        f32 gas = amount[kA] >= 0.5f ? 1.0f : 0.0f;
        f32 brake = amount[kB] >= 0.5f ? 1.0f : 0.0f;
        if (gPortConfig.analogPedals && pad) {
            f32 t = axisAmount(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
            // Bound keys and buttons come first; a trigger counts only when they have not already
            // given full gas. A pull of 0.03 is ignored, 0.5 presses the button with gas 0.5, and
            // 0.97 becomes full gas.
            if (t > 0.06f && gas < 1.0f) {
                buttons |= sInputs[kA].bit;
                gas = t > 0.95f ? 1.0f : t;
            }
            t = axisAmount(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            if (t > 0.06f && brake < 1.0f) {
                buttons |= sInputs[kB].bit;
                brake = t > 0.95f ? 1.0f : t;
            }
        }
        // Overrides the value worked out above, so gas can be scripted while a person or a pad
        // does the steering.
        if (channel == 0 && sScript.fakeGas && presents() >= sScript.fakeGasFrame) {
            gas = sScript.fakeGasValue;
            buttons |= sInputs[kA].bit;
        }
        sGas[channel] = gas > 0 ? gas : 1.0f;
        sBrake[channel] = brake > 0 ? brake : 1.0f;
    }
    s8 x = Port_InputStickValue(amount[kStickRight], amount[kStickLeft]);
    s8 y = Port_InputStickValue(amount[kStickUp], amount[kStickDown]);
    // Scripted reads skip the adapter, so a controller plugged into it cannot disturb a test run.
    // The poll comes after sLock has been released.
    int port = scripted ? -1 : adapterPort(channel);
    if (port >= 0) {
        u16 b;
        s8 rx, ry;
        if (Port_RaphnetPoll(port, &b, &rx, &ry) == 1) {
            buttons |= b;
            // Buttons add up, but the adapter's stick is used only when keyboard and pad leave the
            // stick centred; its values are taken as they are, without the dead zone and range
            // applied above.
            if (x == 0 && y == 0) {
                x = rx;
                y = ry;
            }
        }
    }
    Port_Wr16(&out->button, buttons);
    Port_Wr8(&out->stick_x, u8(x));
    Port_Wr8(&out->stick_y, u8(y));
}

// Returns whether there is a stick to read, not whether it is moved: a pad at rest gives true with
// both outputs 0.
bool Port_InputRightStick(s32 player, f32* xOut, f32* yOut) {
    *xOut = *yOut = 0;
    if (!gPortConfig.freeCamera || player < 0 || player > 3) return false;
    readScript();
    f32 x = 0, y = 0;
    bool available = false;
    {
        std::lock_guard<std::mutex> g(sLock);
        if (SDL_GameController* pad = sPads[player]) {
            x = axisAmount(pad, SDL_CONTROLLER_AXIS_RIGHTX);
            // SDL counts downward as positive; the sign is turned so that up is positive.
            y = -axisAmount(pad, SDL_CONTROLLER_AXIS_RIGHTY);
            available = true;
        }
    }
    if (player == 0 && sScript.fakeRStick && presents() >= sScript.fakeRStickFrame) {
        x = sScript.fakeRX;
        y = sScript.fakeRY;
        available = true;
    }
    // The dead zone is a circle, so the direction survives the scaling. With 20 percent, (0.36,
    // 0.48) has length 0.6, becomes length 0.5 and gives (0.3, 0.4). Lengths above 1 are cut to 1,
    // and a length of 0 never reaches the division.
    f32 m = sqrtf(x * x + y * y);
    f32 dz = f32(clampPercent(gPortConfig.cameraDeadzone)) / 100.0f;
    if (m > dz && dz < 1.0f) {
        f32 s = m > 1.0f ? 1.0f : (m - dz) / (1.0f - dz);
        *xOut = x * s / m;
        *yOut = y * s / m;
    }
    return available;
}

// Gives what the last Port_InputGetPad for this channel stored, so it is only as fresh as that
// call.
f32 Port_InputGas(s32 channel) {
    if (channel < 0 || channel > 3) return 1.0f;
    return sGas[channel].load(std::memory_order_relaxed);
}
f32 Port_InputBrake(s32 channel) {
    if (channel < 0 || channel > 3) return 1.0f;
    return sBrake[channel].load(std::memory_order_relaxed);
}

// A controller on the adapter comes before an SDL pad on the same channel.
void Port_InputRumble(s32 channel, s32 on) {
    if (channel < 0 || channel > 3) return;
    if (adapterHasPad(channel)) {
        Port_RaphnetRumble(adapterPort(channel), on && gPortConfig.rumble);
        return;
    }
    std::lock_guard<std::mutex> g(sLock);
    SDL_GameController* pad = sPads[channel];
    if (on && gPortConfig.rumble && pad) {
        sRumbleOn[channel] = true;
        // Widened to 32 bits because 100 * 65535 does not fit in 16. A strength of 50 gives 32767.
        u16 strength = u16(u32(clampPercent(gPortConfig.rumbleStrength)) * 65535u / 100u);
        SDL_GameControllerRumble(pad, strength, strength, kRumbleMs);
    } else if (sRumbleOn[channel]) {
        // Also reached by an on call after rumble was switched off in the options, which then
        // stops the motor. The flag keeps repeated off calls from sending a stop each time.
        sRumbleOn[channel] = false;
        if (pad) SDL_GameControllerRumble(pad, 0, 0, 0);
    }
}

// ---- option pages and capture

int Port_InputCount(void) { return kInputs; }

const char* Port_InputLabel(int i) { return i >= 0 && i < kInputs ? sInputLabels[i] : ""; }

const char* Port_InputBinding(int device, int i) {
    if (device < 0 || device > 1 || i < 0 || i >= kInputs) return "";
    return Port_IniGet(kSection[device], sInputs[i].key, "");
}

// Takes effect from the next controller read; the file itself is not written here.
void Port_InputResetBinding(int device, int i) {
    if (device < 0 || device > 1 || i < 0 || i >= kInputs) return;
    std::lock_guard<std::mutex> g(sLock);
    setBindingLocked(device, i, device == 0 ? sInputs[i].keyboard : sInputs[i].gamepad);
}

// Starting again while a capture runs replaces it, with a fresh deadline.
void Port_InputBeginCapture(int device, int i) {
    if (device < 0 || device > 1 || i < 0 || i >= kInputs) return;
    std::lock_guard<std::mutex> g(sLock);
    memset(sCapRest, 0, sizeof sCapRest);
    // Rest positions come from the first open pad only; without one they stay 0.
    for (int s = 0; s < 4; s++) {
        if (!sPads[s]) continue;
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++)
            sCapRest[a] = SDL_GameControllerGetAxis(sPads[s], SDL_GameControllerAxis(a));
        break;
    }
    sCapInput = i;
    sCapUntilNs = sNowNs() + kCaptureNs;
    sCapDevice = device;
}

// No timer ends a capture: the six seconds are checked here, and the call that finds them over
// ends it. It takes sLock, so it must not be called with the lock held.
int Port_InputCapturing(void) {
    std::lock_guard<std::mutex> g(sLock);
    if (sCapDevice < 0) return 0;
    if (sNowNs() >= sCapUntilNs) {
        endCaptureLocked();
        return 0;
    }
    return 1;
}

// Returns 1 when the event was used up and the pump should do nothing more with it, 0 to let it
// through.
int Port_InputCaptureEvent(const SDL_Event* e) {
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
        std::lock_guard<std::mutex> g(sLock);
        SDL_Scancode sc = e->key.keysym.scancode;
        // Recorded before any capture check, so a release during a capture is not missed and no
        // key stays stuck.
        if (sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES) sKeyDown[sc] = e->type == SDL_KEYDOWN;
    }
    if (!Port_InputCapturing()) return 0;
    char name[64] = "";
    int device;
    int input;
    {
        std::lock_guard<std::mutex> g(sLock);
        device = sCapDevice;
        input = sCapInput;
        switch (e->type) {
        case SDL_KEYDOWN:
            // A key still held from choosing the option row sends repeats; taking one would bind
            // that key at once.
            if (e->key.repeat) return 1;
            // Escape cancels a capture for either device, and so cannot be bound this way.
            if (e->key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
                endCaptureLocked();
                return 1;
            }
            // Other keys are swallowed while a gamepad input is awaited, so they trigger nothing
            // else.
            if (device != 0) return 1;
            snprintf(name, sizeof name, "%s", SDL_GetScancodeName(e->key.keysym.scancode));
            break;
        case SDL_CONTROLLERBUTTONDOWN: {
            if (device != 1) return 0;
            const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e->cbutton.button));
            snprintf(name, sizeof name, "%s", n ? n : "");
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            if (device != 1) return 0;
            int axis = e->caxis.axis;
            if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 1;
            // Measured from the rest position, since a trigger or worn stick may not rest at 0:
            // from a rest of 3000, the positive side needs at least 23001. The int difference
            // holds the full span of 65535.
            int travel = int(e->caxis.value) - int(sCapRest[axis]);
            if (travel >= -kCaptureAxisTravel && travel <= kCaptureAxisTravel) return 1;
            const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis));
            // Written in the signed form that Port_InputParsePad reads back.
            snprintf(name, sizeof name, "%c%s", travel > 0 ? '+' : '-', n ? n : "");
            if (!n) name[0] = 0;
            break;
        }
        default: return 0;
        }
        // An input SDL has no name for cannot be stored as text, so the capture goes on waiting.
        if (!name[0]) return 1;
        // The captured source replaces the whole binding, including any alternatives it listed.
        setBindingLocked(device, input, name);
        endCaptureLocked();
    }
    // Logging and saving happen after the lock is released, using the local copies, since a new
    // capture may already have changed the shared ones.
    Port_Log("input: %s %s = %s", kSection[device], sInputs[input].key, name);
    Port_ConfigSave();
    return 1;
}

// ---- tests

void Port_InputSetClock(u64 (*nowNs)(void)) { sNowNs = nowNs ? nowNs : Port_NowNs; }

// Shutdown comes before the lock because it takes sLock itself. The bindings stay empty until
// Port_InputInit runs again, and the cleared flag makes the next read parse the environment anew.
void Port_InputTestReset(void) {
    Port_InputShutdown();
    std::lock_guard<std::mutex> g(sLock);
    memset(sKeyBinds, 0, sizeof sKeyBinds);
    memset(sPadBinds, 0, sizeof sPadBinds);
    memset(sKeyDown, 0, sizeof sKeyDown);
    for (int s = 0; s < 4; s++) sGas[s] = sBrake[s] = 1.0f;
    sCapDevice = -1;
    sScriptReady.store(false);
}
