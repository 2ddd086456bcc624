// The scripted controllers of the demo program's test build for whole-game
// runs (gmor_demo_players, frame-locked by tests/kit/frame_lock.cpp):
// controller 1 stays the host's (the keyboard and GMOR_PRESS), controllers
// 2 to 4 are scripted. Linked with --wrap for Port_InputConnected,
// Port_InputGetPad and Port_PakPresent.
//
// GMOR_PRESS_2, GMOR_PRESS_3, GMOR_PRESS_4: a controller's presses in
// GMOR_PRESS's form ("frame:input+input ..." with the settings file's input
// names, counted in presents), each held until the next; a controller is
// plugged in exactly when its variable is set, and has no pak.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "port/fast3d/gfx_pc.h"
#include "port/src/input_keys.h"
#include "port/src/shadow.h"
#include "ultra64.h"

namespace {
// The console's button bits of the inputs, in kPortInputKeys's order; the
// stick's four directions last (no bit: a full push).
constexpr u16 kBits[kPortInputCount] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0020, 0x0010, 0x0800, 0x0400, 0x0200,
                                        0x0100, 0x0008, 0x0004, 0x0002, 0x0001, 0,      0,      0,      0};
enum { kStickUp = 14, kStickDown, kStickLeft, kStickRight };
constexpr s8 kPush = 80;

struct Press {
    u32 frame;
    u32 inputs;  // bit i: kPortInputKeys[i]
};
struct Script {
    bool set = false;
    std::vector<Press> presses;
};
Script sScripts[4];
std::once_flag sRead;

int InputIndex(const char* name, size_t len) {
    for (int i = 0; i < kPortInputCount; i++)
        if (strlen(kPortInputKeys[i]) == len && !strncmp(kPortInputKeys[i], name, len)) return i;
    return -1;
}

void Parse(Script* s, const char* text) {
    s->set = true;
    const char* p = text;
    while (*p) {
        while (*p == ' ') p++;
        const char* end = p;
        while (*end && *end != ' ') end++;
        const char* colon = static_cast<const char*>(memchr(p, ':', size_t(end - p)));
        if (!colon) break;
        Press press{u32(strtoul(p, nullptr, 10)), 0};
        for (const char* k = colon + 1; k < end;) {
            const char* plus = k;
            while (plus < end && *plus != '+') plus++;
            int i = InputIndex(k, size_t(plus - k));
            if (i >= 0) press.inputs |= 1u << i;
            k = plus + 1;
        }
        s->presses.push_back(press);
        p = end;
    }
}

void ReadScripts() {
    std::call_once(sRead, [] {
        for (int ch = 1; ch < 4; ch++) {
            const std::string name = "GMOR_PRESS_" + std::to_string(ch + 1);
            if (const char* t = getenv(name.c_str())) Parse(&sScripts[ch], t);
        }
    });
}

bool Scripted(s32 ch) {
    if (ch < 1 || ch > 3) return false;
    ReadScripts();
    return sScripts[ch].set;
}

u32 HeldNow(s32 ch) {
    const u32 now = gfx_presents.load(std::memory_order_relaxed);
    u32 held = 0;
    for (const Press& p : sScripts[ch].presses)
        if (p.frame <= now) held = p.inputs;
    return held;
}
}  // namespace

extern "C" {
int __real__Z19Port_InputConnectedi(s32 ch);
void __real__Z16Port_InputGetPadiP9OSContPad(s32 ch, OSContPad* out);
int __real__Z15Port_PakPresenti(s32 ch);

int __wrap__Z19Port_InputConnectedi(s32 ch) { return Scripted(ch) ? 1 : __real__Z19Port_InputConnectedi(ch); }

void __wrap__Z16Port_InputGetPadiP9OSContPad(s32 ch, OSContPad* out) {
    if (!Scripted(ch)) {
        __real__Z16Port_InputGetPadiP9OSContPad(ch, out);
        return;
    }
    const u32 held = HeldNow(ch);
    u16 buttons = 0;
    for (int i = 0; i < kPortInputCount; i++)
        if (held >> i & 1) buttons |= kBits[i];
    const s8 x = held >> kStickRight & 1 ? kPush : held >> kStickLeft & 1 ? s8(-kPush) : 0;
    const s8 y = held >> kStickUp & 1 ? kPush : held >> kStickDown & 1 ? s8(-kPush) : 0;
    Port_Wr16(&out->button, buttons);
    Port_Wr8(&out->stick_x, u8(x));
    Port_Wr8(&out->stick_y, u8(y));
}

int __wrap__Z15Port_PakPresenti(s32 ch) { return Scripted(ch) ? 0 : __real__Z15Port_PakPresenti(ch); }
}
