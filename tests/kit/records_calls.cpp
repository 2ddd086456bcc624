// The main menu's call that forgets the pending records, noted in the
// call trace ("Records_ClearNew") in place of running it, for the tests
// of the menus' sequences. Link-time wrap; see tests/CMakeLists.txt.
#include "tests/kit/call_trace.h"

extern "C" {
void __wrap__Z16Records_ClearNewv(void) { CallTrace_Note("Records_ClearNew"); }
}
