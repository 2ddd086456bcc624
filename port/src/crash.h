// The crash filter: when any thread dies of a processor fault (SIGSEGV,
// SIGBUS, SIGILL, SIGTRAP, SIGFPE), three kinds of "crash: " lines go to the
// log, then the signal's default action ends the process. It never recovers.
#pragma once
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <ucontext.h>

// Installs the handler for the five signals and the calling thread's
// alternate signal stack. Called once, on the host main thread, right after
// the log is opened.
void Port_CrashInstall(void);

// Gives the calling thread its own alternate signal stack (freed when the
// thread ends), so that a thread that overflows its stack is still reported.
// Every module that creates a host thread calls this first on the new thread.
// Calling it twice on a thread changes nothing.
void Port_CrashThreadInit(void);

// Formats the report for a fault into out (lines ended by line feeds, at most
// cap bytes, never cut inside a line) and returns its length. si may be null
// (no data address). Async-signal-safe; every read of the frame chain is one
// that cannot fault. The handler logs these lines; tests call it directly.
size_t Port_CrashFormat(int sig, const siginfo_t* si, const ucontext_t* uc, char* out, size_t cap);
