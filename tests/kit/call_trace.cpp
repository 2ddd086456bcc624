#include "tests/kit/call_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "types.h"

namespace {
// Written by the game's thread; the length is published after the text, so a
// reader on another thread takes only what is complete (CallTrace_SoFar).
char sTrace[16384];
std::atomic<u32> sTraceLen{0};
}  // namespace

const char* CallTrace_Text(void) { return sTrace; }
void CallTrace_Clear(void) {
    sTraceLen.store(0);
    sTrace[0] = 0;
}
void CallTrace_Note(const char* name) {
    u32 len = sTraceLen.load(std::memory_order_relaxed);
    u32 n = u32(strlen(name));
    if (len + n + 2 >= sizeof sTrace) return;
    if (len) sTrace[len++] = ' ';
    // Host memory: a plain loop rather than the copy wrapped for game memory.
    for (u32 i = 0; i < n; i++) sTrace[len + i] = name[i];
    sTrace[len + n] = 0;
    sTraceLen.store(len + n, std::memory_order_release);
}
void CallTrace_Notef(const char* fmt, ...) {
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    CallTrace_Note(buf);
}
std::string CallTrace_SoFar(void) {
    u32 len = sTraceLen.load(std::memory_order_acquire);
    return std::string(sTrace, len);
}
