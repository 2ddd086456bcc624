// The renderer's host services. They live in the host library, not with the
// program's entry, so that every executable linking the renderer has them.
#include "port/src/sys.h"

#include <stdarg.h>
#include <stdio.h>

#include "port/src/log.h"

int sysArgCheck(const char*) { return 0; }

const char* sysArgGetString(const char*) { return nullptr; }

void sysFatalError(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Port_Fatal("%s", buf);
}

void sysLogPrintf(int, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Port_Log("%s", buf);
}
