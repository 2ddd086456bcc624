// A program that crashes on request, for the crash report's tests:
//   crash_child <folder/> <how>
// It opens its log in <folder>Data/Logs, installs the crash filter as the
// program does, then dies the way <how> says.
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include "port/src/config.h"
#include "port/src/crash.h"
#include "port/src/log.h"

static int* volatile sNowhere;  // null, and unknown to the optimiser
static volatile int sZero;
static volatile int sSeven = 7;
static volatile int sDeeper = 1;

__attribute__((noinline)) static void writeThroughNull(int depth) {
    if (depth > 0) {
        writeThroughNull(depth - 1);
        asm volatile("" ::: "memory");  // not a tail call: every level keeps its frame
        return;
    }
    *sNowhere = 1;
}

// Deep enough to overflow any thread stack; each level keeps a frame.
__attribute__((noinline)) static int recurse(int n) {
    volatile char pad[256];
    pad[0] = char(n);
    return sDeeper ? recurse(n + 1) + pad[0] : 0;
}

static void* overflowThread(void*) {
    Port_CrashThreadInit();
    recurse(0);
    return nullptr;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);  // no core files from the tests
    Port_ConfigReset(argv[1]);
    openLog();
    Port_CrashInstall();
    const char* how = argv[2];
    if (!strcmp(how, "null")) {
        writeThroughNull(3);
    } else if (!strcmp(how, "nofp")) {
        // The faulting thread's frame pointer is 0: no chain to walk.
        asm volatile("xor %%ebp, %%ebp\n\tmovl $1, 0" ::: "memory");
    } else if (!strcmp(how, "divide")) {
        printf("%d\n", sSeven / sZero);
    } else if (!strcmp(how, "trap")) {
        // int3 leaves the instruction pointer after it: returning would go on.
        asm volatile("int3");
        Port_Log("crash: went on after the trap");
        return 0;
    } else if (!strcmp(how, "overflow")) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t t;
        pthread_create(&t, &attr, overflowThread, nullptr);
        pthread_join(t, nullptr);
    }
    return 3;
}
