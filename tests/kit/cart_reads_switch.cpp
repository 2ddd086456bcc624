// The demo program's test builds (gmor_demo, gmor_demo_players) take the
// switch GMOR_CARTREADS=<file>: at exit the run writes there what it read
// of the cart's data, and the resources and archive files it asked for
// (port/src/shadow_reads.h), for the whole-game runs to hold against what
// the demo cart planted. The released program has no such switch.
#include <cstdlib>

#include "port/src/shadow_reads.h"

namespace {
// Before main: the memory image is built at start-up and must already know.
const bool sSwitch = [] {
    const char* path = getenv("GMOR_CARTREADS");
    if (path && *path) Port_CartReadsStart(path);
    return true;
}();
}  // namespace
