// A gamepad and a keyboard for the demo program's test build
// (gmor_demo_players), driven through SDL as a player's are: the pad is
// one of SDL's virtual game controllers, plugged in and out at given
// presents, its buttons and stick set where SDL keeps a device's state; the
// keys are key events in SDL's queue. What a run plays this way goes the
// whole way a player's does: the event pump, the input layer's bindings,
// the game's pad reads.
//
// GMOR_VPAD: entries "present:what" apart by blanks, counted in presents
// and each held until the next of its kind. `what` is "plug" or "unplug"
// (the pad), "pad=" and SDL's names of the pad's buttons and stick
// directions ("a+dpdown", "a++leftx": the stick full right; "pad=" alone
// lets everything go), or "keys=" and SDL's names of keys ("X+Right").
// Called once a game frame from the game thread (SDL's joystick and event
// calls lock what they touch).
#include "tests/kit/virtual_pad.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/fast3d/gfx_pc.h"
#include "port/src/log.h"

namespace {
enum Kind { kPlug, kUnplug, kPad, kKeys };

struct Step {
    unsigned present;
    Kind kind;
    std::vector<int> buttons;                  // SDL_GameControllerButton
    std::vector<std::pair<int, Sint16>> axes;  // SDL_GameControllerAxis, value
    std::vector<SDL_Scancode> keys;
};

struct State {
    bool read = false;
    std::vector<Step> steps;
    size_t next = 0;
    int device = -1;  // the virtual device's index while plugged
    SDL_Joystick* joystick = nullptr;
    std::vector<SDL_Scancode> held;
} s;

// One "+"-separated name: a button, or a stick direction ("+leftx",
// "-lefty"); false for a name SDL does not know.
bool PadName(const std::string& n, Step* step) {
    if (!n.empty() && (n[0] == '+' || n[0] == '-')) {
        const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(n.c_str() + 1);
        if (a == SDL_CONTROLLER_AXIS_INVALID) return false;
        step->axes.push_back({a, Sint16(n[0] == '+' ? 32767 : -32768)});
        return true;
    }
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(n.c_str());
    if (b == SDL_CONTROLLER_BUTTON_INVALID) return false;
    step->buttons.push_back(b);
    return true;
}

// The names after "pad=" or "keys=", split at the "+" between them (a
// stick direction's own sign is the first character of its name).
std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('+', at + 1);
        if (end == std::string::npos) end = list.size();
        out.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

void Read() {
    s.read = true;
    const char* text = getenv("GMOR_VPAD");
    if (!text) return;
    std::string all = text;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find(' ', at);
        if (end == std::string::npos) end = all.size();
        const std::string entry = all.substr(at, end - at);
        at = end + 1;
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        Step step{unsigned(strtoul(entry.c_str(), nullptr, 10)), kPad, {}, {}, {}};
        const std::string what = entry.substr(colon + 1);
        bool ok = true;
        if (what == "plug") {
            step.kind = kPlug;
        } else if (what == "unplug") {
            step.kind = kUnplug;
        } else if (what.rfind("pad=", 0) == 0) {
            for (const std::string& n : Names(what.substr(4))) ok = ok && PadName(n, &step);
        } else if (what.rfind("keys=", 0) == 0) {
            step.kind = kKeys;
            for (const std::string& n : Names(what.substr(5))) {
                const SDL_Scancode sc = SDL_GetScancodeFromName(n.c_str());
                ok = ok && sc != SDL_SCANCODE_UNKNOWN;
                step.keys.push_back(sc);
            }
        } else {
            ok = false;
        }
        // A script's typing error must not pass for a player doing nothing.
        if (!ok) {
            Port_Log("vpad: cannot read \"%s\"", entry.c_str());
            continue;
        }
        s.steps.push_back(step);
    }
}

void Key(SDL_Scancode sc, bool down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
}

// A stick at rest stands in the middle of its travel, a trigger at its end
// (SDL reads a virtual trigger's middle as pressed half way).
Sint16 Rest(int axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? Sint16(-32768) : Sint16(0);
}

void Hold(const Step& step) {
    if (!s.joystick) return;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) {
        bool on = false;
        for (int x : step.buttons) on = on || x == b;
        SDL_JoystickSetVirtualButton(s.joystick, b, on ? SDL_PRESSED : SDL_RELEASED);
    }
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) {
        Sint16 v = Rest(a);
        for (const auto& x : step.axes)
            if (x.first == a) v = x.second;
        SDL_JoystickSetVirtualAxis(s.joystick, a, v);
    }
}

void Plug() {
    if (s.device >= 0) return;
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Virtual pad";
    s.device = SDL_JoystickAttachVirtualEx(&d);
    if (s.device < 0) {
        Port_Log("vpad: cannot plug the pad in: %s", SDL_GetError());
        return;
    }
    // The input layer opens it as a game controller; this handle only sets
    // the state SDL reports.
    s.joystick = SDL_JoystickOpen(s.device);
    Hold(Step{});  // everything let go: the triggers at rest
}

void Unplug() {
    if (s.device < 0) return;
    if (s.joystick) SDL_JoystickClose(s.joystick);
    SDL_JoystickDetachVirtual(s.device);
    s.joystick = nullptr;
    s.device = -1;
}

void Type(const Step& step) {
    for (SDL_Scancode sc : s.held) {
        bool still = false;
        for (SDL_Scancode k : step.keys) still = still || k == sc;
        if (!still) Key(sc, false);
    }
    for (SDL_Scancode sc : step.keys) {
        bool was = false;
        for (SDL_Scancode k : s.held) was = was || k == sc;
        if (!was) Key(sc, true);
    }
    s.held = step.keys;
}
}  // namespace

void VirtualPad_GameFrame(void) {
    if (!s.read) Read();
    const unsigned now = gfx_presents.load(std::memory_order_relaxed);
    for (; s.next < s.steps.size() && s.steps[s.next].present <= now; s.next++) {
        const Step& step = s.steps[s.next];
        switch (step.kind) {
        case kPlug: Plug(); break;
        case kUnplug: Unplug(); break;
        case kPad: Hold(step); break;
        case kKeys: Type(step); break;
        }
    }
}
