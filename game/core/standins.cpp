// Stand-ins for game functions whose modules have not landed yet. Each is
// removed when its real module lands; none is ever kept beside the real one.

// Stand-in (game boot): starts no thread; the host's main loop runs without a game.
#include "src/main/boot.h"
void boot(void) {}
