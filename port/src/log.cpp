#include "port/src/log.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "port/src/config.h"

enum { kLineMax = 1024 };  // formatting buffer: text is cut at 1023 characters

// The log file's descriptor, -1 while there is none. A plain descriptor rather
// than a stdio stream, so that the crash report can write to it from a signal
// handler. O_APPEND makes every line one atomic append even when threads race.
static std::atomic<int> sLogFd{-1};
static void (*sExitFreeze)(void);

// Writes the iovecs whole to fd; a short write (full disk, a signal) goes on
// with the rest, so a line is never silently half-written when it can be
// completed.
static void writeAll(int fd, iovec* iov, int n) {
    while (n > 0) {
        ssize_t w = writev(fd, iov, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        while (n > 0 && size_t(w) >= iov->iov_len) {
            w -= ssize_t(iov->iov_len);
            iov++;
            n--;
        }
        if (n > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + w;
            iov->iov_len -= size_t(w);
        }
    }
}

void Port_LogWrite(const char* text, size_t len) {
    if (len > kLineMax - 1) len = kLineMax - 1;
    char lf = '\n';
    // Text and line feed leave in one system call per stream, so lines from
    // different threads never interleave.
    iovec iov[2] = {{const_cast<char*>(text), len}, {&lf, 1}};
    writeAll(STDERR_FILENO, iov, 2);
    int fd = sLogFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        iovec again[2] = {{const_cast<char*>(text), len}, {&lf, 1}};
        writeAll(fd, again, 2);
    }
}

static size_t formatLine(char* buf, const char* fmt, va_list ap) {
    int n = vsnprintf(buf, kLineMax, fmt, ap);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    return size_t(n) < kLineMax ? size_t(n) : kLineMax - 1;
}

void Port_Log(const char* fmt, ...) {
    char buf[kLineMax];
    va_list ap;
    va_start(ap, fmt);
    size_t n = formatLine(buf, fmt, ap);
    va_end(ap);
    Port_LogWrite(buf, n);
}

void openLog(void) {
    char dir[kLineMax];
    char path[kLineMax];
    const char* base = Port_BaseDir();
    int old = sLogFd.exchange(-1);
    if (old >= 0) close(old);
    // A cut path would name some other folder: then there is no log file.
    if (snprintf(path, sizeof path, "%sData/Logs/gmor.log", base) >= int(sizeof path)) {
        Port_Log("log: the program's folder %s is too long a path; the log goes to the terminal only", base);
        return;
    }
    snprintf(dir, sizeof dir, "%sData", base);
    mkdir(dir, 0755);
    snprintf(dir, sizeof dir, "%sData/Logs", base);
    mkdir(dir, 0755);
    // The last run's log gives way to a fresh file, made where the name is:
    // whatever was planted there (a link to a file of the player's) is
    // removed, never opened, so no other file is emptied or written.
    int fd = -1;
    if (unlink(path) == 0 || errno == ENOENT)
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Only the terminal hears it: there is no log file to hold the line.
        Port_Log("log: cannot write %s: %s; the log goes to the terminal only", path, strerror(errno));
        return;
    }
    sLogFd.store(fd, std::memory_order_release);
}

// Exit handlers: our own list rather than one atexit() entry each, so that a
// fatal error from any thread runs them once, after the freeze, in reverse
// order, and ends with _exit: exit() would run the static destructors while
// other threads still use the objects.
static std::vector<void (*)(void)> sExitHandlers;
static std::mutex sExitLock;
enum { kExitNone, kExitRunning, kExitDone };
static std::atomic<int> sExitState{kExitNone};
static std::atomic<unsigned long> sExitThread;

// Runs the handlers still registered, newest first. Unlocked while one runs:
// a handler may register another (a pak's first use during the save, for
// example) without deadlocking.
static void drainExitHandlers(void) {
    std::unique_lock<std::mutex> g(sExitLock);
    while (!sExitHandlers.empty()) {
        void (*fn)(void) = sExitHandlers.back();
        sExitHandlers.pop_back();
        g.unlock();
        fn();
        g.lock();
    }
}

static void runExitHandlers(void) {
    int expected = kExitNone;
    if (!sExitState.compare_exchange_strong(expected, kExitRunning)) {
        // A handler stopped with a fatal error: the ones after it still run
        // (pak images are saved even then), on this thread.
        if (sExitThread.load() == (unsigned long)pthread_self()) {
            drainExitHandlers();
            return;
        }
        // Another thread is saving: let it finish before this one ends the process.
        while (sExitState.load() != kExitDone) usleep(1000);
        return;
    }
    sExitThread.store((unsigned long)pthread_self());
    if (sExitFreeze) sExitFreeze();
    drainExitHandlers();
    sExitState.store(kExitDone);
}

static void atExitRunner(void) { runExitHandlers(); }

void Port_AtExit(void (*fn)(void)) {
    std::lock_guard<std::mutex> g(sExitLock);
    static bool installed;
    if (!installed) {
        atexit(atExitRunner);
        installed = true;
    }
    sExitHandlers.push_back(fn);
}

void Port_SetExitFreeze(void (*freeze)(void)) { sExitFreeze = freeze; }

void Port_Fatal(const char* fmt, ...) {
    char buf[kLineMax];
    va_list ap;
    va_start(ap, fmt);
    formatLine(buf, fmt, ap);
    va_end(ap);
    Port_Log("fatal: %s", buf);
    if (!getenv("GMOR_EXIT_AFTER"))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Grindmoor", buf, nullptr);
    runExitHandlers();
    _exit(1);
}
