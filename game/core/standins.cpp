// Stand-ins for game functions whose modules have not landed yet. Each is
// removed when its real module lands; none is ever kept beside the real one.
// ---- Stand-ins of the later game modules, each recording its call ----
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/core/standins.h"

#include "game/vehicle/car.h"
#include "game/race/commentary.h"
#include "game/race/modes.h"
#include "game/race/race.h"
#include "game/race/player_slot.h"
#include "game/race/track_object.h"
#include "port/src/os_hw.h"
#include "src/libc/vec3f.h"
#include "src/main/boot.h"
#include "src/pool/pool.h"

namespace {
// Written by the game's thread; the length is published after the text, so a
// reader on another thread takes only what is complete (Standin_TraceSoFar).
char sTrace[16384];
std::atomic<u32> sTraceLen{0};
}  // namespace

const char* Standin_Trace(void) { return sTrace; }
void Standin_TraceClear(void) {
    sTraceLen.store(0);
    sTrace[0] = 0;
}
void Standin_Note(const char* name) {
    u32 len = sTraceLen.load(std::memory_order_relaxed);
    u32 n = u32(strlen(name));
    if (len + n + 2 >= sizeof sTrace) return;
    if (len) sTrace[len++] = ' ';
    // Host memory: a plain loop rather than the copy wrapped for game memory.
    for (u32 i = 0; i < n; i++) sTrace[len + i] = name[i];
    sTrace[len + n] = 0;
    sTraceLen.store(len + n, std::memory_order_release);
}
void Standin_Notef(const char* fmt, ...) {
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Standin_Note(buf);
}
std::string Standin_TraceSoFar(void) {
    u32 len = sTraceLen.load(std::memory_order_acquire);
    return std::string(sTrace, len);
}

