// The program's log, fatal errors and exit handlers.
#pragma once
#include <stddef.h>

// Writes one line (cut to 1023 characters) to standard error and to
// Data/Logs/gmor.log. Callable from any thread; each stream gets the whole
// line in one write.
void Port_Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes len bytes of text and a line feed to both streams, as Port_Log does
// with a formatted line. Async-signal-safe (no stdio, no allocation, no lock):
// the crash report writes through it from its signal handler.
void Port_LogWrite(const char* text, size_t len);

// Logs "fatal: " and the text, shows a message box titled "Grindmoor" unless
// GMOR_EXIT_AFTER is set, runs the exit handlers and ends the process with
// exit code 1. The only orderly stop for an unrecoverable error.
[[noreturn]] void Port_Fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Creates the log (Data/Logs/gmor.log next to the program, emptied). Lines
// logged before this reach standard error only; so do all lines when the log
// cannot be created. Calling it again closes the previous log first.
void openLog(void);

// Registers a handler run at process exit, in reverse order of registration,
// after a normal return from main (or exit()) and after Port_Fatal alike.
// Each handler runs once; a handler registered while they run runs too.
void Port_AtExit(void (*fn)(void));

// Called first by the exit path: stops whatever must not run while the exit
// handlers save state (the thread model installs its freeze here).
void Port_SetExitFreeze(void (*freeze)(void));
