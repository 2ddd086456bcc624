// The event pump of the host main loop: the scripted key of unattended runs,
// the system pump with its statistics, and what each event does.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "port/fast3d/gfx_pc.h"
#include "port/src/input.h"
#include "port/src/log.h"
#include "port/src/main.h"
#include "port/src/os.h"
#include "port/src/video.h"

// Raised through Port_RequestQuit with a relaxed atomic store, so other data written before the
// request is not ordered by it.
int gPortQuit;

namespace {

const PortEventSink kDefaultSink = {
    Port_InputCaptureEvent,
    Port_VideoToggleFullscreen,
    Port_InputGamepadAdded,
    Port_InputGamepadRemoved,
};
const PortEventSink* sSink = &kDefaultSink;

// Starts zeroed. The first Port_PumpEvents fills it from the environment, and Port_MainTestReset
// zeroes it so that the next pump reads the environment again.
struct PumpState {
    bool read;
    bool fakeSet;
    FakeKey fake;
    int phase;  // 0 press due, 1 release due, 2 done
    bool stats;
    u32 calls;
    u64 pumpNs;
    u64 lastReportNs;
} sPump;

// Pushes at most one event a call into SDL's own queue, so the scripted key takes the same path as
// a real one. With present 100 the press is due at 100 and the release at 106; the u64 sum cannot
// wrap for a late present.
void scriptedKey(void) {
    if (!sPump.fakeSet || sPump.phase >= 2) return;
    // The key is held for six presents.
    if (u64(gfx_presents.load(std::memory_order_relaxed)) < u64(sPump.fake.present) + 6u * u64(sPump.phase)) return;
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = sPump.phase == 0 ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = sPump.phase == 0 ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_GetScancodeFromName(sPump.fake.name);
    SDL_PushEvent(&e);
    sPump.phase++;
}

// Capture is asked first, so a key being bound never toggles fullscreen. Repeats are dropped after
// it: holding F11 toggles once.
void keyDown(const SDL_Event& e) {
    if (sSink->capture(&e)) return;
    if (e.key.repeat) return;
    SDL_Scancode sc = e.key.keysym.scancode;
    bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
    if (sc == SDL_SCANCODE_F11 || (sc == SDL_SCANCODE_RETURN && alt)) sSink->toggleFullscreen();
}

// Key releases arrive here too and reach only the capture call, which needs them to clear its
// held-key table.
void otherEvent(const SDL_Event& e) {
    if (sSink->capture(&e)) return;
    switch (e.type) {
    case SDL_QUIT: Port_RequestQuit(); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Port_RequestQuit();
        break;
    // SDL2 names a new gamepad by its device index, a removed one by its instance id.
    case SDL_CONTROLLERDEVICEADDED: sSink->gamepadAdded(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: sSink->gamepadRemoved(e.cdevice.which); break;
    default: break;
    }
}

}  // namespace

void Port_RequestQuit(void) { __atomic_store_n(&gPortQuit, 1, __ATOMIC_RELAXED); }

// Only the pointer is kept, so a sink must outlive its use; null brings back the default one.
void Port_SetEventSink(const PortEventSink* sink) { sSink = sink ? sink : &kDefaultSink; }

// "120:Return" gives present 120 and the name "Return". Without leading digits the present is 0,
// without a colon the name stays empty.
FakeKey Port_ParseFakeKey(const char* text) {
    FakeKey k{};
    u64 n = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + u64(*p - '0');
        if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;  // a present never reached
    }
    k.present = u32(n);
    const char* colon = strchr(text, ':');
    if (colon) {
        strncpy(k.name, colon + 1, sizeof k.name - 1);
        k.name[sizeof k.name - 1] = 0;
    }
    return k;
}

void Port_PumpEvents(void) {
    if (!sPump.read) {
        sPump.read = true;
        const char* fk = getenv("GMOR_FAKEKEY");
        sPump.fakeSet = fk != nullptr;
        if (fk) sPump.fake = Port_ParseFakeKey(fk);
        sPump.stats = getenv("GMOR_GFXLOG") != nullptr;
        sPump.lastReportNs = Port_NowNs();
    }
    scriptedKey();

    u64 start = sPump.stats ? Port_NowNs() : 0;
    SDL_PumpEvents();
    if (sPump.stats) {
        u64 end = Port_NowNs();
        sPump.pumpNs += end - start;
        sPump.calls++;
        u64 since = end - sPump.lastReportNs;
        // With 600 calls in 5 s that took 6,000,000 ns together, the line reads 120 times/s and
        // 10.0 us each.
        if (since > 5000000000ull) {
            Port_Log("events: pumped %.0f times/s, %.1f us each", double(sPump.calls) / (double(since) / 1e9),
                     double(sPump.pumpNs) / 1e3 / double(sPump.calls));
            sPump.calls = 0;
            sPump.pumpNs = 0;
            sPump.lastReportNs = start;
        }
    }

    SDL_Event e;
    // SDL_PeepEvents takes events without pumping again, so the call timed above is the only pump.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (e.type == SDL_KEYDOWN) keyDown(e);
        else otherEvent(e);
    }
}

void Port_MainTestReset(void) {
    gPortQuit = 0;
    sPump = PumpState{};
    sSink = &kDefaultSink;
}
