// The props' test build: mode 26's enter handler of the race's test build
// (tests/kit/race_scene.h) that first sets whether props are drawn from
// GMOR_PROPS_SHOWN (0 or 1, default 1) and logs what the track load built:
// "prop-scene: N props, M track objects, props shown S".
#pragma once
#include "types.h"

void PropScene_Enter(void);
