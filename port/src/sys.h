// The host services the renderer reaches by name: a command-line query, the
// log and fatal errors.
#pragma once

// The program reads no command-line switch: always 0 ("absent").
int sysArgCheck(const char* name);
// Never gives a value: always null.
const char* sysArgGetString(const char* name);
// Formats into 1024 characters (longer text is cut) and stops with Port_Fatal.
[[noreturn]] void sysFatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into 1024 characters and logs the text; the level is not used.
void sysLogPrintf(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
