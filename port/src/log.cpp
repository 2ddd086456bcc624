#include "port/src/log.h"

#include <SDL.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "port/src/config.h"

static FILE* sLogFile;
static void (*sExitFreeze)(void);

enum { kLineMax = 1024 };

static void writeLine(const char* text) {
    char line[kLineMax + 1];
    size_t n = strlen(text);
    memcpy(line, text, n);
    line[n] = '\n';
    // One write per stream, so lines from different threads never interleave.
    ssize_t w = write(STDERR_FILENO, line, n + 1);
    (void)w;
    if (sLogFile) {
        fwrite(line, 1, n + 1, sLogFile);
        fflush(sLogFile);
    }
}

void Port_Log(const char* fmt, ...) {
    char buf[kLineMax];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    writeLine(buf);
}

void openLog(void) {
    char dir[kLineMax];
    char path[kLineMax];
    const char* base = Port_BaseDir();
    snprintf(dir, sizeof dir, "%sData", base);
    mkdir(dir, 0755);
    snprintf(dir, sizeof dir, "%sData/Logs", base);
    mkdir(dir, 0755);
    snprintf(path, sizeof path, "%sData/Logs/gmor.log", base);
    sLogFile = fopen(path, "w");
}

// Exit handlers: our own list rather than atexit(), so that a fatal error from
// any thread runs them once, after the freeze, in reverse order.
enum { kMaxExitHandlers = 32 };
static void (*sExitHandlers[kMaxExitHandlers])(void);
static int sNumExitHandlers;
static std::mutex sExitLock;
static std::atomic<int> sExiting;

static void runExitHandlers(void) {
    if (sExiting.exchange(1)) return;
    if (sExitFreeze) sExitFreeze();
    std::lock_guard<std::mutex> g(sExitLock);
    for (int i = sNumExitHandlers - 1; i >= 0; i--) sExitHandlers[i]();
    sNumExitHandlers = 0;
}

static void atExitRunner(void) { runExitHandlers(); }

void Port_AtExit(void (*fn)(void)) {
    std::lock_guard<std::mutex> g(sExitLock);
    static bool installed;
    if (!installed) {
        atexit(atExitRunner);
        installed = true;
    }
    if (sNumExitHandlers < kMaxExitHandlers) sExitHandlers[sNumExitHandlers++] = fn;
}

void Port_SetExitFreeze(void (*freeze)(void)) { sExitFreeze = freeze; }

void Port_Fatal(const char* fmt, ...) {
    char buf[kLineMax];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Port_Log("fatal: %s", buf);
    if (!getenv("GMOR_EXIT_AFTER"))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Grindmoor", buf, nullptr);
    runExitHandlers();
    _exit(1);
}
